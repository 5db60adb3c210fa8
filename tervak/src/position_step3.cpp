/*
 * Computes in closed form how the duration of a solved position profile changes with its start and
 * end velocity and acceleration. The constructor keeps the boundary state, the signed limits and
 * the powers that the formulas share. get_gradient then reads direction, limit case and solution
 * parameter from the profile and picks the matching formulas. Cases that cruise at the velocity
 * limit are put together from a start side and an end side, while the others treat the motion as a
 * whole.
 */
#include "velkor/tervak/position_step3.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

PositionStep3::PositionStep3(double p0_, double v0_, double a0_, double pf_, double vf_, double af_, double vMax,
                             double vMin, double aMax, double aMin, double jMax)
    : p0(p0_), v0(v0_), a0(a0_), pf(pf_), vf(vf_), af(af_), v_max(vMax), v_min(vMin), a_max(aMax), a_min(aMin),
      j_max(jMax), pd(pf_ - p0_) {
    v0_sq = v0 * v0;
    vf_sq = vf * vf;
    a0_sq = a0 * a0;
    a0_cube = a0_sq * a0;
    a0_fourth = a0_sq * a0_sq;
    af_sq = af * af;
    af_cube = af_sq * af;
    af_fourth = af_sq * af_sq;
    j_max_sq = j_max * j_max;
}

