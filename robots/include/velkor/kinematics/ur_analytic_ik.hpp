#pragma once

#include <span>
#include <utility>

#include "velkor/frame.hpp"
#include "velkor/kinematics/candidates.hpp"

namespace velkor::kinematics {

// Closed-form inverse kinematics of the UR arm family, from the lengths of its
// Denavit-Hartenberg description (metres; a2 and a3 are negative).
struct URAnalyticIK {
    double d1{0.0};  // base height
    double d4{0.0};  // shoulder offset
    double d5{0.0};  // wrist 1 to wrist 2
    double d6{0.0};  // wrist 3 to flange
    double a2{0.0};  // upper arm
    double a3{0.0};  // forearm

    // All eight candidates for a flange pose in the arm's base frame.
    // Candidate bit 2 selects the shoulder, bit 1 the wrist, bit 0 the elbow.
    // Never throws; unreachable candidates are NaN.
    Candidates inverse(Frame const& pose) const;

    // The same, where at a wrist singularity (joint 6 parallel to joints 2
    // to 4, so that the pose fixes only its sum with theirs, or at a half
    // turn the difference) the first wrist branch takes
    // joint 6 of `reference` (six joint values) and the second keeps it at
    // 0 or a half turn. Which share joint 6 takes moves the elbow's target,
    // so a pose reachable with the reference's share may be out of reach
    // with the other.
    Candidates inverse(Frame const& pose, std::span<double const> reference) const;
};

// The steps of the UR closed form.
std::pair<double, double> calculate_theta1(double zx, double zy, double px, double py, double d4, double d6);
std::pair<double, double> calculate_theta5(double s1, double c1, double r10, double r11, double r12, double r00,
                                           double r01, double r02);
double calculate_theta6(int sign, double s1, double c1, double r10, double r11, double r00, double r01);
std::pair<double, double> calculate_theta3(double ks, double kc, double a2, double a3);
double calculate_theta2(double ks, double kc, double c3, double s3, double a2, double a3);

}  // namespace velkor::kinematics
