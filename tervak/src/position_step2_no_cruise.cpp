// Fixed-duration cases of PositionStep2 without a cruise phase.
#include <algorithm>
#include <cmath>

#include "polish_root.hpp"
#include "velkor/tervak/position_step2.hpp"
#include "velkor/tervak/roots.hpp"

namespace velkor::tervak {

namespace {
// Machine epsilon of double, used here as an absolute threshold: boundary accelerations below it
// count as zero, and the velocity correction in time_acc1 needs a phase 5 of at least this length
// and a slope larger than this.
constexpr double eps = 2.220446049250313e-16;
using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;

// Closes the duration: the phase left out of the arguments receives what the other six leave of
// tf, so the seven times add up to tf by construction. With tf = 4 and six phases adding up to 3
// it returns 1. If the six exceed tf the result is negative; it is not clamped, and the verdict is
// left to the profile check.
double remainder_of(double tf, double t0, double t1, double t2, double t3, double t4, double t5) {
    return tf - (t0 + t1 + t2 + t3 + t4 + t5);
}
}  // namespace

bool PositionStep2::time_acc0_acc1(Profile& profile, double vMax, double vMin, double aMax, double aMin,
                                   double jMax) {
    const double Q = aMax * (aMin * tf_sq + 2 * pd - 2 * tf * vf) + 2 * aMin * g1 + vd_sq;
    double jf;
    if (std::abs(a0) >= eps || std::abs(af) >= eps) {
        // D, W and Q are the terms of a quadratic equation for jf, whose root is taken below. If
        // the value under the square root is negative, jf becomes NaN and the comparison with jMax
        // at the end turns the candidate down.
        const double D = (aMax - aMin) * (aMax * (aMin * tf - vd) - aMin * vd) - 2 * a0 * aMax * (aMin * tf - vd) +
                         a0_sq * (v0 + aMin * tf - vf) + 2 * af * aMin * (aMax * tf - vd) -
                         af_sq * (aMax * tf - vd);
        const double W = a0_sq * (3 * af - 4 * (2 * aMax + aMin)) +
                         6 * af * (aMax * aMax - 2 * aMax * aMin - aMin * aMin) +
                         a0 * (6 * (aMax * aMax + 2 * aMax * aMin - aMin * aMin) - 3 * af_sq + 8 * af * (aMin - aMax)) +
                         4 * af_sq * (2 * aMin + aMax) + 12 * aMax * aMin * (aMin - aMax) + 3 * a0_cube - 3 * af_cube;
        jf = (std::sqrt(144 * D * D + 48 * ad * Q * W) / 4 + 3 * vd * (aMax * aMax - aMin * aMin) +
              6 * vd * (af * aMin - a0 * aMax) + 3 * vd * (a0_sq - af_sq) + 3 * aMax * aMin * (aMin - aMax) * tf -
              6 * ad * aMax * aMin * tf + 3 * af_sq * aMax * tf - 3 * a0_sq * aMin * tf) /
             (-6 * Q);
        // The ramps follow from the levels they join: a0 to aMax, aMax to 0, 0 to aMin, and aMin
        // to af, each difference divided by jf.
        const double t0 = (aMax - a0) / jf;
        // Length of the aMax plateau, from the velocity condition after the aMin plateau has been
        // replaced by the rest of tf. That is why t5 is computed last, as the remainder.
        const double t1 = (2 * ad * aMin + a0_sq - af_sq - 2 * (jf * aMin * tf + (aMax - aMin) * (aMax - aMin) - vd * jf)) /
                          (2 * jf * (aMax - aMin));
        const double t2 = aMax / jf;
        const double t4 = -aMin / jf;
        const double t6 = (af - aMin) / jf;
        profile.t = {t0, t1, t2, 0, t4, remainder_of(tf, t0, t1, t2, 0, t4, t6), t6};
    } else {
        // With both boundary accelerations zero, the square root of the general formula reduces to
        // 3|D|, and for negative D the whole expression becomes D / Q, used here directly.
        jf = (aMax - aMin) * (aMax * (aMin * tf - vd) - aMin * vd) / Q;
        const double t0 = aMax / jf;
        // The velocity condition solved for the aMax plateau. From rest to rest in tf = 4 with
        // limits 2 and -2, a jf of 4 gives t1 = 8/4 - 4/4 = 1; the four ramps last 0.5 each, and
        // the remainder for t5 is 1.
        const double t1 = (vd - aMin * tf) / (aMax - aMin) - (aMax - aMin) / jf;
        const double t2 = aMax / jf;
        const double t4 = -aMin / jf;
        const double t6 = -aMin / jf;
        profile.t = {t0, t1, t2, 0, t4, remainder_of(tf, t0, t1, t2, 0, t4, t6), t6};
    }
    // The 1e-12 lets through a jf that equals jMax apart from rounding. An infinite or NaN jf, as
    // a division by a zero Q produces, fails this comparison, so check is not called with it. The
    // profile is checked with jf and not with jMax, because the times above were derived from jf.
    if (std::abs(jf) < std::abs(jMax) + 1e-12) {
        return profile.check<JP::UpDownDownUp, LC::Acc0Acc1>(jf, vMax, vMin, aMax, aMin);
    }
    return false;
}

// Tries four shapes in the order A to D and keeps the first one that check accepts. A and B hold a
// level in phase 5 that results from the equations, while C and D put the plateau at aMin and
// aMax. The jerk stays at jMax throughout, so the phase times are the only unknowns.
bool PositionStep2::time_acc1(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    // The formulas use j and j_sq together as a value and its square. The jMax passed in therefore
    // has to have the magnitude from which j_max_sq was formed; its sign may differ.
    const double j_sq = j_max_sq;

    // A: the acceleration reached after phase 2 is held in phase 5.
    {
        const double S = -12 * j_sq * (j * tf * g2 - vd_sq) -
                         4 * a0 * (6 * j_sq * (vf * tf - pd) - 3 * af_sq * j * tf + af_cube) + 24 * af * j_sq * g1 +
                         6 * a0_sq * (af - j * tf) * (af - j * tf) - 4 * a0_cube * (af - j * tf) +
                         6 * af_sq * j_sq * tf_sq - 4 * af_cube * j * tf + a0_fourth + af_fourth;
        const double R = std::sqrt(S * j_sq / 3) / j;
        // Length h of the plateau. It comes before the other times because t2 below depends on it.
        const double h = std::sqrt((2 * R - 2 * ad * j * tf + ad_sq) / j_sq + tf_sq);
        const double t0 = -(2 * a0 * (j * tf - af) + a0_sq + af_sq - 2 * j * vd + R) / (2 * j * (j * tf - ad));
        // Follows from two sums: t0 + t2 + h + t6 = tf, and t0 - t2 + t6 = ad / j for the change
        // in acceleration. Subtracting them leaves 2 t2 = tf - h - ad / j.
        const double t2 = (tf - h) / 2 - ad / (2 * j);
        profile.t = {t0, 0, t2, 0, 0, h, remainder_of(tf, t0, 0, t2, 0, 0, h)};
        if (profile.check<JP::UpDownDownUp, LC::Acc1>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // B
    {
        const double S = 12 * j_sq * (j * tf * g2 + vd_sq) -
                         4 * a0 * (6 * j_sq * (vf * tf - pd) + 3 * af_sq * j * tf + a0_sq * af + af_cube) +
                         24 * af * j_sq * g1 + 6 * a0_sq * (j * tf + af) * (j * tf + af) + 6 * af_sq * j_sq * tf_sq +
                         4 * (af_cube - a0_cube) * j * tf + a0_fourth + af_fourth;
        const double R = std::sqrt(S * j_sq / 3) / j;
        const double h = std::sqrt((2 * R + 2 * ad * j * tf + ad_sq) / j_sq + tf_sq);
        const double t2 = -(2 * j * (vd - a0 * tf) + ad_sq + R) / (2 * j * (j * tf + ad));
        // Same reasoning as in A, but the last ramp goes down: t4 - t2 - t6 = ad / j, and added to
        // the duration this gives 2 t4 = tf - h + ad / j. The sign of the ad term is therefore
        // opposite to A.
        const double t4 = (tf - h) / 2 + ad / (2 * j);
        profile.t = {0, 0, t2, 0, t4, h, remainder_of(tf, 0, 0, t2, 0, t4, h)};
        if (profile.check<JP::UpDownUpDown, LC::Acc1>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
        // A long plateau (phase 5) at a tiny acceleration multiplies the
        // rounding of its acceleration into the final velocity; where the
        // profile touches a velocity limit that rounding alone rejects it.
        // One Newton correction of phase 4 on the final velocity: phase 6
        // follows to keep the final acceleration, phase 5 keeps the duration.
        auto const& t = profile.t;
        // Corrects only a near miss: times that are not negative, a real plateau, and a final
        // velocity within 1e-6 of vf. NaN fails these comparisons as well. Nothing in this method
        // writes profile.v or profile.a, so the block relies on the values present after the check
        // call above and must stay behind it.
        if (t[2] >= 0 && t[4] >= 0 && t[5] >= eps && t[6] >= 0 && std::abs(profile.v[7] - vf) < 1e-6) {
            // Derivative of the final velocity when phases 4 and 6 both grow by s and phase 5
            // shrinks by 2s. Since a[5] = a[4] + j t4, it equals j (t5 + t6 / 2) + (af - a[5]) /
            // 2, so a long plateau makes it large.
            const double slope = j * (t[4] / 2 + t[5] + t[6] / 2) + (profile.a[4] + af) / 2 - profile.a[5];
            // A slope near zero gives a step of 0, which skips the retry instead of dividing by
            // it. With a slope of 0.5 and a final velocity 1e-8 too high, the step is -2e-8 and
            // phase 5 grows by 4e-8.
            const double step = std::abs(slope) > eps ? -(profile.v[7] - vf) / slope : 0.0;
            if (step != 0.0) {
                const double t4c = t[4] + step;
                const double t6c = t[6] + step;
                // t refers to profile.t itself. The new list is built completely before the
                // assignment replaces the old times, so reading t[2] here still gives the old
                // value.
                profile.t = {0, 0, t[2], 0, t4c, remainder_of(tf, 0, 0, t[2], 0, t4c, t6c), t6c};
                if (profile.check<JP::UpDownUpDown, LC::Acc1>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    }

    // C: plateau at aMin.
    {
        const double U1 = 3 * af * aMin * (-2 * j * tf - aMin);
        const double U2 = 3 * af_sq * (-j * tf - aMin);
        const double U3 = 2 * tf * vf - 2 * pd - aMin * tf_sq;
        const double M = -3 * j_sq * U3 + 3 * aMin * aMin * (j * tf + a0) - 3 * a0_sq * aMin + a0_cube - af_cube + U1 - U2;
        const double L = 2 * (aMin * aMin - j * (vd - aMin * tf)) - 2 * (a0 + af) * aMin + a0_sq + af_sq;
        const double Z = -4 * a0 * (3 * j * (j * U3 - aMin * aMin * tf) + af_cube - U1 + U2) +
                         24 * af * aMin * j * vd + 12 * j * (j * vd_sq + 2 * aMin * j * g1 - aMin * aMin * vd) +
                         6 * af_sq * (aMin * aMin - 2 * j * vd) + 6 * a0_sq * aMin * aMin -
                         4 * aMin * (2 * af_cube + a0_cube) + 3 * af_fourth + a0_fourth;
        // The factor abs(j) / j is the sign of j. It selects the matching branch of the square
        // root when jMax is negative.
        const double t2 = (2 * M + (std::abs(j) / j) * std::sqrt(4 * M * M - 6 * L * Z)) / (6 * j * L);
        // The last factor of the divisor, a0 - aMin - j t2, is j times t4. The formula therefore
        // needs a second ramp down of nonzero length; without one the two holds are not separated
        // by this expression.
        const double t3 = -(2 * (aMin * aMin + aMin * j * tf - j * vd) - 2 * (a0 + af) * aMin + a0_sq + af_sq) /
                          (2 * j * (a0 - aMin - j * t2));
        // Phases 2 and 4 together lower the acceleration from a0 to aMin, so t4 is what t2 leaves
        // of that ramp.
        const double t4 = (a0 - aMin) / j - t2;
        const double t6 = (af - aMin) / j;
        profile.t = {0, 0, t2, t3, t4, remainder_of(tf, 0, 0, t2, t3, t4, t6), t6};
        if (profile.check<JP::UpDownDownUp, LC::Acc1>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // D: plateau at aMax after a dip, pattern up-down-up-down, phases 0 and 1
    // empty. With c the ramp time from a0 to aMax and e the one from aMax to af,
    // write R1 = tf - t2 and R2 = R1 - t3 (the time left after phase 2 and 3).
    // Velocity and position at tf give R1 + R2 = S and R1 R2 = P, so R1 and R2
    // are the roots of z^2 - S z + P with R1 >= R2 (t3 >= 0).
    {
        const double c = (aMax - a0) / j;
        const double e = (aMax - af) / j;
        const double m = c + tf;
        // A jerk switch of size j with time r left adds j r^2 / 2 to the final velocity and j r^3
        // / 6 to the final position. The plateau begins with S - m left, so Kv = R1^2 + R2^2 - (S
        // - m)^2, and Kp is the same with cubes. The unknown cubes cancel between the two, which
        // leaves the plain quotient for S.
        const double Kv = 2 * (vd - a0 * tf) / j + tf_sq + e * e;
        const double Kp = 6 * (pd - v0 * tf - a0 * tf_sq / 2) / j + tf_cube + e * e * e;
        const double S = (Kp - m * m * m) / (1.5 * (Kv - m * m));
        const double P = (2 * m * S - m * m - Kv) / 2;
        // Example: j = 1, a0 = v0 = 0, aMax = af = 1, tf = 5, vd = -1/2, pd = -35/6. Then c = 1, e
        // = 0, m = 6, Kv = 24, Kp = 90, S = -126 / -18 = 7 and P = 12. The square root is 1, so R1
        // = 4 and R2 = 3, and the times are t2 = 1, t3 = 1, t4 = 2, t5 = 1.
        const double root = std::sqrt(S * S - 4 * P);
        const double R1 = (S + root) / 2;
        const double R2 = (S - root) / 2;
        const double t2 = tf - R1;
        const double t3 = R1 - R2;
        // Phase 4 first has to undo the dip of phase 2 and then climb from a0 to aMax, hence t2 is
        // added to c.
        const double t4 = c + t2;
        profile.t = {0, 0, t2, t3, t4, remainder_of(tf, 0, 0, t2, t3, t4, e), e};
        return profile.check<JP::UpDownUpDown, LC::Acc1>(jMax, vMax, vMin, aMax, aMin);
    }
}

// Tries three shapes that start with a ramp to aMax and a plateau there, and returns the first
// that check accepts. They differ in how they leave the plateau: A dips and rises to af, B holds a
// lower level and rises to af, and C goes down in two steps with a hold between them.
bool PositionStep2::time_acc0(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    const double j_sq = j_max_sq;

    // A
    {
        // h comes from the duration, the velocities and the accelerations alone; pd does not
        // enter, so this shape fits only if the target position happens to match, which check
        // decides. With j = 1, a0 = af = 0, aMax = 1, tf = 5 and vd = 1, h = sqrt(5 - 1) = 2, and
        // the times are 1, 1, 2, 0, 1, 0, 0.
        const double h = std::sqrt((aMax * tf - vd) / j + ad_sq / (2 * j_sq) - ad * (aMax - a0) / j_sq);
        profile.t = {(aMax - a0) / j, tf - ad / j - 2 * h, h, 0, h + (af - aMax) / j, 0, 0};
        if (profile.check<JP::UpDownUpDown, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // B
    {
        const double L = 2 * j * (aMax * tf - vd) - 2 * ad * aMax + af_sq - a0_sq;
        const double M = 3 * af * (2 * aMax * j * tf + aMax * aMax - 2 * j * vd) -
                         3 * a0 * aMax * (2 * j * tf + aMax - 2 * af) - 3 * a0_sq * (af - j * tf) -
                         6 * af_sq * aMax + 2 * af_cube + a0_cube -
                         3 * j * (j * (2 * tf * v0 + aMax * tf_sq - 2 * pd) + aMax * (aMax * tf - 2 * vd));
        // s takes abs(j), and t3 below divides it by j_sq, so the sign of t3 is the sign of L
        // whatever the sign of j. An L of zero makes the divisions below infinite or NaN.
        const double s = std::abs(j) * std::sqrt(4 * M * M - 18 * L * L * L);
        const double t0 = (aMax - a0) / j;
        const double t1 = (3 * a0 * (af_sq - 2 * (j * vd + aMax * aMax)) + 6 * af * (aMax * aMax - j * vd) +
                           3 * a0_sq * (2 * aMax + j * tf - af) + 3 * af_sq * (j * tf - 2 * aMax) + af_cube - a0_cube -
                           6 * j * (aMax * (aMax * tf - 2 * vd) + j * g2)) /
                          (3 * j * L);
        // The term s / (3 j L) is j times t3, so this reads t2 = (tf - t1 - t3 - ad / j) / 2: the
        // part of the duration not spent on holds, split so that the ramps add up to ad.
        const double t2 = tf / 2 - (s / (3 * j * L) + ad) / (2 * j) - t1 / 2;
        const double t3 = s / (3 * j_sq * L);
        profile.t = {t0, t1, t2, t3, 0, 0, remainder_of(tf, t0, t1, t2, t3, 0, 0)};
        if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // C
    {
        const double M = 6 * j * vd * (af - aMax) - 6 * j_sq * g1 + 3 * a0_sq * (af - 2 * aMax + j * tf) +
                         3 * a0 * aMax * (3 * aMax - 2 * af) + 9 * aMax * aMax * (j * tf + af) -
                         6 * (a0 + af) * aMax * j * tf - 6 * aMax * (aMax * aMax + af_sq) + 2 * af_cube + a0_cube -
                         3 * aMax * j_sq * tf_sq;
        const double L = 2 * (j * (vd - aMax * tf) + aMax * aMax - (a0 + af) * aMax) + a0_sq + af_sq;
        const double s = (std::abs(j) / j) * std::sqrt(4 * M * M - 18 * L * L * L);
        // r1 and r2 are the lengths of phases 2 and 3. They share the square root term s, which
        // carries the sign of j.
        const double r1 = -(2 * M + s) / (6 * j * L);
        const double r2 = (2 * M - s) / (6 * j * L);
        const double t0 = (aMax - a0) / j;
        // Phases 2 and 4 together lead from aMax to af and last t0 - ad / j. Taking that, t0 and
        // r2 from tf leaves the plateau, and the remainder for phase 4 is then (aMax - af) / j -
        // r1.
        const double t1 = tf + ad / j - 2 * t0 - r2;
        profile.t = {t0, t1, r1, r2, remainder_of(tf, t0, t1, r1, r2, 0, 0), 0, 0};
        return profile.check<JP::UpDownDownUp, LC::Acc0>(jMax, vMax, vMin, aMax, aMin);
    }
}

// Tries ten shapes without a plateau prescribed at an acceleration limit and returns at the first
// one check accepts, so their order decides which profile is used when several fit. Shapes with a
// free level lead to a polynomial whose roots are filtered, refined and checked one by one. polish
// enables the additional and costlier Newton searches in shapes 6 and 7; the single Newton steps
// in shapes 2, 4 and 6 run regardless.
bool PositionStep2::time_none(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax,
                              bool polish) {
    const double j = jMax;
    const double j_sq = j_max_sq;
    const double abs_j = std::abs(j);

    // 1: rest start, zero target acceleration; reduced jerk.
    if (std::abs(v0) < eps && std::abs(a0) < eps && std::abs(af) < eps) {
        // A quarter up, a half down and a quarter up leaves the velocity unchanged for any jerk,
        // so only the jerk is left to fit the distance. With vf = 0, pd = 1 and tf = 2, jf = 4 (4
        // + 4) / 8 = 4 and the acceleration peaks at 2.
        const double jf = 4 * (4 * pd - 2 * tf * vf + std::sqrt(tf_sq * vf_sq + (4 * pd - tf * vf) * (4 * pd - tf * vf))) /
                          tf_cube;
        profile.t = {tf / 4, 0, tf / 2, 0, 0, 0, tf / 4};
        if (std::abs(jf) < abs_j + 1e-12 && profile.check<JP::UpDownDownUp, LC::None>(jf, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // 2: zero boundary accelerations.
    if (std::abs(a0) < eps && std::abs(af) < eps) {
        // The unknown x is the length of the first ramp. The remaining times follow from it:
        // phases 2 and 4 together last x as well, because the acceleration returns to zero, and
        // phase 3 gets tf - 2x.
        RootSet roots = solve_quartic_nonnegative(-2 * tf, 2 * vd / j + tf_sq, 4 * (pd - vf * tf) / j,
                                                  (j * tf * g2 + vd_sq) / j_sq);
        roots.sort();
        for (double x : roots) {
            // Beyond tf / 2 the hold in phase 3 would be negative, and beyond (aMax - a0) / j the
            // first ramp would exceed aMax.
            if (x > tf / 2 || x > (aMax - a0) / j) {
                continue;
            }
            // One Newton step on the position equation removes rounding left in the quartic's
            // root. h1 is phase 2 as a function of x, h2 its derivative, N the position reached
            // minus the target and M the derivative of N. x is a copy, so the root set stays
            // unchanged.
            const double D = 2 * x - tf;
            const double h1 = (j * x * (x - tf) + vd) / (j * D);
            const double h2 = (2 * j * x * (x - tf) + j * tf_sq - 2 * vd) / (j * D * D);
            const double N = ((2 * h1 * x - x * x - (h1 - x) * tf) * tf * j + (tf - 2 * x) * j * h1 * h1 + 2 * tf * v0 -
                              2 * pd) /
                             2;
            const double M = h1 * j * (tf - D * h2 - h1) + (h2 - 1) * tf * j * D / 2;
            x -= N / M;
            // Recomputed because x has just moved; h1 belongs to the old x. With j = 1, tf = 4, vd
            // = 2 and x = 1, t2 = (-3 + 2) / -2 = 0.5, which makes the times 1, 0, 0.5, 2, 0.5, 0,
            // 0.
            const double t2 = (j * x * (x - tf) + vd) / (j * (2 * x - tf));
            profile.t = {x, 0, t2, tf - 2 * x, x - t2, 0, 0};
            if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }

    // 3: up-down-up-down with phases 0, 2, 4, 6 in closed form.
    {
        const double W = j * tf + af;
        const double P = 8 * pd + j * tf_cube - 8 * tf * vf;
        const double V = 3 * a0 * W * W - 3 * a0_sq * W + 9 * af * j_sq * tf_sq - 3 * af_sq * j * tf + a0_cube - af_cube;
        const double A = af_sq + a0_sq - 2 * a0 * W - 2 * af * j * tf;
        const double Dv = j * (4 * v0 - 4 * vf + j * tf_sq);
        const double Den = 12 * j * (2 * a0 * W + 2 * af * j * tf - a0_sq - af_sq + Dv);
        const double B = -4 * a0 * (-3 * j_sq * P - 9 * af * j_sq * tf_sq + 3 * af_sq * j * tf + af_cube) +
                         48 * j_sq * j * tf * g2 + 48 * j_sq * vd_sq - 12 * af * j_sq * (8 * pd + j * tf_cube - 8 * tf * v0) +
                         6 * a0_sq * W * W - 4 * a0_cube * W - 3 * j_sq * j_sq * tf_fourth + 6 * af_sq * j_sq * tf_sq +
                         4 * af_cube * j * tf + a0_fourth + af_fourth;
        // Dividing by the signed j gives R the sign of j. R cancels in t0 + t4 and in t2 + t6, the
        // total times of rising and falling acceleration, which tf and ad alone fix at (tf + ad /
        // j) / 2 and (tf - ad / j) / 2. R only shifts time within each pair.
        const double R = std::sqrt((2 * (3 * j_sq * P + V) * (3 * j_sq * P + V) - 3 * (A - Dv) * B) * 2 * j_sq) / j;
        const double E = 24 * ad * j * vd - 24 * j_sq * tf * (v0 + vf) + 12 * (a0_sq - af_sq) * j * tf + 48 * j_sq * pd +
                         12 * a0_sq * af + 4 * af_cube - 4 * a0_cube - 12 * a0 * af_sq;
        const double F = 6 * a0 * af_sq - 6 * a0_sq * af + 2 * a0_cube - 2 * af_cube;
        const double t0 = (6 * j_sq * tf_sq * (3 * af + a0 + j * tf) + 12 * a0 * af * j * tf -
                           6 * (a0_sq + af_sq) * j * tf + F - 48 * j_sq * (vf * tf - pd) - R) /
                          Den;
        const double t2 = (E + R) / Den;
        const double t4 = (R - E) / Den;
        const double t6 = (6 * j_sq * tf_sq * (j * tf + 3 * a0 + af) + 12 * a0 * af * j * tf -
                           6 * (a0_sq + af_sq) * j * tf + 48 * j_sq * (v0 * tf - pd) - F - R) /
                          Den;
        // All four ramps have formulas of their own, so here the duration is met by the algebra
        // and not by a remainder. Changing one of the formulas breaks the sum.
        profile.t = {t0, 0, t2, 0, t4, 0, t6};
        if (profile.check<JP::UpDownUpDown, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // 4: up-down-down-up [x, 0, t2, t3, t4, 0, 0].
    {
        const double W = j * tf + af;
        const double d1 = (af * tf + vd) * j - 2 * a0 * W + a0_sq + af_sq;
        const double d2 = 3 * a0 * W * (W - a0) - 6 * j_sq * (vf * tf - pd) - 3 * af_sq * j * tf + a0_cube - af_cube;
        const double c3 = -2 * (j * tf + ad) / j;
        const double c2 = 2 * d1 / j_sq + tf_sq;
        const double c1 = 2 * d2 / (3 * j_sq * j);
        const double c0 = (12 * j_sq * (j * tf * g2 + vd_sq) + 6 * j_sq * af_sq * tf_sq -
                           4 * a0 * (6 * j_sq * (vf * tf - pd) + 3 * af_sq * j * tf + af_cube) + 24 * j_sq * af * g1 +
                           6 * a0_sq * W * W - 4 * a0_cube * W + 4 * af_cube * j * tf + a0_fourth + af_fourth) /
                          (12 * j_sq * j_sq);
        RootSet roots = solve_quartic_nonnegative(c3, c2, c1, c0);
        roots.sort();
        // Phases 2 and 4 together last x - ad / j, so x must be at least lo. The upper limit keeps
        // the peak at or below aMax and phase 3, tf + ad / j - 2x, at or above zero. For j = 1, a0
        // = 0, af = 1, aMax = 2 and tf = 4 the range is 1 to min(2, 2.5) = 2.
        const double lo = ad / j;
        const double hi = std::min((aMax - a0) / j, (tf + ad / j) / 2);
        for (double x : roots) {
            if (x < lo || x > hi) {
                continue;
            }
            {
                // The Newton step of shape 2 extended to nonzero boundary accelerations: h1 is
                // phase 2 as a function of x and k its derivative. N is the target minus the
                // position reached, the opposite sign to shape 2, which is why the step is added.
                // The moved x is not compared with lo and hi again.
                const double Dx = j * (2 * x - tf) - ad;
                const double h1 = (2 * j * (j * x * (x - tf) + vd) + 2 * a0 * j * (x - tf) - 2 * af * j * x + ad_sq) /
                                  (2 * j * Dx);
                const double e = h1 - x;
                const double k = (-2 * j * vd + (a0 + af) * j * tf + 2 * j_sq * ((x - tf) * x + tf_sq) - ad_sq - ad * Dx) /
                                 (Dx * Dx);
                const double N = (3 * j_sq *
                                      ((2 * h1 * x - x * x - e * tf) * tf * j + (tf - 2 * x) * j * h1 * h1 + 2 * tf * v0 +
                                       a0 * tf_sq - 2 * pd) -
                                  3 * a0 * af * ad + 3 * ad * j_sq * e * e + 3 * ad_sq * j * e + af_cube - a0_cube) /
                                 (-6 * j_sq);
                const double M = ((tf - h1) * j - ad - Dx * k) * h1 + (k - 1) * (j * tf - ad) * Dx / (2 * j);
                x += N / M;
            }
            const double t2 = (2 * j * (j * x * (x - tf) - a0 * tf - ad * x + vd) + ad_sq) /
                              (2 * j * (j * (2 * x - tf) - ad));
            const double t3 = tf + ad / j - 2 * x;
            profile.t = {x, 0, t2, t3, remainder_of(tf, x, 0, t2, t3, 0, 0), 0, 0};
            if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }

    // 5: up-down-down-up [0, 0, 0, t3, t4, h, t6] in closed form.
    {
        const double L = 2 * j * (a0 * tf - vd) + ad_sq;
        const double M = 6 * ad * j * vd + 3 * a0 * (j_sq * tf_sq + 2 * af_sq - 2 * j * af * tf) + 6 * j_sq * g1 +
                         2 * (a0_cube - af_cube) - 6 * a0_sq * (af - j * tf);
        const double h = (abs_j / j) * std::sqrt(4 * M * M - 18 * L * L * L) / (3 * j * L);
        const double t3 = (-6 * j_sq * g2 - 3 * ad * (a0 * af + 2 * j * vd) + 3 * (af_sq - a0_sq) * j * tf + af_cube -
                           a0_cube) /
                          (3 * j * L);
        // Phases 4 and 6 share what t3 and h leave of tf, and differ by ad / j. With tf = 6, t3 =
        // h = 1 and ad / j = 1 they last 1.5 and 2.5.
        profile.t = {0, 0, 0, t3, (tf - t3 - h) / 2 - ad / (2 * j), h, (tf - t3 - h + ad / j) / 2};
        if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // 6: up-down-down-up [0, 0, x, t3, h/2, 0, t6].
    {
        // x is the first ramp down, followed by a hold, a second ramp of h / 2 and a rise to af.
        // Delta, the leading coefficient before normalisation, divides the others, so a Delta of
        // zero leaves no usable quartic.
        const double Delta = ad_sq + 2 * j * (a0 + af) * tf - j * (4 * vd + j * tf_sq);
        const double S = 3 * tf * vf - 2 * pd - tf * v0;
        const double P = j * tf_sq * g1 - S * vd;
        const double T = 2 * j * (2 * j * tf_sq - vd) + 5 * af_sq - 8 * af * j * tf;
        const double X = -6 * j_sq * (8 * j * tf * (tf * vf - pd) + j_sq * tf_fourth - 2 * vd_sq) +
                         24 * af * j_sq * (2 * tf * vf - 2 * pd + j * tf_cube) - 12 * af_sq * j * (j * tf_sq + vd) +
                         5 * af_fourth - 8 * af_cube * j * tf;
        const double R = j * tf * (3 * tf * v0 - 2 * pd - tf * vf) - vd_sq - af * g2;
        const double F = af - j * tf;
        const double U = 6 * j_sq * S - 6 * af * j * vd + 5 * af_cube - 9 * af_sq * j * tf;
        const double j3 = j_sq * j;
        const double c3 = -(-6 * j_sq * (6 * tf * vf - 2 * tf * v0 - 4 * pd + j * tf_cube) +
                            6 * af * j * (3 * j * tf_sq + 2 * vd) +
                            6 * a0 * (j * (j * tf_sq - 2 * vd) - 2 * af * j * tf + 2 * af_sq) + 4 * (a0_cube - af_cube) -
                            12 * a0_sq * F) /
                          (3 * j * Delta);
        const double c2 = -(2 * a0 *
                                (j_sq * (10 * tf * vf - 4 * tf * v0 - 6 * pd + j * tf_cube) -
                                 af * j * (3 * j * tf_sq + 4 * vd) + 2 * af_cube - 2 * af_sq * j * tf) +
                            j_sq * (4 * j * tf * (tf * v0 + 2 * tf * vf - 3 * pd) - 8 * vd_sq + j_sq * tf_fourth) -
                            4 * af * j_sq * (2 * tf * v0 - 3 * pd + j * tf_cube + tf * vf) +
                            2 * af_sq * j * (2 * vd + j * tf_sq) +
                            a0_sq * (8 * af * j * tf - 6 * af_sq - 4 * j * (j * tf_sq - vd)) + 4 * a0_cube * F -
                            a0_fourth - af_fourth) /
                          (j_sq * Delta);
        const double c1 = (a0 * X - 2 * a0_sq * U + 12 * af * j_sq * R + 4 * af_cube * j * (j * tf_sq + vd) +
                           2 * a0_cube * T - 5 * a0_fourth * F + a0_fifth - af_fifth + af_fourth * j * tf - 12 * j3 * P) /
                          (-3 * j3 * Delta);
        const double c0 = (6 * a0 * (12 * j_sq * (j * P - af * R) - 4 * af_cube * j * (j * tf_sq + vd) + af_fifth -
                                     af_fourth * j * tf) -
                           3 * a0_sq * X + 4 * a0_cube * U + 6 * af_fourth * j * vd - 36 * af_sq * j_sq * vd_sq -
                           3 * a0_fourth * T + 72 * j3 * (2 * af * g1 * vd + j * g1 * g1 + vd_sq * vd) -
                           48 * af_cube * j_sq * g1 + 6 * a0_fifth * F - a0_sixth - af_sixth) /
                          (-18 * j_sq * j_sq * Delta);
        // Position reached beyond the target (N) and its derivative (M).
        auto overshoot = [&](double y) {
            // q equals (j h / 2)^2 with the h computed in set_times, so r / abs_j is the length of
            // phase 4. The two expressions have to stay in step: otherwise Newton would converge
            // on a position that the written times do not reach. A negative q gives NaN.
            const double q = j * (af * y + (j * y - a0) * (y - tf) - vd) + ad_sq / 2;
            const double r = std::sqrt(q);
            return (-j * y - ad) * q / j_sq +
                   (3 * j_sq * (2 * tf * v0 + (y - tf) * j * y * tf - 2 * pd) -
                    3 * a0 * ((y * y - tf_sq) * j_sq + 2 * af * j * y + af_sq) + 3 * a0_sq * (j * y + af) +
                    3 * af * j * y * (j * y + af) + af_cube - a0_cube) /
                       (6 * j_sq) -
                   r * r * r / (abs_j * j);
        };
        auto overshoot_slope = [&](double y) {
            const double r = std::sqrt(j * (af * y + (j * y - a0) * (y - tf) - vd) + ad_sq / 2);
            return (2 * (-j * tf - ad) * (j * (tf - 2 * y) - ad) + 6 * j * (j * (tf - 2 * y) - ad) * r / abs_j -
                    2 * (2 * j * (j * y * (3 * y - 2 * tf) - vd) + 4 * a0 * j * (tf - 2 * y) + 3 * ad_sq +
                         2 * af * j * (4 * y - tf))) /
                   (4 * j);
        };
        // polish_root gets the target minus the position reached, paired with the slope of the
        // position itself and not of miss. Shape 7 keeps the same convention.
        auto miss = [&](double y) { return -overshoot(y); };
        auto set_times = [&](double y) {
            // h follows from the velocity condition for a given y. With j = 1, a0 = af = 0, tf =
            // 6, vd = -7.25 and y = 1, h = sqrt(4 (-5 + 7.25)) = 3, so t3 = 6 - 2 - 3 = 1, phase 4
            // lasts 1.5 and phase 6 the remaining 2.5.
            const double h = std::sqrt(2 * ad_sq + 4 * j * (j * y * (y - tf) + ad * y + a0 * tf - vd)) / abs_j;
            const double t3 = tf - 2 * y - ad / j - h;
            profile.t = {0, 0, y, t3, h / 2, 0, remainder_of(tf, 0, 0, y, t3, h / 2, 0)};
        };
        RootSet roots = solve_quartic_nonnegative(c3, c2, c1, c0);
        roots.sort();
        for (double x : roots) {
            // A longer first ramp would take the held level a0 - j x below aMin.
            if (x > (a0 - aMin) / j) {
                continue;
            }
            x -= overshoot(x) / overshoot_slope(x);
            set_times(x);
            if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
            // x sets the level held through the long phase 3 (both boundary
            // accelerations near a limit, a duration just above the
            // minimum): the final position is then so sensitive to x that
            // the quartic's root and one Newton step miss the target.
            if (polish && polish_root(x, miss, overshoot_slope)) {
                set_times(x);
                if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
        // In the same situation the wanted root is a near double root of the
        // quartic, and rounding of its coefficients may turn the pair
        // complex, so that no root is returned at all. The pair lies at a
        // root of the quartic's derivative: Newton on the final position
        // starts from there.
        if (polish) {
            for (double x : solve_cubic_nonnegative(4.0, 3 * c3, 2 * c2, c1)) {
                if (x > (a0 - aMin) / j) {
                    continue;
                }
                if (polish_root(x, miss, overshoot_slope)) {
                    set_times(x);
                    if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                        return true;
                    }
                }
            }
        }
    }

    // 7: up-down-up-down [x, t1, h, 0, t4, 0, 0].
    {
        // Phase 1 holds the level a0 + j x. This is the first shape of time_acc0 with that level
        // free instead of fixed at aMax, so the position can be met too, at the price of a quartic
        // for x.
        const double S = 3 * tf * vf - 2 * pd - tf * v0;
        const double P = j * tf_sq * g1 - S * vd;
        const double T = 5 * af_sq + 2 * j * (2 * j * tf_sq - 4 * af * tf - vd);
        const double R = j * tf * (3 * tf * v0 - 2 * pd - tf * vf) - vd_sq;
        const double K = 8 * j * tf * (tf * vf - pd) + j_sq * tf_fourth - 2 * vd_sq;
        const double L = j * tf_sq + vd;
        const double Y = 2 * tf * vf - 2 * pd + j * tf_cube;
        const double F = af - j * tf;
        const double U = 6 * j_sq * S - 6 * af * j * vd + 5 * af_cube - 9 * af_sq * j * tf;
        const double Delta = 3 * j_sq * (j * tf - ad) * (j * tf - ad);
        const double j3 = j_sq * j;
        const double c3 = (4 * af * tf - 4 * vd - 2 * j * tf_sq) / (j * tf - ad);
        const double c2 = (3 * j_sq * (4 * vd_sq + j_sq * tf_fourth - 4 * j * tf * (tf * v0 + pd - 2 * tf * vf)) +
                           2 * a0 * (9 * af * j_sq * tf_sq + 4 * af_cube - 12 * af_sq * j * tf -
                                     3 * j_sq * (2 * pd + j * tf_cube - 2 * tf * vf)) -
                           12 * af * j_sq * (3 * tf * vf - 2 * tf * v0 + j * tf_cube - pd) - 12 * a0_sq * F * F +
                           8 * a0_cube * F + 6 * af_sq * j_sq * tf_sq + 8 * af_cube * j * tf - 2 * af_fourth -
                           2 * a0_fourth) /
                          Delta;
        const double c1 = (a0 * (6 * j_sq * K - 24 * af * j_sq * Y + 12 * af_sq * j * L + 8 * af_cube * j * tf -
                                 5 * af_fourth) +
                           12 * j3 * P + 2 * a0_sq * U - 12 * af * j_sq * R + 12 * af_sq * j_sq * g2 - 2 * a0_cube * T +
                           5 * a0_fourth * F + af_fifth - a0_fifth - af_fourth * j * tf - 4 * af_cube * j * L) /
                          (j * Delta);
        const double c0 = -(-6 * a0 * (12 * j_sq * (j * P + af_sq * g2 - af * R) - af_fourth * j * tf + af_fifth -
                                       4 * af_cube * j * L) +
                            3 * a0_sq * (-6 * j_sq * K + 24 * af * j_sq * Y - 12 * af_sq * j * L + 5 * af_fourth -
                                         8 * af_cube * j * tf) -
                            4 * a0_cube * U + 36 * af_sq * j_sq * vd_sq - 6 * af_fourth * j * vd + 3 * a0_fourth * T -
                            72 * j3 * (2 * af * g1 * vd + j * g1 * g1 + vd_sq * vd) + 48 * af_cube * j_sq * g1 -
                            6 * a0_fifth * F + a0_sixth + af_sixth) /
                          (6 * j_sq * Delta);
        auto set_times = [&](double y) {
            // For y = (aMax - a0) / j this is the same h as in time_acc0. Phase 1 and phase 4 are
            // written so that the sum is tf and the change in acceleration is ad for whatever h
            // results; only the position remains to be matched by y.
            const double h = std::sqrt((j * y * tf + a0 * (y + tf) - af * y - vd) / j + ad_sq / (2 * j_sq));
            profile.t = {y, tf - ad / j - 2 * h, h, 0, ad / j + h - y, 0, 0};
        };
        RootSet roots = solve_quartic_nonnegative(c3, c2, c1, c0);
        roots.sort();
        for (double x : roots) {
            if (x > tf || x > (aMax - a0) / j) {
                continue;
            }
            set_times(x);
            if (profile.check<JP::UpDownUpDown, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
        // Both boundary accelerations near a limit and a duration just above
        // the minimum: phase 1 holds a level near that limit for almost the
        // whole duration, x sets the level, and the root must be exact to a
        // picosecond; it may also be a near double root that rounding turned
        // complex. Newton on the integrated final position, from the roots
        // and from the roots of the quartic's derivative.
        if (polish) {
            // Writes the trial times into profile.t and integrates them phase by phase, so Newton
            // works on the times that are checked and not on the rounded quartic. p starts at 0
            // and is therefore a displacement, comparable with pd.
            auto miss = [&](double y) {
                set_times(y);
                double a = a0;
                double v = v0;
                double p = 0.0;
                // Has to match the UpDownUpDown pattern given to check below.
                const double jerks[7] = {j, 0, -j, 0, j, 0, -j};
                for (int k = 0; k < 7; ++k) {
                    const double tau = profile.t[k];
                    // Position before velocity before acceleration: each line needs the values
                    // from the start of the phase, which the next lines overwrite.
                    p = ((jerks[k] * tau / 6 + a * 0.5) * tau + v) * tau + p;
                    v = (jerks[k] * tau * 0.5 + a) * tau + v;
                    a = jerks[k] * tau + a;
                }
                return pd - p;
            };
            auto miss_slope = [&](double y) {
                // Step relative to y with a floor, so it stays positive at y = 0: 1e-10 there, and
                // 2e-7 at y = 2. The difference is taken as miss(y) - miss(y + dy), which yields
                // the slope of the position.
                const double dy = 1e-7 * std::max(1e-3, std::abs(y));
                return (miss(y) - miss(y + dy)) / dy;
            };
            RootSet starts = roots;
            // The derivative's roots survive when a double root is lost: x^2 - 2x + 1 + 1e-12 has
            // no real root, but its derivative is still zero at 1.
            for (double x : solve_cubic_nonnegative(4.0, 3 * c3, 2 * c2, c1)) {
                starts.insert(x);
            }
            for (double x : starts) {
                // The range tests come first, so Newton is not started from a level above aMax or
                // a ramp longer than tf.
                if (x > tf || x > (aMax - a0) / j || !polish_root(x, miss, miss_slope)) {
                    continue;
                }
                // Needed although miss has already written times: the last evaluation may have
                // been at a probe point such as y + dy, not at the final x.
                set_times(x);
                if (profile.check<JP::UpDownUpDown, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
                    return true;
                }
            }
        }
    }

    // 8: up-down-down-up [t0, h, t2, 0, 0, 0, 0] in closed form.
    {
        // Ramp up, hold, ramp down, with h from the velocity condition; pd does not enter and is
        // left to check. With j = 1, a0 = af = 0, tf = 4 and vd = 3, h = sqrt(16 - 12) = 2 and
        // both ramps last 1.
        const double h = std::sqrt(j * (j * tf_sq + 2 * (a0 + af) * tf - 4 * vd) - ad_sq) / abs_j;
        profile.t = {(tf - h + ad / j) / 2, h, (tf - h - ad / j) / 2, 0, 0, 0, 0};
        if (profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin)) {
            return true;
        }
    }

    // 9: reduced jerk [t0, x, 0, 0, 0, 0, t6].
    {
        // Here the acceleration moves from a0 to af in one direction, interrupted by a hold of
        // length x. The jerk is free, which gives a cubic for x.
        RootSet roots = solve_cubic_nonnegative(
            ad_sq, ad_sq * tf,
            12 * vd_sq + (a0_sq + 10 * a0 * af + af_sq) * tf_sq + 24 * (v0 * af - vf * a0) * tf - 24 * ad * pd,
            -3 * tf * (4 * vd_sq + (a0 + af) * (a0 + af) * tf_sq - 4 * vd * (a0 + af) * tf));
        roots.sort();
        for (double x : roots) {
            if (x > tf) {
                continue;
            }
            // The two ramps together last tf - x and must change the acceleration by ad, so the
            // jerk is fixed and takes the sign of ad. An x equal to tf passes the filter, but the
            // quotient is then infinite or NaN and fails the jerk limit below.
            const double jf = ad / (tf - x);
            // Splits the ramp time before and after the hold to meet the velocity. With a0 = 0, af
            // = 2, tf = 3, vd = 3 and x = 1, jf = 1 and t0 = (6 - 4) / 2 = 1, leaving 1 for phase
            // 6.
            const double t0 = (2 * (vd - a0 * tf) + (x - tf) * ad) / (2 * jf * x);
            profile.t = {t0, x, 0, 0, 0, 0, tf - t0 - x};
            if (std::abs(jf) < abs_j + 1e-12 &&
                profile.check<JP::UpDownDownUp, LC::None>(jf, vMax, vMin, aMax, aMin)) {
                return true;
            }
        }
    }

    // 10: up-down-down-up [t0, 0, t2, 0, 0, 0, t6] in closed form.
    {
        // Three ramps without a hold: t2 follows from tf and ad, and t0 from the velocity, so pd
        // is again left to check. With j = 1, a0 = af = 0, tf = 4 and vd = 1 the times are t0 = 20
        // / 16 = 1.25, t2 = 2 and t6 = 0.75. As the last shape, its verdict is the result of the
        // method.
        const double t0 = (2 * (a0 + af) * tf - 4 * vd - j * tf_sq + ad_sq / j) / (4 * (ad - j * tf));
        const double t2 = tf / 2 - ad / (2 * j);
        profile.t = {t0, 0, t2, 0, 0, 0, tf - t0 - t2};
        return profile.check<JP::UpDownDownUp, LC::None>(jMax, vMax, vMin, aMax, aMin);
    }
}

}  // namespace velkor::tervak
