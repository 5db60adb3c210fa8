#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "chain.hpp"
#include "velkor/frame.hpp"
#include "velkor/kinematics/ik.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots::catalogue {

// How far (m, rad) a candidate may leave the TCP from the requested pose.
inline constexpr double candidate_pose_tolerance = 1e-6;

// The candidates that put the TCP on `tcp`; the others become NaN, as those
// the closed form finds no value for. Near a singularity of the wrist or the
// elbow a closed form can yield a finite candidate that misses the pose, and
// such a candidate must never be chosen. Eight forward passes of the chain.
inline kinematics::Candidates reaching(kinematics::Candidates candidates, CatalogueArm const& arm, Frame const& tcp) {
    for (auto& candidate : candidates) {
        Frame const reached(arm.link_frames[0] *
                            arm.kinematic_chain().flange_pose({candidate.begin(), candidate.end()}) *
                            arm.flange_to_tcp);
        // A NaN candidate fails both comparisons and stays NaN.
        if (!(reached.translational_distance(tcp) <= candidate_pose_tolerance &&
              reached.angular_distance(tcp) <= candidate_pose_tolerance)) {
            candidate.fill(std::numeric_limits<double>::quiet_NaN());
        }
    }
    return candidates;
}

// Closed-form inverse kinematics: the flange pose in the arm's base frame goes
// to the solver, and of the candidates that reach the pose the one nearest to
// the reference within the current limits is chosen.
template <class Solver>
kinematics::IKResult closed_form_ik(CatalogueArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference) {
    Frame const flange(arm.link_frames[0].inverse(Eigen::Isometry) * tcp * arm.flange_to_tcp.inverse(Eigen::Isometry));
    return kinematics::IK::find_best(reaching(solver.inverse(flange), arm, tcp), reference, arm.min_position,
                                     arm.max_position);
}

template <class Solver>
kinematics::IKResult closed_form_ik(CatalogueArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference, kinematics::IKFilter filter) {
    Frame const flange(arm.link_frames[0].inverse(Eigen::Isometry) * tcp * arm.flange_to_tcp.inverse(Eigen::Isometry));
    return kinematics::IK::find_best(reaching(solver.inverse(flange), arm, tcp), reference, arm.min_position,
                                     arm.max_position, std::move(filter));
}

}  // namespace velkor::robots::catalogue
