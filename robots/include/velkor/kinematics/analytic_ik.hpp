#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "velkor/frame.hpp"
#include "velkor/kinematics/candidates.hpp"

namespace velkor::kinematics {

// Closed-form inverse kinematics of six-joint arms with an ortho-parallel base
// and a spherical wrist, described by the seven OPW lengths (metres).
struct AnalyticIK {
    double a1{0.0};  // offset of the second joint axis from the first, in the arm plane
    double a2{0.0};  // offset between the third joint axis and the forearm axis
    double b{0.0};   // lateral offset of the arm plane from the first joint axis
    double c1{0.0};  // height of the second joint axis above the base
    double c2{0.0};  // length from the second to the third joint axis
    double c3{0.0};  // length from the third joint axis to the wrist centre
    double c4{0.0};  // distance from the wrist centre to the flange
    std::array<double, 6> offsets{};  // added to each closed-form angle [rad]
    std::array<std::int8_t, 6> sign_corrections{1, 1, 1, 1, 1, 1};  // applied after the offset

    // All eight candidates for a flange pose in the arm's base frame, in the
    // model's joint convention. Never throws; unreachable candidates are NaN.
    Candidates inverse(Frame const& pose) const;

    // The same, where the wrist centre lies on the first axis (any angle of
    // joint 1 reaches it, and its direction is rounding noise) joint 1 is
    // taken from `reference` (six joint values, model convention) and from
    // a half turn away, rather than from that noise.
    Candidates inverse(Frame const& pose, std::span<double const> reference) const;
};

}  // namespace velkor::kinematics
