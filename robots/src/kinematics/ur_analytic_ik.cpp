#include "velkor/kinematics/ur_analytic_ik.hpp"

#include <cmath>

namespace velkor::kinematics {

namespace {
constexpr double negligible = 1e-12;

double zero_if_negligible(double value) { return std::abs(value) < negligible ? 0.0 : value; }

// The angle at the base axis between the wrist line and the arm's plane. With
// the wrist line exactly d4 beside the axis (the arm upright, the wrist above
// the shoulder) rounding leaves its square a hair below d4² and the root NaN:
// such a pose, made by the arm itself, is reached with both shoulder
// solutions alike. A line nearer the axis stays unreachable.
double shoulder_angle(double A, double B, double d4) {
    double squared = A * A + B * B - d4 * d4;
    if (squared < 0.0 && squared > -negligible) squared = 0.0;
    return std::atan2(std::sqrt(squared), d4);
}
}  // namespace

std::pair<double, double> calculate_theta1(double zx, double zy, double px, double py, double d4, double d6) {
    double const A = px - zx * d6;
    double const B = zy * d6 - py;
    double const phi = std::atan2(A, B);
    double const delta = shoulder_angle(A, B, d4);
    return {phi + delta, phi - delta};
}

std::pair<double, double> calculate_theta5(double s1, double c1, double r10, double r11, double r12, double r00,
                                           double r01, double r02) {
    double const x = r10 * c1 - r00 * s1;
    double const y = r11 * c1 - r01 * s1;
    double const S = std::sqrt(x * x + y * y);
    double const C = r12 * c1 - r02 * s1;
    return {std::atan2(S, C), std::atan2(-S, C)};
}

double calculate_theta6(int sign, double s1, double c1, double r10, double r11, double r00, double r01) {
    double const X = zero_if_negligible(r10 * c1 - r00 * s1);
    double const Y = zero_if_negligible(r01 * s1 - r11 * c1);
    return std::atan2(sign * Y, sign * X);
}

std::pair<double, double> calculate_theta3(double ks, double kc, double a2, double a3) {
    double const c = (kc * kc + ks * ks - a2 * a2 - a3 * a3) / (2.0 * a2 * a3);
    double const g = zero_if_negligible(1.0 - c * c);
    double const t = std::atan2(std::sqrt(g), c);
    return {t, -t};
}

double calculate_theta2(double ks, double kc, double c3, double s3, double a2, double a3) {
    return std::atan2(ks, kc) - std::atan2(s3 * a3, c3 * a3 + a2);
}

Candidates URAnalyticIK::inverse(Frame const& pose) const { return inverse(pose, {}); }

Candidates URAnalyticIK::inverse(Frame const& pose, std::span<double const> reference) const {
    double const reference_joint6 = reference.size() >= 6 && std::isfinite(reference[5]) ? reference[5] : 0.0;
    auto const& R = pose.linear();
    double const r00 = R(0, 0), r01 = R(0, 1), r02 = R(0, 2);
    double const r10 = R(1, 0), r11 = R(1, 1), r12 = R(1, 2);
    double const r20 = R(2, 0), r21 = R(2, 1), r22 = R(2, 2);
    auto const& p = pose.translation();
    double const px = p.x(), py = p.y(), pz = p.z();

    // Shoulder: the wrist line must pass d4 beside the base axis.
    double const A = d6 * r02 - px;
    double const B = py - d6 * r12;
    double const phi = std::atan2(A, B);
    double const delta = shoulder_angle(A, B, d4);
    std::array<double, 2> const theta1{phi + delta, phi - delta};

    Candidates result{};
    std::size_t index = 0;
    for (double const t1 : theta1) {
        double const s1 = std::sin(t1);
        double const c1 = std::cos(t1);
        double const C = r12 * c1 - r02 * s1;
        double X = r10 * c1 - r00 * s1;
        double Y = r01 * s1 - r11 * c1;
        double const S = std::sqrt(X * X + Y * Y);
        X = zero_if_negligible(X);
        Y = zero_if_negligible(Y);
        bool const singular = X == 0.0 && Y == 0.0;

        bool first_wrist = true;
        for (double const t5 : {std::atan2(S, C), std::atan2(-S, C)}) {
            double const s5 = std::sin(t5);
            double const c5 = std::cos(t5);
            double const sigma = s5 >= 0.0 ? 1.0 : -1.0;
            double const t6 = singular && first_wrist ? reference_joint6 : std::atan2(sigma * Y, sigma * X);
            first_wrist = false;
            double const s6 = std::sin(t6);
            double const c6 = std::cos(t6);

            // Joints 2 to 4 turn about parallel axes: their sum is the angle
            // of the rotation left between joint 1's frame and joint 5's,
            // read from both of its in-plane rows. The first column of R
            // alone carries that angle only with weights cos θ5 and sin θ6,
            // both near zero in poses like the arm's home (the wrist at a
            // quarter turn, joint 6 at zero), where rounding in θ5 and θ6
            // then turns it by up to a half turn.
            double const sine = (c5 * c6 * r20 - c5 * s6 * r21 - s5 * r22) +
                                (c1 * c6 * r01 + c1 * s6 * r00 + s1 * c6 * r11 + s1 * s6 * r10);
            double const cosine = (c1 * s5 * r02 + s1 * s5 * r12 - c1 * c5 * c6 * r00 + c1 * c5 * s6 * r01 -
                                   s1 * c5 * c6 * r10 + s1 * c5 * s6 * r11) +
                                  (c6 * r21 + s6 * r20);
            double const t234 = std::atan2(sine, cosine);
            double const s234 = std::sin(t234);
            double const c234 = std::cos(t234);
            double const KC = -(px * c1 + py * s1) - d5 * s234 + d6 * s5 * c234;
            double const KS = (pz - d1) + d5 * c234 + d6 * s5 * s234;

            double const c = (KC * KC + KS * KS - a2 * a2 - a3 * a3) / (2.0 * a2 * a3);
            double const g = zero_if_negligible(1.0 - c * c);
            double const t3 = std::atan2(std::sqrt(g), c);
            double const psi = std::atan2(KS, KC);
            double const c3 = std::cos(t3);
            double const t2 = psi - std::atan2(a3 * std::sin(t3), a2 + a3 * c3);
            double const t2_down = psi - std::atan2(a3 * std::sin(-t3), a2 + a3 * c3);

            result[index++] = {t1, t2, t3, t234 - t2 - t3, t5, t6};
            result[index++] = {t1, t2_down, -t3, t234 - t2_down + t3, t5, t6};
        }
    }
    return result;
}

}  // namespace velkor::kinematics
