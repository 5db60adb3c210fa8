/*
 * Holds a path together with the velocity to follow it at, and samples it into frames by handing
 * the work to the path type. The path may be null at construction; that is reported only when
 * sampling.
 */
#include "velkor/motions/path_following_motion.hpp"

#include <utility>

#include "velkor/error.hpp"

namespace velkor {

namespace {

std::string missing_path(std::string const& name) { return "The path-following motion '" + name + "' needs a path."; }

}  // namespace

PathFollowingMotion::PathFollowingMotion(std::shared_ptr<PathType> path_type, double velocity)
    : PathFollowingMotion(std::string(), std::move(path_type), velocity) {}

// feasible_velocity starts equal to the requested velocity. Sampling uses feasible_velocity, so
// changing velocity afterwards does not alter the frames.
PathFollowingMotion::PathFollowingMotion(std::string const& name, std::shared_ptr<PathType> path_type, double velocity)
    : name(name), path_type(std::move(path_type)), velocity(velocity), feasible_velocity(velocity) {}

PathFollowingMotion::PathFollowingMotion(std::string const& name, std::shared_ptr<Robot> robot,
                                         std::shared_ptr<PathType> path_type, double velocity)
    : name(name), path_type(std::move(path_type)), velocity(velocity), feasible_velocity(velocity) {
    if (robot) {
        this->robot = robot->clone();
        shared_robot = std::move(robot);
    }
}

std::vector<Frame> PathFollowingMotion::calculate_path(double delta_time) const {
    if (!path_type) throw VelkorError("planner", missing_path(name));
    return path_type->calculate_path(feasible_velocity, delta_time);
}

// Null when no robot is set or when the robot is not a RobotArm.
std::shared_ptr<RobotArm> PathFollowingMotion::robot_arm() const { return std::dynamic_pointer_cast<RobotArm>(robot); }

}  // namespace velkor
