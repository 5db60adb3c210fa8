#pragma once

#include <utility>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/kinematics/ik.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots::catalogue {

// Closed-form inverse kinematics: the flange pose in the arm's base frame goes
// to the solver, and the candidate nearest to the reference within the current
// limits is chosen.
template <class Solver>
kinematics::IKResult closed_form_ik(RobotArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference) {
    Frame const flange(arm.link_frames[0].inverse(Eigen::Isometry) * tcp * arm.flange_to_tcp.inverse(Eigen::Isometry));
    return kinematics::IK::find_best(solver.inverse(flange), reference, arm.min_position, arm.max_position);
}

template <class Solver>
kinematics::IKResult closed_form_ik(RobotArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference, kinematics::IKFilter filter) {
    Frame const flange(arm.link_frames[0].inverse(Eigen::Isometry) * tcp * arm.flange_to_tcp.inverse(Eigen::Isometry));
    return kinematics::IK::find_best(solver.inverse(flange), reference, arm.min_position, arm.max_position,
                                     std::move(filter));
}

}  // namespace velkor::robots::catalogue
