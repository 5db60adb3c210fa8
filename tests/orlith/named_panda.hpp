#pragma once

#include <memory>
#include <string>

#include <velkor/robots/franka_panda.hpp>

namespace velkor::testing {

// A catalogue Panda under its own name, for scenes with several robots.
inline std::shared_ptr<RobotArm> named_panda(std::string const& name) {
    auto arm = std::make_shared<robots::FrankaPanda>();
    arm->name = name;
    return arm;
}

}  // namespace velkor::testing
