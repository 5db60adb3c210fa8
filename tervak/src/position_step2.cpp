/*
 * Finds a jerk-limited motion of seven phases that takes a start state to a target state in
 * exactly the duration tf. The constructor stores the boundary values with their differences and
 * powers; get_profile then tries one profile shape after another, first in the direction the
 * target suggests and then mirrored. Each shape writes phase times into the shared Profile, from a
 * closed form or a polynomial root, and Profile::check decides on them. Phases 0, 2, 4 and 6 are
 * ramps, 1 and 5 acceleration plateaus and 3 the cruise, and one phase takes the remainder of tf
 * so that the times add up. When the plain passes fail, rejected candidates get further Newton
 * steps, and at last polynomial extrema and bisection supply new starting points.
 */
#include "velkor/tervak/position_step2.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "final_position.hpp"
#include "velkor/tervak/roots.hpp"

namespace velkor::tervak {

namespace {
// Machine epsilon of double, used as the threshold below which a time, an acceleration or a slope
// counts as zero.
constexpr double eps = 2.220446049250313e-16;
using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;

// One Newton correction of a rejected profile with plateaus in phases 1 and 5
// and a cruise in phase 3, all of variable length, on its final position.
// Over a long duration the closed form loses the plateau lengths to
// cancellation, and the cruise multiplies that error into a miss of the
// target position. Lengthening phase 1 shifts the cruise velocity; phase 5
// restores the final velocity (it becomes the remainder) and the cruise
// gives back the time of both.
// False when the profile was not integrated or the correction does not apply.
bool correct_cruise_plateaus(Profile& profile, double tf) {
    auto const& t = profile.t;
    // Written as a negated condition so that a NaN time, for which every comparison is false, also
    // ends here.
    if (!(t[1] > 0 && t[3] >= eps && t[5] > 0 && t[0] >= 0 && t[2] >= 0 && t[4] >= 0 && t[6] >= 0)) {
        return false;
    }
    // These states belong to the times of the rejected candidate, so the function has to run right
    // after the check and before t is set again.
    const double a1 = profile.a[1];
    const double a5 = profile.a[5];
    const double residual = profile.p[7] - profile.pf;
    // A miss of 1e-4 or more is too far off for a single linear step. The accelerations must be
    // nonzero because a5 is a divisor below and a plateau without acceleration cannot shift the
    // velocity.
    if (!(std::abs(residual) < 1e-4) || std::abs(a5) < eps || std::abs(a1) < eps) {
        return false;
    }
    // Rates of change per second added to phase 1. With a1 = 2 and a5 = -4, one more second adds 2
    // to the velocity, phase 5 needs 0.5 s more to remove it, and the cruise gives up 1.5 s. With
    // equal plateaus dt5 is -1 and dt3 is 0, so time just moves from phase 5 to phase 1.
    const double dt5 = -a1 / a5;
    const double dt3 = -(1 + dt5);
    // Derivative of the final position by the length of phase 1: the distance covered in the added
    // time, the velocity gain a1 carried through phases 2 to 6, the cruise distance lost, and the
    // distance from the change of phase 5 including its effect on phase 6.
    const double slope = profile.v[2] + a1 * t[2] + a1 * (t[3] + t[4] + t[5] + t[6]) + profile.v[3] * dt3 +
                         (profile.v[6] + a5 * t[6]) * dt5;
    if (!(std::abs(slope) > eps)) {
        return false;
    }
    const double step = -residual / slope;
    const double t1 = t[1] + step;
    const double t3 = t[3] + dt3 * step;
    // Phase 5 is computed from tf and not from dt5, so the sum stays tf without a second rounding.
    // The new times are not tested for sign here; the callers run the check again.
    profile.t = {t[0], t1, t[2], t3, t[4], tf - (t[0] + t1 + t[2] + t3 + t[4] + t[6]), t[6]};
    return true;
}

}  // namespace

PositionStep2::PositionStep2(double tf_, double p0, double v0_, double a0_, double pf, double vf_, double af_,
                             double vMax, double vMin, double aMax, double aMin, double jMax)
    : v0(v0_), a0(a0_), tf(tf_), vf(vf_), af(af_), v_max(vMax), v_min(vMin), a_max(aMax), a_min(aMin),
      j_max(jMax), pd(pf - p0) {
    // The closed forms below use these powers many times. The order matters, since the higher
    // powers are built from the lower ones.
    tf_sq = tf * tf;
    tf_cube = tf_sq * tf;
    tf_fourth = tf_sq * tf_sq;
    vd = vf - v0;
    vd_sq = vd * vd;
    ad = af - a0;
    ad_sq = ad * ad;
    v0_sq = v0 * v0;
    vf_sq = vf * vf;
    a0_sq = a0 * a0;
    a0_cube = a0_sq * a0;
    a0_fourth = a0_sq * a0_sq;
    a0_fifth = a0_fourth * a0;
    a0_sixth = a0_cube * a0_cube;
    af_sq = af * af;
    af_cube = af_sq * af;
    af_fourth = af_sq * af_sq;
    af_fifth = af_fourth * af;
    af_sixth = af_cube * af_cube;
    j_max_sq = j_max * j_max;
    // Negative distance still missing after coasting at v0 for the whole duration: v0 = 1, tf = 2
    // and pd = 3 give -1.
    g1 = tf * v0 - pd;
    g2 = tf * (v0 + vf) - 2 * pd;
}

bool PositionStep2::get_profile(Profile& profile) {
    // Compares the target with coasting at v0. With v0 = 1 and tf = 2 the coast covers 2, so pd =
    // 3 starts by accelerating upwards and pd = 1 downwards.
    const bool up_first = pd > tf * v0;
    // The downward direction swaps the limits and negates the jerk, so the formulas need no second
    // version. Quotients keep their sign: a_min = -3 with a jerk of -6 still gives a ramp of 0.5
    // s. In the methods, aMax is therefore the limit in the direction of jMax and may be negative.
    const double vMax1 = up_first ? v_max : v_min, vMin1 = up_first ? v_min : v_max;
    const double aMax1 = up_first ? a_max : a_min, aMin1 = up_first ? a_min : a_max;
    const double jMax1 = up_first ? j_max : -j_max;

    // The mirrored pass is still needed when the first direction has no solution, since the
    // comparison with coasting looks at neither the end velocity nor the accelerations.
    for (int pass = 0; pass < 2; ++pass) {
        const bool primary = pass == 0;
        const double vMax = primary ? vMax1 : vMin1, vMin = primary ? vMin1 : vMax1;
        const double aMax = primary ? aMax1 : aMin1, aMin = primary ? aMin1 : aMax1;
        const double jMax = primary ? jMax1 : -jMax1;
        // Evaluation stops at the first shape that is accepted, so profile still holds the
        // accepted times on return. Changing the order changes which profile wins when several
        // fit.
        if (time_acc0_acc1_vel(profile, vMax, vMin, aMax, aMin, jMax, false) ||
            time_vel(profile, vMax, vMin, aMax, aMin, jMax, false) ||
            time_acc0_vel(profile, vMax, vMin, aMax, aMin, jMax) ||
            time_acc1_vel(profile, vMax, vMin, aMax, aMin, jMax, false) ||
            time_acc0_acc1(profile, vMax, vMin, aMax, aMin, jMax) ||
            time_acc0(profile, vMax, vMin, aMax, aMin, jMax) ||
            time_acc1(profile, vMax, vMin, aMax, aMin, jMax) ||
            time_none(profile, vMax, vMin, aMax, aMin, jMax, false)) {
            return true;
        }
    }
    // Last resort, so that every profile found above stays as it is: the
    // cases whose candidates come from a root and a Newton step again (the
    // cruise cases and the long hold of time_none), their rejected candidates
    // with further Newton steps.
    for (int pass = 0; pass < 2; ++pass) {
        const bool primary = pass == 0;
        const double vMax = primary ? vMax1 : vMin1, vMin = primary ? vMin1 : vMax1;
        const double aMax = primary ? aMax1 : aMin1, aMin = primary ? aMin1 : aMax1;
        const double jMax = primary ? jMax1 : -jMax1;
        if (time_acc0_acc1_vel(profile, vMax, vMin, aMax, aMin, jMax, true) ||
            time_vel(profile, vMax, vMin, aMax, aMin, jMax, true) ||
            time_acc1_vel(profile, vMax, vMin, aMax, aMin, jMax, true) ||
            time_none(profile, vMax, vMin, aMax, aMin, jMax, true)) {
            return true;
        }
    }
    // Then the cruise profiles whose root the polynomials lost to rounding.
    for (int pass = 0; pass < 2; ++pass) {
        const bool primary = pass == 0;
        const double vMax = primary ? vMax1 : vMin1, vMin = primary ? vMin1 : vMax1;
        const double aMax = primary ? aMax1 : aMin1, aMin = primary ? aMin1 : aMax1;
        const double jMax = primary ? jMax1 : -jMax1;
        // With polish and lost_roots both set, this repeats the ordinary candidates before it
        // starts from extrema and bisection.
        if (time_vel(profile, vMax, vMin, aMax, aMin, jMax, true, true)) {
            return true;
        }
    }
    // On failure profile may hold the times of a rejected candidate, so callers must go by the
    // return value.
    return false;
}

bool PositionStep2::time_acc0_acc1_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin,
                                       double jMax, bool polish) {
    // j carries the sign of the direction, while its square is the same for both and comes from
    // the member.
    const double j = jMax;
    const double j_sq = j_max_sq;
    // Velocity of the cruise after a ramp to aMax, the plateau and a ramp to 0.
    auto cruise_velocity = [&](double t0, double t1, double t2) {
        // Each ramp adds its mean acceleration times its length. With v0 = 0, a0 = 0, aMax = 2 and
        // times 0.5, 1 and 0.5 this gives 0.5 + 2 + 0.5 = 3.
        return v0 + (a0 + aMax) / 2 * t0 + aMax * t1 + aMax * t2 / 2;
    };

    // The right side is the sum of the four ramps 0 to aMax, back to 0, down to aMin and up to af.
    // With a0 = af = 0, limits of 2 and -2 and j = 4 they take 2 s; what is left of tf goes to
    // phases 1, 3 and 5.
    if (tf > (ad + 2 * (aMax - aMin)) / j) {
        const double Y =
            8 * aMax * j_sq * (pd - vf * tf) +
            4 * j * (j * vd_sq + 2 * aMin * (af * vd + j * g1) + (aMax * aMax - aMin * aMin) * vd) +
            2 * af_sq * (2 * j * (aMax * tf - vd) + aMin * aMin) +
            (4 * a0 * aMax - 2 * a0_sq) * (2 * j * (aMin * tf - vd) + aMin * (aMin - aMax) - 2 * af * aMin + af_sq) +
            2 * (a0_sq - af_sq) * aMax * aMax - (4.0 / 3) * (2 * aMin + aMax) * af_cube -
            (4.0 / 3) * (2 * aMax + aMin) * a0_cube + a0_fourth + af_fourth;
        const double X = 4 * j * tf * (j * tf + aMin - aMax - 2 * af) + (4 * af + aMax - aMin) * (aMax - aMin) +
                         4 * af_sq + Y / (aMax * aMin) + 2 * a0_sq;
        // The factor |j| / j gives h the sign of j, so that its share of t3, h / (2 * j), is not
        // negative in either direction.
        const double h = std::abs(j) * std::sqrt(X) / j;
        const double t1 = (aMin * h - (2 * j * (aMin * tf - vd) + (aMin - 3 * aMax - 2 * ad) * aMin +
                                       2 * aMax * aMax + af_sq - a0_sq)) /
                          (2 * j * (aMax - aMin));
        const double t0 = (aMax - a0) / j;
        const double t2 = aMax / j;
        const double t3 = (h + aMin - aMax) / (2 * j);
        const double t4 = -aMin / j;
        const double t6 = (af - aMin) / j;
        // Phase 5 closes the sum to tf. The rounding of the other six times therefore ends up in
        // the length of this plateau.
        profile.t = {t0, t1, t2, t3, t4, tf - (t0 + t1 + t2 + t3 + t4 + t6), t6};
        if (profile.check<JP::UpDownDownUp, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
        // The correction reads the states of the candidate just rejected and replaces its times,
        // which is why a second check follows. If it does not apply, t keeps the closed form.
        if (correct_cruise_plateaus(profile, tf) &&
            profile.check<JP::UpDownDownUp, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
        // The remainder of a duration of thousands of seconds carries an
        // error of about an ulp of tf, 1e-12 s; on the plateau of phase 5
        // that is a velocity error of several 1e-12, enough to push a
        // velocity extremum that touches its limit (a target on the
        // overshoot boundary) beyond it. Phase 5 then comes from the
        // velocity balance and the cruise, at zero acceleration, takes the
        // remainder.
        if (polish) {  // with phase 1 as corrected on the final position
            const double t1c = profile.t[1];
            const double v3 = cruise_velocity(t0, t1c, t2);
            // Velocity balance from the cruise to the end. With v3 = 3, vf = 0, af = 0, aMin = -2
            // and j = 4, phases 4 and 6 each take 0.5 off the velocity, and the remaining 2 need a
            // plateau of 1 s.
            const double t5 = (vf - v3 + aMin * aMin / (2 * j) - (af * af - aMin * aMin) / (2 * j)) / aMin;
            profile.t = {t0, t1c, t2, tf - (t0 + t1c + t2 + t4 + t5 + t6), t4, t5, t6};
            if (profile.check<JP::UpDownDownUp, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }

    // Here both plateaus lie at aMax, so the four ramps are a0 to aMax, aMax to 0, 0 to aMax and
    // aMax to af.
    if (tf > (4 * aMax - a0 - af) / j) {
        const double C = 12 * j_sq * (2 * aMax * g1 + vd_sq) - 24 * af * aMax * j * vd +
                         6 * a0_sq * (af_sq - 2 * af * aMax - 2 * aMax * j * tf) -
                         6 * (a0_sq + af_sq) * (aMax * aMax - 2 * j * vd) + 24 * (a0 + af) * aMax * aMax * aMax -
                         4 * aMax * (a0_cube + 2 * af_cube) + 3 * (a0_fourth + af_fourth) -
                         12 * aMax * aMax * (2 * aMax * aMax - 2 * aMax * j * tf + j * vd);
        const double D = 12 * aMax * j *
                         (2 * (aMax * aMax - aMax * j * tf + j * vd) - 2 * (a0 + af) * aMax + a0_sq + af_sq);
        const double t0 = (aMax - a0) / j;
        // No root is needed in this pattern. The velocity change fixes the sum of the two
        // plateaus, and the final position is then linear in the length of the first.
        const double t1 = C / D;
        const double t2 = aMax / j;
        // Independent of the position: tf less the ramps and both plateaus. With a0 = af = 0, aMax
        // = 2, j = 4 and vd = 3 the bracket takes 2.5 s, 2 s of ramps and 0.5 s of plateaus, so tf
        // = 4 leaves a cruise of 1.5 s.
        const double t3 =
            tf - (2 * j * vd - 2 * aMax * (a0 + af - 2 * aMax) + a0_sq + af_sq) / (2 * aMax * j);
        const double t4 = aMax / j;
        const double t6 = (aMax - af) / j;
        profile.t = {t0, t1, t2, t3, t4, tf - (t0 + t1 + t2 + t3 + t4 + t6), t6};
        if (profile.check<JP::UpDownUpDown, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
        // Both plateau accelerations are aMax, so the correction leaves the cruise as long as it
        // was and only trades time between phases 1 and 5.
        if (correct_cruise_plateaus(profile, tf) &&
            profile.check<JP::UpDownUpDown, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
        if (polish) {  // as for the first pattern; phase 4 now rises to aMax
            const double t1c = profile.t[1];
            const double v3 = cruise_velocity(t0, t1c, t2);
            // Same balance with a rising phase 4: both ramps now add velocity, so both are
            // subtracted from what the plateau has to supply.
            const double t5 = (vf - v3 - aMax * aMax / (2 * j) - (aMax * aMax - af * af) / (2 * j)) / aMax;
            profile.t = {t0, t1c, t2, tf - (t0 + t1c + t2 + t4 + t5 + t6), t4, t5, t6};
            return profile.check<JP::UpDownUpDown, LC::Acc0Acc1Vel>(jMax, vMax, vMin, aMax, aMin);
        }
    }
    return false;
}

bool PositionStep2::time_acc1_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin,
                                  double jMax, bool polish) {
    const double j = jMax;
    const double j_sq = j_max_sq;

    {
        // First pattern: no plateau in phase 1, a plateau at aMin in phase 5. The unknown x is the
        // length of phase 0, and the other times follow from it.
        const double E = -2 * j * (vd - aMin * tf);
        const double F = a0_sq + af_sq - (2 * af + a0 - aMin) * aMin + E;
        const double c3 = 2 * (2 * a0 - aMin) / j;
        const double c2 = (4 * a0_sq - 3 * a0 * aMin + F) / j_sq;
        const double c1 = 2 * a0 * F / (j_sq * j);
        const double c0 = (6 * a0_sq * ((aMin - 2 * af) * aMin + af_sq + E) +
                           12 * j * (j * vd_sq + 2 * aMin * (j * g1 + af * vd) - aMin * aMin * vd) +
                           6 * af_sq * (aMin * aMin - 2 * j * vd) + 3 * (a0_fourth + af_fourth) -
                           4 * aMin * (2 * af_cube + a0_cube)) /
                          (12 * j_sq * j_sq);
        // Below lo the acceleration would not reach zero and phase 2 would have a negative length.
        // With a0 = -1 and j = 2 the first ramp needs at least 0.5 s.
        const double lo = -a0 / j;
        // The first bound keeps the peak a0 + j * x within aMax. The second comes from the ramps
        // alone, 2 * x + (a0 + af - 2 * aMin) / j, which must fit into tf.
        const double hi = std::min((aMax - a0) / j, (tf + (2 * aMin - a0 - af) / j) / 2);
        RootSet roots;
        // A cheap test of the interval saves solving quartics that cannot give a usable x.
        if (quartic_may_have_root_in(c3, c2, c1, c0, lo, hi)) {
            roots = solve_quartic_nonnegative(c3, c2, c1, c0);
            roots.sort();
        }
        // Miss of the final position, and its derivative.
        auto miss = [&](double x) {
            // Position reached minus target, with the other times already expressed through x by
            // the velocity balance.
            const double Q = j * x * x;
            const double U = Q - vd;
            return v0 * tf + (tf - x) * Q +
                   (12 * j * (aMin * aMin * U + j * U * U) - 24 * af * aMin * j * U +
                    24 * a0 * j * x *
                        (2 * j * (aMin * (tf - x) + Q - vd) - 2 * af * aMin + af_sq + a0_sq + aMin * aMin) +
                    6 * a0_sq *
                        (2 * j * (5 * Q - vd) + af_sq - 2 * af * aMin + aMin * aMin + 2 * aMin * j * (tf - 2 * x)) +
                    6 * af_sq * (2 * j * U + aMin * aMin) - 4 * aMin * a0_cube + 3 * (a0_fourth + af_fourth) -
                    8 * aMin * af_cube) /
                       (24 * aMin * j_sq) -
                   pd;
        };
        auto miss_slope = [&](double x) {
            const double Q = j * x * x;
            // The factor j * x + a0 is the acceleration at the end of phase 0, so the slope
            // vanishes at x = lo.
            return (j * x + a0) * (2 * tf - 3 * x + (aMin - a0 - 2 * af) / j + (a0_sq + af_sq) / (aMin * j) +
                                   (4 * a0 * x + 2 * Q - 2 * vd) / aMin);
        };
        auto set_times = [&](double x) {
            // Follows from the velocity balance. With a0 = af = 0, j = 4, aMin = -2, x = 0.5 and
            // vd = -1, h1 is 4 and phase 5 lasts (4 - 2) / 4 = 0.5 s: the rise adds 1, and phases
            // 4 to 6 remove 0.5, 1 and 0.5.
            const double h1 = -(j * (j * x * x + 2 * a0 * x - vd) + (a0_sq + af_sq) / 2) / aMin;
            profile.t = {x, 0, x + a0 / j, tf - (h1 - aMin + a0 + af) / j - 2 * x, -aMin / j, (h1 + aMin) / j,
                         (af - aMin) / j};
        };
        for (double x : roots) {
            if (x < lo || x > hi) {
                continue;
            }
            // Close to zero peak acceleration the Newton step would divide by almost nothing, so
            // such a root is used as it is.
            const bool refine = std::abs(j * x + a0) > 3.552713678800501e-15;
            if (refine) {
                x -= miss(x) / miss_slope(x);
            }
            set_times(x);
            if (profile.check<JP::UpDownDownUp, LC::Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            // The calls of polish_root here pass a function together with its negated derivative.
            // As miss_slope is the derivative of the position reached, the miss has to change
            // sign.
            auto negative_miss = [&](double y) { return -miss(y); };
            if (polish && refine && polish_root(x, negative_miss, miss_slope)) {
                set_times(x);
                if (profile.check<JP::UpDownDownUp, LC::Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    }

    {
        // Second pattern: phase 4 rises again and phase 5 holds aMax. The unknown x is again the
        // length of phase 0.
        const double G = 2 * j * vd + aMax * aMax;
        const double H = 2 * j * (aMax * tf - vd) + (2 * af - a0) * aMax + a0_sq - af_sq - aMax * aMax;
        const double c3 = (4 * a0 - 2 * aMax) / j;
        const double c2 = (4 * a0_sq - 3 * a0 * aMax + H) / j_sq;
        const double c1 = 2 * a0 * H / (j_sq * j);
        const double c0 = (6 * af_sq * G - 6 * a0_sq * (af_sq + G - 2 * aMax * (j * tf + af)) +
                           12 * j * (j * vd_sq + 2 * aMax * j * g1 + aMax * aMax * vd) - 24 * af * aMax * j * vd +
                           3 * (a0_fourth + af_fourth) - 4 * aMax * (2 * af_cube + a0_cube)) /
                          (12 * j_sq * j_sq);
        const double lo = -a0 / j;
        // As above, but the ramps now take 2 * x + (2 * aMax - ad) / j.
        const double hi = std::min((aMax - a0) / j, (tf + (ad - 2 * aMax) / j) / 2);
        RootSet roots;
        if (quartic_may_have_root_in(c3, c2, c1, c0, lo, hi)) {
            roots = solve_quartic_nonnegative(c3, c2, c1, c0);
            roots.sort();
        }
        auto set_times = [&](double x) {
            // Here h1 has the opposite sign to the one above, and phase 5 is -(h1 + aMax) / j.
            // With a0 = af = 0, j = 4, aMax = 2, x = 0.25 and vd = 2, h1 is -3.5 and the plateau
            // lasts 0.375 s.
            const double h1 = (j_sq * x * x + 2 * a0 * j * x - j * vd + (a0_sq - af_sq) / 2) / aMax;
            profile.t = {x,
                         0,
                         x + a0 / j,
                         tf + (ad + h1 - aMax) / j - 2 * x,
                         aMax / j,
                         -(h1 + aMax) / j,
                         (aMax - af) / j};
        };
        for (double x : roots) {
            if (x < lo || x > hi) {
                continue;
            }
            set_times(x);
            if (profile.check<JP::UpDownUpDown, LC::Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            // This candidate takes the root as it is: polished on the miss of
            // the integrated final position.
            auto miss = [&](double y) {
                // Each evaluation overwrites profile.t, so the times after polishing belong to the
                // last y that was tried.
                set_times(y);
                return profile.pf - final_position(profile, JP::UpDownUpDown, jMax, true);
            };
            if (polish && polish_on_final_position(x, miss)) {
                // Needed even after a successful polish, because the last trial point need not be
                // the x that was returned.
                set_times(x);
                if (profile.check<JP::UpDownUpDown, LC::Acc1Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool PositionStep2::time_acc0_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin,
                                  double jMax) {
    const double j = jMax;
    const double j_sq = j_max_sq;
    // Phases 0 and 2 alone must fit into tf: with aMax = 2, a0 = 1 and j = 4 they take 0.75 s.
    // Clamping at zero keeps a negative term from hiding the length of the other.
    if (std::max(0.0, aMax / j) + std::max(0.0, (aMax - a0) / j) > tf) {
        return false;
    }
    // Part common to the constant terms of both quartics below; it enters both as -K.
    const double K = 12 * j * (2 * aMax * j * (vf * tf - pd) - aMax * aMax * vd - j * vd_sq);

    {
        // First pattern: plateau at aMax in phase 1, none in phase 5. The unknown x is the length
        // of phase 4. The quartic has no linear term, hence the 0.0 passed for it.
        const double c3 = 2 * aMax / j;
        const double c2 = (2 * j * (vd - aMax * tf) + 2 * ad * aMax + a0_sq - af_sq + aMax * aMax) / j_sq;
        const double c0 = -(6 * af_sq * (2 * j * vd + aMax * aMax - 2 * aMax * j * tf) +
                            6 * a0_sq * (af_sq - aMax * aMax - 2 * j * vd) - 12 * a0 * aMax * (af_sq - 2 * j * vd) -
                            3 * (a0_fourth + af_fourth) + 4 * aMax * (2 * a0_cube + af_cube) + K) /
                          (12 * j_sq * j_sq);
        // Phase 6 lasts x + af / j, so a smaller x would make it negative.
        const double lo = -af / j;
        // The first bound keeps the trough -j * x within aMin, the second leaves room for phases 0
        // and 2.
        const double hi = std::min(-aMin / j, tf - (2 * aMax - a0) / j);
        RootSet roots;
        if (quartic_may_have_root_in(c3, c2, 0.0, c0, lo, hi)) {
            roots = solve_quartic_nonnegative(c3, c2, 0.0, c0);
            roots.sort();
        }
        for (double x : roots) {
            if (x < lo || x > hi) {
                continue;
            }
            // The slope M contains the factor x, so a root at zero must skip the Newton step.
            if (x > eps) {
                const double W = j * x * x + vd;
                const double N = -12 * j * (2 * aMax * j * ((x - tf) * j * x * x + pd - tf * vf) + aMax * aMax * W + j * W * W) +
                                 6 * af_sq * (aMax * aMax + 2 * j * W - 2 * aMax * j * tf) +
                                 6 * a0_sq * (af_sq - aMax * aMax - 2 * j * W) - 12 * a0 * aMax * (af_sq - 2 * j * W) -
                                 24 * af * aMax * j_sq * x * x - 3 * (a0_fourth + af_fourth) +
                                 4 * aMax * (2 * a0_cube + af_cube);
                const double M =
                    x * (3 * aMax * j * x + 2 * aMax * (ad - j * tf) + a0_sq - af_sq + aMax * aMax + 2 * j * W) / aMax;
                x += (N / (24 * aMax * j_sq)) / M;
            }
            // From the velocity balance: with a0 = af = 0, j = 4, aMax = 2, x = 0.5 and vd = 1, h1
            // is 4 and phase 1 lasts 0.5 s. The rise then adds 2 and the fall takes 1 back.
            const double h1 = (j * (j * x * x + vd) + (a0_sq - af_sq) / 2) / aMax;
            profile.t = {(aMax - a0) / j, (h1 - aMax) / j, aMax / j, tf - (h1 + ad + aMax) / j - 2 * x, x, 0,
                         x + af / j};
            if (profile.check<JP::UpDownDownUp, LC::Acc0Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }

    {
        // Second pattern: phase 4 rises to a second peak j * x, from which phase 6 falls to af.
        const double c3 = -2 * aMax / j;
        const double c2 =
            -(2 * j * (vd - aMax * tf) - 2 * (a0 + af) * aMax + a0_sq + af_sq + aMax * aMax) / j_sq;
        const double c0 = (6 * af_sq * (aMax * aMax + 2 * j * vd - 2 * aMax * j * tf) -
                           12 * a0 * aMax * (af_sq + 2 * j * vd) + 6 * a0_sq * (aMax * aMax + af_sq + 2 * j * vd) +
                           3 * (a0_fourth + af_fourth) - 4 * aMax * (2 * a0_cube + af_cube) - K) /
                          (12 * j_sq * j_sq);
        // The second peak cannot lie below af, or phase 6, x - af / j, would be negative. With af
        // = 1 and j = 4, x is at least 0.25.
        const double lo = af / j;
        const double hi = std::min(aMax / j, tf - aMax / j);
        RootSet roots;
        if (quartic_may_have_root_in(c3, c2, 0.0, c0, lo, hi)) {
            roots = solve_quartic_nonnegative(c3, c2, 0.0, c0);
            roots.sort();
        }
        for (double x : roots) {
            if (x < lo || x > hi) {
                continue;
            }
            {
                const double U = j * x * x - vd;
                const double A = -(12 * j * (-2 * aMax * j * (tf * vf + (x - tf) * j * x * x - pd) - aMax * aMax * U + j * U * U) +
                                   6 * af_sq * (aMax * aMax - 2 * j * (aMax * tf + U)) +
                                   6 * a0_sq * (aMax * aMax + af_sq - 2 * j * U) - 12 * a0 * aMax * (af_sq - 2 * j * U) +
                                   24 * af * aMax * j_sq * x * x + 3 * (a0_fourth + af_fourth) -
                                   4 * aMax * (2 * a0_cube + af_cube));
                const double B =
                    x * (3 * aMax * j * x - 2 * aMax * (a0 + af + j * tf) - 2 * j * U + a0_sq + af_sq + aMax * aMax);
                x -= (A / (24 * aMax * j_sq)) / (B / aMax);
            }
            // The second peak adds velocity too, so j * x * x is now subtracted from what phase 1
            // has to supply.
            const double h1 = (j * (vd - j * x * x) + (a0_sq + af_sq) / 2) / aMax;
            profile.t = {(aMax - a0) / j, (h1 - aMax) / j, aMax / j, tf - (h1 - a0 - af + aMax) / j - 2 * x, x, 0,
                         x - af / j};
            if (profile.check<JP::UpDownUpDown, LC::Acc0Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }
    return false;
}

bool PositionStep2::time_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax,
                             bool polish, bool lost_roots) {
    const double j = jMax;
    const double j_sq = j_max_sq;
    // No plateaus in this shape: x is the length of phase 0, and the interval keeps x and phase 2,
    // x + a0 / j, from being negative.
    const double lb = std::max(0.0, -a0 / j);
    // The peak stays within aMax, and phases 0 and 2 together, 2 * x + a0 / j, fit into tf.
    const double ub = std::min((aMax - a0) / j, (tf - a0 / j) / 2);

    // Between two states of rest the four ramps are equally long, and a cubic replaces the
    // quintic. The branch covers just the first pattern; the second one below is tried in both
    // cases.
    const bool at_rest = std::abs(v0) < eps && std::abs(a0) < eps && std::abs(vf) < eps && std::abs(af) < eps;
    if (at_rest) {
        // From (tf - 2 * x) * j * x * x = pd, divided by -2 * j. With tf = 4 and j = 1, x = 0.5
        // covers 0.75 and leaves a cruise of 2 s.
        RootSet roots = solve_cubic_nonnegative(1.0, -tf / 2, 0.0, pd / (2 * j));
        for (double x : roots) {
            // Four ramps of length x must fit into tf, or the cruise would be negative.
            if (x > tf / 4) {
                continue;
            }
            auto miss = [&](double y) { return pd - (tf - 2 * y) * j * y * y; };
            auto miss_slope = [&](double y) { return 2 * j * y * (tf - 3 * y); };
            // The derivative has the factor x and vanishes at zero.
            if (x > eps) {
                x -= ((tf - 2 * x) * j * x * x - pd) / (2 * j * x * (tf - 3 * x));
            }
            profile.t = {x, 0, x, tf - 4 * x, x, 0, x};
            if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            // The small roots come from the trigonometric form as differences
            // of numbers of the size of tf, so over a long duration one Newton
            // step leaves the cruise velocity, and with it the final position,
            // off by more than the check allows.
            if (polish && x > eps && polish_root(x, miss, miss_slope)) {
                profile.t = {x, 0, x, tf - 4 * x, x, 0, x};
                if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    } else {
        const double A = 3 * vd + j * tf_sq;
        const double B = af_sq - 2 * j * (j * tf_sq - 2 * af * tf + 3 * vd);
        const double E = af_cube - 3 * j * (af * vd + j * g1);
        const double F = a0 * (af - j * tf);
        const double G = 2 * af * j * (g1 - tf * vd) - 2 * j_sq * tf * g1 + 3 * j * vd_sq - af_sq * vd;
        const double H = 12 * j * G + af_fourth + 8 * af_cube * j * tf;
        const double K = 6 * a0_sq * B + 7 * a0_fourth - 10 * a0_sq * F - 4 * a0 * E;
        // Leading coefficient by which the polynomial is divided, so that its first entry can be
        // 1.
        const double D = j * (j * tf - ad);
        const std::array<double, 6> poly{
            1.0,
            (15 * a0_sq + af_sq - 2 * j * A - 16 * F + 4 * j * tf * af) / (4 * D),
            (6 * a0 * B + 6 * j * af * vd + 6 * j_sq * g1 + 29 * a0_cube - 2 * af_cube - 33 * a0 * F) / (6 * j * D),
            (30 * a0_sq * B - 16 * a0 * E + 61 * a0_fourth - 76 * a0_sq * F + H) / (24 * j_sq * D),
            a0 * (K + H) / (12 * j_sq * j * D),
            (3 * a0_sq * H + 9 * a0_fourth * B + 36 * af_sq * j_sq * vd_sq - 6 * af_fourth * j * vd -
             72 * j_sq * j * (2 * af * g1 * vd + j * g1 * g1 + vd_sq * vd) - 8 * a0_cube * E +
             48 * af_cube * j_sq * g1 - 12 * a0_fourth * F + 7 * a0_sixth + af_sixth) /
                (144 * j_sq * j_sq * D)};
        auto h_of = [&](double x) {
            // Length of phase 4 from the velocity balance. With a0 = af = 0, j = 4, x = 0.5 and vd
            // = 0.75 the rise adds 1, the fall removes 0.25, and h is 0.25. A negative radicand
            // means that x cannot meet the end velocity, and the NaN runs through everything
            // derived from h.
            return std::sqrt((a0_sq + af_sq) / (2 * j_sq) + (2 * a0 * x + j * x * x - vd) / j);
        };
        // Negative miss of the final position, and its derivative.
        auto miss = [&](double x) {
            const double h = h_of(x);
            return -pd - (12 * j_sq * ((x + h - tf) * j * x * x - v0 * tf - h * vd) +
                          12 * af * j * (j * x * x - vd) + 6 * j * h * (a0_sq + af_sq) +
                          6 * a0_sq * (j * (2 * x - tf) + af) + 24 * a0 * j * x * (j * (x + h - tf) + af) +
                          2 * a0_cube + 4 * af_cube) /
                             (12 * j_sq);
        };
        auto miss_slope = [&](double x) {
            const double h = h_of(x);
            // Has the opposite sign to the growth of miss, so Newton adds the quotient: with h = x
            // and no end accelerations, miss is (tf - 2 * x) * j * x * x - pd and this gives 2 * j
            // * x * (3 * x - tf).
            return ((2 * af + a0) / j + 3 * (x + h) - 2 * tf) * (j * x + a0);
        };
        auto set_times = [&](double x) {
            const double h = h_of(x);
            profile.t = {x, 0, x + a0 / j, tf - 2 * x - 2 * h - (a0 + af) / j, h, 0, h + af / j};
        };
        const auto roots = roots_in_interval(poly, lb, ub);
        // The polynomial contains no square root, so one of its roots may belong to the other sign
        // of h. The Newton step works on the miss itself, and the check sorts out what does not
        // fit.
        for (double x : roots) {
            x += miss(x) / miss_slope(x);
            // The negated form also drops a NaN, as left by an imaginary h or a slope of zero.
            if (!(x <= tf)) {
                continue;
            }
            set_times(x);
            if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            if (polish && polish_root(x, miss, miss_slope) && x <= tf) {
                set_times(x);
                if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
        // Over hundreds of seconds, or with the first ramp ending where the
        // velocity turns (x near lb), the wanted root is one of a pair so
        // close that rounding may turn it complex: Newton on the final
        // position starts from the polynomial's extrema instead.
        if (lost_roots) {
            // Between two close real roots lies an extremum, and it stays real when rounding makes
            // the pair complex.
            for (double x : extrema_in_interval(poly, lb, ub)) {
                if (polish_root(x, miss, miss_slope) && x <= tf) {
                    set_times(x);
                    if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                        return true;
                    }
                }
            }
            // Started on the overshoot boundary (just after a brake) and
            // stretched a little: the first ramp ends just after the
            // velocity turns at its limit, where the miss has no slope.
            double x;
            // Bisection needs no slope, so it also works next to lb, where the factor j * x + a0
            // vanishes. x has no value until the call succeeds.
            if (bisect_root(x, miss, lb, std::min(ub, tf))) {
                set_times(x);
                if (profile.check<JP::UpDownDownUp, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    }

    {
        // Second pattern, reached by motions from rest to rest as well: after the cruise the
        // acceleration rises to a second peak j * h and falls to af.
        const double W = j * tf + af;
        const double R = af_sq - 2 * j * (j * tf_sq + 2 * af * tf - 3 * vd);
        const double E = af_cube + 3 * af * j * vd - 3 * j_sq * g1;
        const double M = 12 * j * (2 * af * j * (g1 - tf * vd) + j * (2 * j * tf * g1 + 3 * vd_sq) + af_sq * vd) -
                         8 * af_cube * j * tf + af_fourth;
        const double j3 = j_sq * j;
        const double j4 = j_sq * j_sq;
        const std::array<double, 7> poly{
            1.0,
            (5 * a0 - W) / j,
            (39 * a0_sq - 16 * a0 * W - R) / (4 * j_sq),
            (2 * E - 6 * a0 * R + 55 * a0_cube - 33 * a0_sq * W) / (6 * j3),
            (16 * a0 * E - 30 * a0_sq * R - 76 * a0_cube * W + 101 * a0_fourth + M) / (24 * j4),
            a0 * (4 * a0 * E - 6 * a0_sq * R - 10 * a0_cube * W + 11 * a0_fourth + M) / (12 * j4 * j),
            (3 * a0_sq * M + 8 * a0_cube * E - 36 * af_sq * j_sq * vd_sq - 6 * af_fourth * j * vd +
             72 * j3 * (j * g1 * g1 - 2 * af * g1 * vd - vd_sq * vd) - 9 * a0_fourth * R - 48 * af_cube * j_sq * g1 -
             12 * a0_fifth * W + 11 * a0_sixth - af_sixth) /
                (144 * j4 * j_sq)};
        auto h_of = [&](double x) {
            // The second rise supplies the velocity that the first has not. With a0 = af = 0, j =
            // 4, x = 0.25 and vd = 1.25 the first adds 0.25, the second has to add 1, and h is
            // 0.5.
            return std::sqrt((af_sq - a0_sq) / (2 * j_sq) - ((2 * a0 + j * x) * x - vd) / j);
        };
        auto residual = [&](double x) {
            const double h = h_of(x);
            return (j * h - af) * h * h + (tf - x) * (2 * a0 + j * x) * x +
                   (3 * a0_sq * j * (tf - 2 * x) + af_cube - a0_cube) / (6 * j_sq) - pd + v0 * tf;
        };
        auto slope = [&](double x) {
            const double h = h_of(x);
            // The true derivative of residual this time, so Newton subtracts the quotient and
            // polish_root gets the negated residual.
            return (2 * (j * tf + af) - 3 * j * (h + x) - a0) * (j * x + a0) / j;
        };
        auto set_times = [&](double x) {
            const double h = h_of(x);
            profile.t = {x, 0, x + a0 / j, tf - 2 * x - 2 * h + ad / j, h, 0, h - af / j};
        };
        auto negative_residual = [&](double y) { return -residual(y); };
        const auto roots = roots_in_interval(poly, lb, ub);
        for (double x : roots) {
            x -= residual(x) / slope(x);
            // A second step is taken just when the first leaves more than 1e-9. A NaN compares
            // false and goes on to the check unchanged.
            if (std::abs(residual(x)) > 1e-9) {
                x -= residual(x) / slope(x);
            }
            set_times(x);
            if (profile.check<JP::UpDownUpDown, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            if (polish && polish_root(x, negative_residual, slope)) {
                set_times(x);
                if (profile.check<JP::UpDownUpDown, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
        if (lost_roots) {  // as for the first pattern
            for (double x : extrema_in_interval(poly, lb, ub)) {
                if (polish_root(x, negative_residual, slope)) {
                    set_times(x);
                    if (profile.check<JP::UpDownUpDown, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                        return true;
                    }
                }
            }
            // As for the first pattern: on the overshoot boundary after a
            // brake, the cruise just below the limit that the turn reaches
            // starts where the residual has no slope, and a duration only
            // slightly above the minimum (rounded up to the control period)
            // needs exactly that cruise. The last ramp exists (h real) only
            // within a distance of the turn at -a0/j, which bounds the search.
            const double reach = std::sqrt((a0_sq + af_sq) / 2 + j * vd) / std::abs(j) * (1 - 1e-12);
            const double hi = std::min({ub, tf, -a0 / j + reach});
            double x;
            // The tighter upper end may fall to lb or below it, which leaves no interval to
            // bisect.
            if (lb < hi && bisect_root(x, negative_residual, lb, hi)) {
                set_times(x);
                if (profile.check<JP::UpDownUpDown, LC::Vel>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
        return false;
    }
}

}  // namespace velkor::tervak
