#pragma once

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
};

// The steps of the UR closed form.
std::pair<double, double> calculate_theta1(double zx, double zy, double px, double py, double d4, double d6);
std::pair<double, double> calculate_theta5(double s1, double c1, double r10, double r11, double r12, double r00,
                                           double r01, double r02);
double calculate_theta6(int sign, double s1, double c1, double r10, double r11, double r00, double r01);
std::pair<double, double> calculate_theta3(double ks, double kc, double a2, double a3);
double calculate_theta2(double ks, double kc, double c3, double s3, double a2, double a3);

}  // namespace velkor::kinematics
