/*
 * Evaluates candidate motions for waypoint training, reusing one generator, input and trajectory
 * between calls. Each evaluation applies the motion's settings to the environment's collision
 * object, fills the input, runs the generator and then tests the resulting trajectory for
 * collisions. The collision object is shared with the environment, so its earlier settings are
 * saved on construction and put back on destruction. Because the calls overwrite the same members,
 * one trainer must not be used by several threads at once.
 */
#include "velkor/trainer.hpp"

#include <string>

#include "collision_robot.hpp"

#include "velkor/cartesian/linear_section.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/loss.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor {

namespace {

// The waypoints optimisation of training is short: many candidates are evaluated.
constexpr std::size_t training_iterations = 8;
constexpr double training_sweep_time_step = 0.02;

// Leaves the limits and the intermediate positions as they are; the caller sets the latter for
// each calculation, since the input is reused.
void take_state(tervak::InputParameter& input, Waypoint const& start, Waypoint const& goal) {
    input.current_position = start.position;
    input.current_velocity = start.velocity;
    input.current_acceleration = start.acceleration;
    input.target_position = goal.position;
    input.target_velocity = goal.velocity;
    input.target_acceleration = goal.acceleration;
}

void take_sample(Waypoint& waypoint, State const& sample) {
    waypoint.position = sample.position;
    waypoint.velocity = sample.velocity;
    waypoint.acceleration = sample.acceleration;
}

}  // namespace

// The environment and its collision object must exist, as both are dereferenced here.
Trainer::Trainer(std::shared_ptr<Environment> environment_, Motion const& motion_, std::size_t max_number_waypoints_)
    : environment(std::move(environment_)), motion(motion_), max_number_waypoints(max_number_waypoints_) {
    // Both checks come before the collision settings are touched: the destructor does not run for
    // a constructor that throws, so nothing would restore them.
    if (!motion.robot) throw VelkorError("training", "Motion doesn't have a defined robot.");
    // This also lets the later casts to RobotArm count on a robot of that type.
    if ((motion.linear_retraction || motion.linear_approach) && !std::dynamic_pointer_cast<RobotArm>(motion.robot)) {
        throw VelkorError("planner", "Cartesian approach or retraction is currently only supported for single arm robots.");
    }
    std::size_t const dof = motion.robot->get_degrees_of_freedom();
    // The generator accepts up to `max_number_waypoints` positions but grows
    // its objects only as far as the calls need: made for the largest count
    // at once, a trainer for a billion positions asked for terabytes.
    trajectory_generator = std::make_shared<tervak::Tervak>(motion::make_generator(dof, 0, delta_time));
    trajectory_generator->max_number_of_waypoints = max_number_waypoints;
    input = std::make_shared<tervak::InputParameter>(dof);
    trajectory = std::make_shared<tervak::Trajectory>(dof);
    input->max_velocity = motion.robot->get_max_velocity();
    input->max_acceleration = motion.robot->get_max_acceleration();
    input->max_jerk = motion.robot->get_max_jerk();
    input->synchronization = tervak::Synchronization::Phase;

    Collision const& collision = *environment->collision;
    // Must be read before configure_collision overwrites them. Trainers sharing an environment
    // have to be destroyed in reverse order of construction, or the last one puts back another
    // trainer's settings.
    saved_soft_collision_start = collision.soft_collision_start;
    saved_soft_collision_goal = collision.soft_collision_goal;
    saved_sweep_time_step = collision.sweep_time_step;
    {
        PoseKept const pose_kept(*environment->collision, collision_robot_of(*environment, motion));
        configure_collision();
    }

    motion::set_waypoint_budget(*trajectory_generator, training_iterations);
}

Trainer::~Trainer() {
    Collision& collision = *environment->collision;
    collision.soft_collision_start = saved_soft_collision_start;
    collision.soft_collision_goal = saved_soft_collision_goal;
    collision.sweep_time_step = saved_sweep_time_step;
}

// Runs again for every evaluation, so that settings changed on the shared collision object between
// calls do not carry over into a result.
void Trainer::configure_collision() {
    Collision& collision = *environment->collision;
    collision.soft_collision_start = motion.soft_collision_start;
    collision.soft_collision_goal = motion.soft_collision_goal;
    collision.sweep_time_step = training_sweep_time_step;
    // As the planner does: the robot's end effector and item as they are now.
    update_collision_robot(*environment, collision_robot_of(*environment, motion));
}

// A negative code from the generator means that there is no usable trajectory; zero and above
// count as success.
bool Trainer::calculate() {
    return motion::generate(*trajectory_generator, *input, *trajectory, delta_time) >= 0;
}

bool Trainer::is_direct_motion_valid(Waypoint const& start, Waypoint const& goal) {
    take_state(*input, start, goal);
    // The input may still hold the waypoints of an earlier candidate.
    input->intermediate_positions.clear();
    // Constructed before configure_collision updates the robot, and alive until the collision test
    // in the return expression is done.
    PoseKept const pose_kept(*environment->collision, collision_robot_of(*environment, motion));
    configure_collision();
    // Without a trajectory there is nothing to test for collisions.
    return calculate() && !check_trajectory_collision(*environment->collision, motion.robot, *trajectory);
}

// Start and goal are taken by value because linear sections move them. Too many waypoints throw,
// whereas a candidate that cannot be planned returns a failed result, so training can go on to the
// next.
Trainer::Result Trainer::calculate_motion_with_waypoints(Waypoint start, Waypoint goal,
                                                          std::vector<std::vector<double>> const& intermediate_positions) {
    if (intermediate_positions.size() > max_number_waypoints) {
        throw VelkorError("training",
                          "More than " + std::to_string(max_number_waypoints) + " waypoints during training.");
    }
    Result const failed{false, failed_loss, failed_duration};
    PoseKept const pose_kept(*environment->collision, collision_robot_of(*environment, motion));
    configure_collision();
    try {
        if (motion.linear_retraction) {
            auto const section = motion::plan_linear_section<true>(std::dynamic_pointer_cast<RobotArm>(motion.robot),
                                                                   environment, *motion.linear_retraction,
                                                                   start.position, delta_time);
            // The retraction begins at the start position, so its last sample, with its velocity
            // and acceleration, is where the generated trajectory takes over.
            take_sample(start, section.back());
        }
        if (motion.linear_approach) {
            auto const section = motion::plan_linear_section<false>(std::dynamic_pointer_cast<RobotArm>(motion.robot),
                                                                    environment, *motion.linear_approach,
                                                                    goal.position, delta_time);
            // The approach ends at the goal position, so the generated trajectory has to arrive in
            // its first sample's state.
            take_sample(goal, section.front());
        }
    } catch (VelkorError const&) {
        // Only the planner's own errors mark the candidate as failed; other exceptions reach the
        // caller.
        return failed;
    }

    take_state(*input, start, goal);
    input->intermediate_positions = intermediate_positions;
    // A failed calculation leaves the trajectory object partly written or
    // as an earlier call left it: nothing of it may be reported.
    if (!calculate()) return failed;
    bool const colliding = check_trajectory_collision(*environment->collision, motion.robot, *trajectory);
    // A colliding candidate still reports its real loss and duration. The duration covers the
    // generated trajectory alone, without the linear sections before and after it.
    return {!colliding, calculate_loss(motion.robot, motion, *input, *trajectory), trajectory->duration};
}

}  // namespace velkor
