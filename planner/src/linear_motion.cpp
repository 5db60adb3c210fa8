// Planning a straight-line tool motion between two exact targets.
#include <memory>
#include <utility>
#include <variant>

#include "collision_robot.hpp"
#include "velkor/cartesian/cartesian_line.hpp"
#include "velkor/error.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/point_impl.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor {

std::optional<Trajectory> Planner::_plan(LinearMotion const& motion) {
    std::shared_ptr<Robot> const robot = motion.robot ? motion.robot : environment->get_robot("");
    std::shared_ptr<Robot> const shared_robot = motion.shared_robot ? motion.shared_robot : robot;

    Waypoint start(0);
    Waypoint goal(0);
    auto const accept = [](std::shared_ptr<Robot> const&, std::vector<double> const&, CollisionDetail&) { return true; };
    PointImpl::get_start_goal_waypoints(motion.start, motion.goal, start, goal, robot, accept, accept);

    auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
    if (!arm) throw VelkorError("planner", "Linear motions are currently only supported for single arm robots.");
    // The goal becomes the shared robot's position below: a vector that does
    // not fit the arm would break every later use of the robot.
    arm->require_finite_joint_values(start.position, "Start position", "planner");
    arm->require_finite_joint_values(goal.position, "Goal position", "planner");
    // A robot outside the environment has no parts in its collision world:
    // refused where the line is to be tested, and posed nowhere (its id may
    // be that of a robot of the environment).
    if (!motion.ignore_collisions) require_in_environment(*environment, shared_robot);
    bool const posed = in_environment(*environment, shared_robot);

    auto const stand_at = [&](std::vector<double> const& position) {
        if (auto const shared_arm = std::dynamic_pointer_cast<RobotArm>(shared_robot)) {
            shared_arm->set_position(position);
        }
        if (posed) environment->collision->update_joint_position(shared_robot, position);
    };
    stand_at(goal.position);

    // A Cartesian goal asks for a tool pose; its configuration is only the
    // one the inverse kinematics picked.
    motion::LineEnd const end =
        std::holds_alternative<CartesianWaypoint>(motion.goal) ? motion::LineEnd::pose : motion::LineEnd::configuration;
    Trajectory trajectory = motion::plan_cartesian_line(arm, start, goal, delta_time, end);
    // A line to a pose ends in the configuration it leads to, which may be
    // another than the one the inverse kinematics gave for its goal.
    if (!trajectory.positions.empty()) stand_at(trajectory.positions.back());
    if (motion.ignore_collisions) return trajectory;

    // Asked to respect collisions, a line that touches something is no
    // trajectory: every sample is checked with the whole robot.
    Collision& collision = *environment->collision;
    update_collision_robot(*environment, shared_robot);
    bool const soft_start = std::exchange(collision.soft_collision_start, false);
    bool const soft_goal = std::exchange(collision.soft_collision_goal, false);
    bool const colliding = check_samples_collision(collision, robot, trajectory);
    collision.soft_collision_start = soft_start;
    collision.soft_collision_goal = soft_goal;
    collision.update_joint_position(shared_robot, trajectory.positions.back());
    if (colliding) return std::nullopt;
    return trajectory;
}

}  // namespace velkor