DurationGradient PositionStep3::get_gradient(Profile const& profile) const {
    const bool up = profile.direction == Profile::Direction::Up;
    // A downward profile is the mirror image of an upward one: J turns negative, V and A take the
    // lower limits and B the upper one, so a single set of formulas serves both. The lower limits
    // must carry their own negative sign for this.
    const double J = up ? j_max : -j_max;
    const double V = up ? v_max : v_min;
    const double A = up ? a_max : a_min;
    const double B = up ? a_min : a_max;
    const double J_sq = j_max_sq;
    const double sign_J = J > 0 ? 1.0 : -1.0;
    const double W0 = 2 * J * (V - v0);
    const double Wf = 2 * J * (V - vf);
    const double s = profile.solution_parameter;

    DurationGradient g;
    // Start side with an acceleration plateau, or without one.
    auto start_plateau = [&] {
        // The cruise at V makes up for a changed distance on this side, so the derivative is that
        // of the side's time minus that of its distance divided by V. From rest with J = 1, V = 2,
        // A = 1, W0 is 4 and d_v0 is -(4 + 1) / 4 = -1.25.
        g.d_v0 = -(W0 + (A - a0) * (A - a0)) / (2 * J * V * A);
        g.d_a0 = (a0 - A) * (W0 + a0_sq - a0 * A) / (2 * J_sq * V * A);
    };
    auto start_ramp = [&] {
        // The root is the peak acceleration of a ramp that turns back without a plateau. With J =
        // 1, V = 4 and a start at rest the peak is 2, p is 3 and d_v0 is -3/4.
        const double p = 1.5 * sign_J * std::sqrt(J * (V - v0) + a0_sq / 2);
        g.d_v0 = (a0 - p) / (J * V);
        g.d_a0 = (p * a0 - J * (V - v0) - a0_sq) / (J_sq * V);
    };
    // End side with a plateau, or without one (q the root term).
    auto end_plateau = [&] {
        g.d_vf = (Wf + (B - af) * (B - af)) / (2 * J * V * B);
        g.d_af = -(af - B) * (Wf + af_sq - af * B) / (2 * J_sq * V * B);
    };
    auto end_ramp = [&](double q) {
        g.d_vf = -(3 * af_sq + 6 * J * (V - vf)) / (J * V * q) - af / (J * V);
        g.d_af = (q * J * (V - vf) + q * af_sq + 3 * af_cube + 6 * af * J * (V - vf)) / (q * J_sq * V);
    };
    const double q_end = 4 * sign_J * std::sqrt(af_sq / 2 + J * (V - vf));

    switch (profile.limit_case) {
        case Profile::LimitCase::Acc0Acc1Vel:
            start_plateau();
            end_plateau();
            break;
        case Profile::LimitCase::Vel:
            start_ramp();
            // The tiny offset keeps the divisor from being zero when the root is exactly zero, as
            // with vf equal to V and af zero.
            end_ramp(q_end + 1e-14);
            break;
        case Profile::LimitCase::Acc0Vel:
            start_plateau();
            end_ramp(q_end);
            break;
        case Profile::LimitCase::Acc1Vel:
            start_ramp();
            end_plateau();
            break;
        case Profile::LimitCase::Acc0: {
            // Without a cruise V drops out of the formulas, and E is the denominator shared by all
            // four derivatives.
            const double E = 2 * J * (J * s * s + vf) - 3 * A * J * s + A * A - af_sq;
            const double u0 = ((A - a0) * (A - a0) - 2 * J * v0) / E;
            const double u1 = ((A - af) * (A - af) - 2 * J * (J * s * s + vf)) / E;
            const double w0 = (a0_sq - a0 * A - 2 * J * v0) * (a0 - A) / E;
            const double w1 = ((A * A - 2 * J * (J * s * s + vf)) * af + 2 * A * J * vf - 2 * A * af_sq + af_cube) / E;
            g.d_v0 = -(1 + u0) / A;
            g.d_vf = (1 + u1) / A;
            g.d_a0 = (a0 - A + w0) / (J * A);
            g.d_af = (A - af - w1) / (J * A);
            break;
        }
        case Profile::LimitCase::Acc1: {
            const double sigma = J * s + a0 - B;
            const double Delta =
                2 * sigma * (2 * J * (J * s * s + v0) + a0_sq - J * B * s - (B - 4 * J * s) * a0);
            const double k0 =
                (2 * J * (J * s * s + v0) - 2 * a0 * (B - 2 * J * s) + B * B + a0_sq - 4 * B * J * s) / Delta;
            const double k1 = ((B - af) * (B - af) - 2 * J * vf) / Delta;
            const double mu =
                -(2 * J * s + a0 - B) * (2 * J * (J * s * s - B * s + v0) - a0 * (B - 4 * J * s) + a0_sq) / Delta;
            g.d_v0 = (2 * sigma * k0 - 1) / B;
            g.d_vf = (1 + 2 * sigma * k1) / B;
            g.d_a0 = -((mu + 1) * 2 * J * s + (2 * mu + 1) * (a0 - B)) / (J * B);
            g.d_af = (B - af - 2 * sigma * (af_sq - B * af - 2 * J * vf) * (af - B) / Delta) / (J * B);
            break;
        }
        case Profile::LimitCase::Acc0Acc1: {
            // These names follow the direction: for a downward profile aMax holds the lower
            // acceleration limit and jMax is negative.
            const double aMax = A, aMin = B, jMax = J;
            const double D =
                (3 * (af_fourth * aMax - a0_fourth * aMin) +
                 aMax * aMin *
                     (8 * (a0_cube - af_cube) + 3 * aMax * aMin * (aMax - aMin) + 6 * aMin * af_sq - 6 * aMax * a0_sq) +
                 12 * jMax *
                     (aMax * aMin * ((aMax - 2 * a0) * v0 - (aMin - 2 * af) * vf) + aMin * a0_sq * v0 -
                      aMax * af_sq * vf)) /
                    (3 * (aMax - aMin) * J_sq) +
                4 * (aMax * vf_sq - aMin * v0_sq - 2 * aMax * aMin * pd) / (aMax - aMin);
            // The closed form has two solutions, t1 = u1 -+ h / A; the stored
            // solution parameter (-h or +h) tells which one this profile is.
            // The formulas below are those of +h; the other one differs in
            // the sign of m.
            const double branch = s < 0 ? -1.0 : 1.0;
            // Rest to rest with A = 1, B = -1, J = 1 and pd = 2 gives D = 1 + 8 = 9; on the +h
            // branch m is 3 and d_v0 is -1 - 1/3 = -4/3.
            const double m = branch * J * std::sqrt(D);
            g.d_v0 = -1 / A - ((A - a0) * (A - a0) - 2 * J * v0) / (m * A);
            g.d_vf = 1 / B + ((B - af) * (B - af) - 2 * J * vf) / (m * B);
            g.d_a0 = a0 / (J * A) - 1 / J + (a0_sq - a0 * A - 2 * J * v0) * (a0 - A) / (J * A * m);
            g.d_af = 1 / J - af / (J * B) - (af_sq - af * B - 2 * J * vf) * (af - B) / (J * B * m);
            break;
        }
        case Profile::LimitCase::None: {
            const double o = 4 * ((2 * s * (v0 + vf) + J * s * s * s - pd) * J_sq +
                                  (af * vf - a0 * v0 - (a0_sq + af_sq) * s) * J + (a0_cube - af_cube) / 3);
            // Dividing by a vanishing o would blow up, so only the direct effect of the
            // accelerations is set. The other fields keep the values of a fresh DurationGradient.
            if (std::abs(o) < 2.220446049250313e-16) {
                g.d_a0 = -1 / J;
                g.d_af = 1 / J;
                break;
            }
            // The middle phase lasts s and the whole profile 2s + (af - a0) / J, so tau0 and tau1,
            // the derivatives of s by v0 and vf, count twice. Rest to rest with J = 1, pd = 16 and
            // s = 4 gives o = 192, tau0 = -64/192 and d_v0 = -2/3.
            const double tau0 = (af_sq - a0_sq - 2 * J * (vf - v0 + 2 * s * (J * s - a0))) / o;
            const double tau1 = (a0_sq - af_sq - 2 * J * (v0 - vf + 2 * s * (J * s + af))) / o;
            g.d_v0 = 2 * tau0;
            g.d_vf = 2 * tau1;
            g.d_a0 = 2 * (4 * J * s * v0 / o - a0 * tau0 / J) - 1 / J;
            g.d_af = 1 / J - 2 * (af * tau1 / J + 4 * J * s * vf / o);

            const double gs = (vf - v0 + (a0_sq - af_sq) / (2 * J)) / (2 * J * s);
            const double t_first = s / 2 + gs - a0 / J;
            const double t_last = s / 2 - gs + af / J;
            // One eighth of the total duration. A first or last phase shorter than this lowers its
            // scale in proportion, but not below 1e-4: with a total of 8 and t_last = 0.25,
            // end_scale becomes 0.25.
            const double eighth = (2 * s + (af - a0) / J) / 8;
            if (t_last < eighth) {
                g.end_scale = std::min(1.0, std::max(1e-4, t_last / eighth));
            }
            if (t_first < eighth) {
                g.start_scale = std::min(1.0, std::max(1e-4, t_first / eighth));
            }
            break;
        }
        default:
            break;
    }
    return g;
}

}  // namespace velkor::tervak
