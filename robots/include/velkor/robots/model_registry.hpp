#pragma once

#include <memory>
#include <string>

#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

// How models reach the model-key factory (`RobotArm::from_model`,
// `Robot::from_model`): the catalogue registers each of its models by key
// while the library loads; afterwards the factory only reads its table.
using ArmModelMaker = std::shared_ptr<RobotArm> (*)();
using RobotModelMaker = std::shared_ptr<Robot> (*)();

// A serial arm, which `RobotArm::from_model(key)` and `Robot::from_model(key)` create.
void register_arm_model(std::string const& key, ArmModelMaker make);
// A robot of several arms, which only `Robot::from_model(key)` creates.
void register_robot_model(std::string const& key, RobotModelMaker make);

}  // namespace velkor
