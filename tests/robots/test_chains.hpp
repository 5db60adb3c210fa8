#pragma once

// Forward kinematics of the arm shapes the closed-form solvers are made for,
// written independently of the solvers as plain chains of frames.

#include <array>
#include <cmath>
#include <random>

#include <velkor/frame.hpp>
#include <velkor/kinematics/analytic_ik.hpp>
#include <velkor/kinematics/ur_analytic_ik.hpp>

namespace velkor::test {

using Joints = std::array<double, 6>;

// The OPW arm in its textbook posture: zero angles point the arm straight up
// the base z axis. `q` is in the model's convention: angle = q·sign − offset.
inline Frame opw_forward(kinematics::AnalyticIK const& p, Joints const& q) {
    Joints t;
    for (std::size_t j = 0; j < 6; ++j) t[j] = q[j] * p.sign_corrections[j] - p.offsets[j];
    return Frame::Rz(t[0]) * Frame::from_translation(p.a1, p.b, p.c1) * Frame::Ry(t[1]) * Frame::z(p.c2) *
           Frame::Ry(t[2]) * Frame::from_translation(p.a2, 0, 0) * Frame::z(p.c3) * Frame::Rz(t[3]) *
           Frame::Ry(t[4]) * Frame::Rz(t[5]) * Frame::z(p.c4);
}

// An ABB IRB 1200 style chain: links stacked along z, forearm along x, flange
// turned a quarter about y. Its OPW record is `irb1200_record()`.
inline Frame irb1200_forward(Joints const& q) {
    return Frame::z(0.3991) * Frame::Rz(q[0]) * Frame::Ry(q[1]) * Frame::z(0.448) * Frame::Ry(q[2]) *
           Frame::z(0.042) * Frame::Rx(q[3]) * Frame::x(0.451) * Frame::Ry(q[4]) * Frame::x(0.082) *
           Frame::Rx(q[5]) * Frame::Ry(0.0, 1.0);
}

inline kinematics::AnalyticIK irb1200_record() {
    kinematics::AnalyticIK ik;
    ik.a1 = 0.0;
    ik.a2 = -0.042;
    ik.b = 0.0;
    ik.c1 = 0.3991;
    ik.c2 = 0.448;
    ik.c3 = 0.451;
    ik.c4 = 0.082;
    ik.offsets = {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0};
    return ik;
}

inline kinematics::URAnalyticIK ur5e_record() { return {0.1625, 0.1333, 0.0997, 0.0996, -0.425, -0.3922}; }

// A UR chain (shoulder, elbow and wrist-1 axes parallel) whose lateral offsets
// add up to the record's d4.
inline Frame ur_forward(kinematics::URAnalyticIK const& p, Joints const& q) {
    double const shoulder = 0.138;
    double const elbow = 0.131;
    double const wrist = p.d4 - shoulder + elbow;
    return Frame::z(p.d1) * Frame::Rz(q[0]) * Frame::y(shoulder) * Frame::Ry(0.0, 1.0) * Frame::Ry(q[1]) *
           Frame::from_translation(0, -elbow, -p.a2) * Frame::Ry(q[2]) * Frame::z(-p.a3) * Frame::Ry(0.0, 1.0) *
           Frame::Ry(q[3]) * Frame::y(wrist) * Frame::Rz(q[4]) * Frame::z(p.d5) * Frame::Ry(q[5]) *
           Frame::y(p.d6) * Frame::Rx(0.0, -1.0);
}

inline Joints random_joints(std::mt19937& rng, double bound = 3.0) {
    std::uniform_real_distribution<double> u(-bound, bound);
    Joints q;
    for (auto& v : q) v = u(rng);
    return q;
}

// The difference of two angles brought into (−π, π].
inline double angle_difference(double a, double b) { return std::remainder(a - b, 2.0 * M_PI); }

inline bool same_joints_modulo_turns(Joints const& a, Joints const& b, double tol) {
    for (std::size_t j = 0; j < 6; ++j) {
        if (!(std::abs(angle_difference(a[j], b[j])) < tol)) return false;
    }
    return true;
}

inline bool all_finite(Joints const& q) {
    for (double v : q) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace velkor::test
