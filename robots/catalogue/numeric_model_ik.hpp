#pragma once

#include <utility>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots::catalogue {

// Numeric inverse kinematics of a model: the solver searches from the reference
// (then from random restarts) within the arm's current limits.
inline kinematics::IKResult numeric_ik(RobotArm& arm, kinematics::NumericIK& solver, Frame const& tcp,
                                       std::vector<double> const& reference) {
    return solver.solve(&arm, tcp, reference, true, arm.min_position, arm.max_position,
                        [](std::vector<double> const&, CollisionDetail&) { return true; });
}

inline kinematics::IKResult numeric_ik(RobotArm& arm, kinematics::NumericIK& solver, Frame const& tcp,
                                       std::vector<double> const& reference, kinematics::IKFilter filter) {
    return solver.solve(&arm, tcp, reference, true, arm.min_position, arm.max_position, std::move(filter));
}

}  // namespace velkor::robots::catalogue
