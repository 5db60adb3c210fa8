#pragma once

#include <memory>
#include <string>

#include "velkor/motions/path_type.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

// A request to move the robot's tool along a Cartesian path at a given speed.
struct PathFollowingMotion {
    std::string name;
    // A copy of the robot taken at construction; null means the environment's robot.
    std::shared_ptr<Robot> robot;
    // The robot object passed in, shared with its owner.
    std::shared_ptr<Robot> shared_robot;
    std::shared_ptr<PathType> path_type;
    double velocity;  // desired tool speed [m/s]
    // Whether the planner may lower the speed until the joint velocity limits hold.
    bool soft_failure = true;
    // The speed reached by planning [m/s]; the path is sampled at this speed.
    double feasible_velocity;

    // A missing path raises a VelkorError.
    PathFollowingMotion(std::string const& name, std::shared_ptr<Robot> robot, std::shared_ptr<PathType> path_type,
                        double velocity);
};

}  // namespace velkor
