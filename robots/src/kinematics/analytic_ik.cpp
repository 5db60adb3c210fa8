#include "velkor/kinematics/analytic_ik.hpp"

#include <cmath>

namespace velkor::kinematics {

namespace {
constexpr double pi = 3.141592653589793;
// Rounding may push the wrist cosine a few units in the last place beyond ±1.
constexpr double cosine_slack = 1.0000000000000009;
// Within this angle of 0 or π the wrist counts as singular. Rounding leaves a
// few 1e-8 rad of the wrist angle at an exact singularity; a candidate of the
// singular case misses the pose by up to twice the angle, and one of the
// general formulas by about 1e-16 rad over it.
constexpr double singular_wrist = 1e-7;
// The cosines of the arm's triangle at a stretched or folded elbow are ±1
// exactly, and rounding leaves them up to a few 1e-16 beyond: such a pose,
// made by the arm itself, is taken as reached. A pose farther out stays
// unreachable.
constexpr double stretched_slack = 1e-12;
// A wrist centre nearer the first axis than this (m) lies on it: the
// direction of its rounding noise says nothing of joint 1.
constexpr double on_first_axis = 1e-12;

double triangle_angle(double cosine) {
    if (cosine > 1.0 && cosine <= 1.0 + stretched_slack) return 0.0;
    if (cosine < -1.0 && cosine >= -1.0 - stretched_slack) return pi;
    return std::acos(cosine);
}
}  // namespace

Candidates AnalyticIK::inverse(Frame const& pose) const { return inverse(pose, {}); }

Candidates AnalyticIK::inverse(Frame const& pose, std::span<double const> reference) const {
    auto const& R = pose.linear();
    double const r00 = R(0, 0), r01 = R(0, 1), r02 = R(0, 2);
    double const r10 = R(1, 0), r11 = R(1, 1), r12 = R(1, 2);
    double const r20 = R(2, 0), r21 = R(2, 1), r22 = R(2, 2);
    auto const& p = pose.translation();

    // Wrist centre.
    double const cx = p.x() - c4 * r02;
    double const cy = p.y() - c4 * r12;
    double const cz = p.z() - c4 * r22;

    double const n = std::sqrt(cx * cx + cy * cy - b * b) - a1;
    double base_angle = std::atan2(cy, cx);
    if (reference.size() >= 6 && std::isfinite(reference[0]) && std::hypot(cx, cy) < on_first_axis) {
        // The model's joint 1 is (θ1 + offset) · sign, and the sign is ±1.
        base_angle = reference[0] * sign_corrections[0] - offsets[0];
    }
    double const lateral = std::atan2(b, n + a1);
    double const theta1_i = base_angle - lateral;
    double const theta1_ii = base_angle + lateral - pi;

    double const dz = cz - c1;
    double const s1_sq = n * n + dz * dz;
    double const s2_sq = (n + 2.0 * a1) * (n + 2.0 * a1) + dz * dz;
    double const k_sq = a2 * a2 + c3 * c3;
    double const s1 = std::sqrt(s1_sq);
    double const s2 = std::sqrt(s2_sq);

    double const psi1 = triangle_angle((s1_sq + c2 * c2 - k_sq) / (2.0 * s1 * c2));
    double const psi2 = triangle_angle((s2_sq + c2 * c2 - k_sq) / (2.0 * s2 * c2));

    double const front = std::atan2(n, dz);
    double const back = std::atan2(n + 2.0 * a1, dz);
    std::array<double, 4> const theta1{theta1_i, theta1_i, theta1_ii, theta1_ii};
    std::array<double, 4> const theta2{front - psi1, front + psi1, -psi2 - back, psi2 - back};

    double const lambda = std::atan2(a2, c3);
    double const kappa = 2.0 * c2 * std::sqrt(k_sq);
    double const elbow1 = triangle_angle((s1_sq - c2 * c2 - k_sq) / kappa);
    double const elbow2 = triangle_angle((s2_sq - c2 * c2 - k_sq) / kappa);
    std::array<double, 4> const theta3{elbow1 - lambda, -elbow1 - lambda, elbow2 - lambda, -elbow2 - lambda};

    Candidates result{};
    for (std::size_t i = 0; i < 4; ++i) {
        double const sn1 = std::sin(theta1[i]);
        double const cs1 = std::cos(theta1[i]);
        double const s23 = std::sin(theta2[i] + theta3[i]);
        double const c23 = std::cos(theta2[i] + theta3[i]);

        double m = r02 * s23 * cs1 + r12 * s23 * sn1 + r22 * c23;
        if (m > 1.0 && m < cosine_slack) m = 1.0;
        if (m < -1.0 && m > -cosine_slack) m = -1.0;
        double const theta5 = std::atan2(std::sqrt(1.0 - m * m), m);

        double theta4 = 0.0;
        double theta6 = 0.0;
        if (theta5 < singular_wrist || theta5 > pi - singular_wrist) {
            // Axes 4 and 6 on one line: only their sum (aligned) or difference
            // (opposed) is defined, and the general formulas would read it from
            // rounding noise. Put it all on joint 6: the angle of the flange x
            // axis about the flange z axis is θ4 + θ6 when aligned and θ6 - θ4
            // when opposed, so with θ4 = 0 it is θ6 either way.
            theta6 = std::atan2(r10 * cs1 - r00 * sn1,
                                r22 * (r00 * cs1 + r10 * sn1) - r20 * (r02 * cs1 + r12 * sn1));
        } else {
            theta4 = std::atan2(r12 * cs1 - r02 * sn1, r02 * c23 * cs1 + r12 * c23 * sn1 - r22 * s23);
            theta6 = std::atan2(r01 * s23 * cs1 + r11 * s23 * sn1 + r21 * c23,
                                -r00 * s23 * cs1 - r10 * s23 * sn1 - r20 * c23);
        }

        result[i] = {theta1[i], theta2[i], theta3[i], theta4, theta5, theta6};
        result[i + 4] = {theta1[i], theta2[i], theta3[i], theta4 + pi, -theta5, theta6 - pi};
    }

    for (auto& candidate : result) {
        for (std::size_t j = 0; j < 6; ++j) {
            candidate[j] = (candidate[j] + offsets[j]) * sign_corrections[j];
        }
    }
    return result;
}

}  // namespace velkor::kinematics
