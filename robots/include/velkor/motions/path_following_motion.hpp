#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velkor/motions/path_type.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

// A request to move the robot's tool along a Cartesian path at a given speed.
struct PathFollowingMotion {
    std::string name;
    // A copy of the robot taken at construction; null means the environment's robot.
    std::shared_ptr<Robot> robot;
    // The robot object passed in, shared with its owner.
    std::shared_ptr<Robot> shared_robot;
    std::shared_ptr<PathType> path_type;
    double velocity = 50.0;  // desired tool speed [m/s]
    // Whether the planner may lower the speed until the joint limits hold.
    bool soft_failure = true;
    // The speed at which calculate_path samples the path [m/s].
    double feasible_velocity = 50.0;

    // No name, no robot and no path.
    PathFollowingMotion() = default;
    // No robot: planning uses the environment's robot.
    PathFollowingMotion(std::shared_ptr<PathType> path_type, double velocity);
    PathFollowingMotion(std::string const& name, std::shared_ptr<PathType> path_type, double velocity);
    // Nothing is checked: a motion without a path is refused when it is
    // sampled or planned.
    PathFollowingMotion(std::string const& name, std::shared_ptr<Robot> robot, std::shared_ptr<PathType> path_type,
                        double velocity);

    // The path's frames at `feasible_velocity`, one per `delta_time`. A
    // motion without a path raises a VelkorError, and so planning it does.
    std::vector<Frame> calculate_path(double delta_time) const;
    // The motion's own robot when it is a single arm, else null.
    std::shared_ptr<RobotArm> robot_arm() const;
};

}  // namespace velkor
