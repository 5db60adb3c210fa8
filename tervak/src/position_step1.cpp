/*
 * Finds jerk-limited profiles of up to seven phases that take one DOF from its start state to its
 * target state within velocity, acceleration and jerk limits. Each search handles some limit
 * cases: it computes phase times into the current slot, has the profile check judge them, and
 * keeps an accepted candidate with add_profile, which moves on to the next slot. Motions in the
 * other direction use the same formulas with maximum and minimum swapped and the jerk negated.
 * get_profile runs the searches from the common cases to the degenerate ones and hands what was
 * found to form_block.
 */
#include "velkor/tervak/position_step1.hpp"

#include <algorithm>
#include <cmath>

#include "final_position.hpp"
#include "velkor/tervak/roots.hpp"

namespace velkor::tervak {

namespace {
// Start and target values below this count as zero, and a root t no larger than this is not
// refined, since the refinements divide by t.
constexpr double eps = 2.220446049250313e-16;
using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;

double sign(double x) {
    return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

// Square root that treats a radicand negative by rounding only as zero (a
// state exactly at its velocity limit, as a brake leaves it).
double rounded_sqrt(double x) {
    // A radicand of -1e-13 gives 0, while -1e-3 stays as it is and gives NaN, which marks a
    // velocity limit that this case cannot reach.
    return std::sqrt(x < 0 && x > -1e-12 ? 0.0 : x);
}

// Checks a candidate of the current slot. A rejected candidate is overwritten
// by the next one, so the check may stop at the first limit it finds broken.
template <LC limit, bool set_limits = false>
bool accepts(Profile& profile, double jMax, double vMax, double vMin, double aMax, double aMin) {
    return profile.check<JP::UpDownDownUp, limit, set_limits, true>(jMax, vMax, vMin, aMax, aMin);
}

// Polishes the free phase time x of a rejected candidate, leaving the
// candidate's phase times set for the polished value.
template <typename SetTimes>
bool polish_candidate(Profile& profile, double& x, SetTimes const& set_times, double j) {
    // Each evaluation overwrites the phase times of the profile and integrates them. The quartic
    // cases have no cruise, so the acceleration after phase 2 must not be forced to zero.
    const bool improved = polish_on_final_position(x, [&](double y) {
        set_times(y);
        return profile.pf - final_position(profile, JP::UpDownDownUp, j, false);
    });
    // The last evaluation may belong to a step that was discarded, so the times are set once more
    // for the value that was kept.
    set_times(x);
    return improved;
}

// The roots in [lo, hi] at which the monic quartic changes sign, found by
// bisection between its extrema, together with the solver's roots in the
// range that none of them repeats. Where the two roots of a pair nearly
// coincide, rounding may leave them complex and the solver returns neither.
RootSet with_bisected_roots(RootSet const& solved, double a, double b, double c, double d, double lo, double hi) {
    RootSet roots;
    // Phase times cannot be negative, so a range that starts below zero is cut there. If nothing
    // is left of it, the solver's roots are returned as they are and the caller's own range test
    // drops them.
    lo = std::max(lo, 0.0);
    if (!(lo < hi)) {
        return solved;
    }
    auto f = [&](double t) { return (((t + a) * t + b) * t + c) * t + d; };
    // These are the zeros of the derivative 4t³ + 3at² + 2bt + c. Between two neighbouring extrema
    // the quartic is monotonic, so each piece holds at most one sign change and one bisection per
    // piece is enough.
    RootSet extrema = solve_cubic_nonnegative(4, 3 * a, 2 * b, c);
    extrema.sort();
    double left = lo;
    double x;
    for (double e : extrema) {
        if (e <= left || e >= hi) {
            continue;
        }
        if (bisect_root(x, f, left, e)) {
            roots.insert(x);
        }
        left = e;
    }
    if (bisect_root(x, f, left, hi)) {
        roots.insert(x);
    }
    // The count is fixed before the solver's roots are added, so these are compared with the
    // bisected roots only. A double root that touches zero without crossing it has no sign change
    // and enters the set through this loop alone. The tolerance grows with t: at t = 100 two roots
    // within 1e-7 count as the same.
    const std::size_t bisected = roots.size();
    for (double t : solved) {
        bool repeated = false;
        for (std::size_t i = 0; i < bisected; ++i) {
            repeated = repeated || std::abs(t - roots[i]) <= 1e-9 * std::max(1.0, t);
        }
        if (!repeated && t >= lo && t <= hi) {
            roots.insert(t);
        }
    }
    return roots;
}

// Distance covered by the phases jerk j, 0, -j over t0, t1, t2 from velocity
// v and acceleration a; v and a become the end state.
inline double integrate_three(double t0, double t1, double t2, double j, double& v, double& a) {
    // Position is advanced before velocity and velocity before acceleration, because each formula
    // needs the values from the start of its phase. With j = 2, times 1, 0, 1 and a start at rest,
    // the first phase covers 1/3 and ends at v = 1, a = 2; the last adds 5/3, which gives a
    // distance of 2 at v = 2 and a = 0.
    double s = ((j * t0 / 6 + a * 0.5) * t0 + v) * t0;
    v += (j * t0 * 0.5 + a) * t0;
    a += j * t0;
    s += (a * 0.5 * t1 + v) * t1;
    v += a * t1;
    s += ((-j * t2 / 6 + a * 0.5) * t2 + v) * t2;
    v += (-j * t2 * 0.5 + a) * t2;
    a -= j * t2;
    return s;
}
}  // namespace

// The products computed here do not depend on the direction of the search, so the searches for
// both jerk signs share them. They describe the start and target given here, which must be the
// ones of the profile later passed to get_profile.
PositionStep1::PositionStep1(double p0, double v0_, double a0_, double pf, double vf_, double af_, double vMax,
                             double vMin, double aMax, double aMin, double jMax)
    : v0(v0_), a0(a0_), vf(vf_), af(af_), v_max(vMax), v_min(vMin), a_max(aMax), a_min(aMin), j_max(jMax),
      pd(pf - p0) {
    v0_sq = v0 * v0;
    vf_sq = vf * vf;
    a0_sq = a0 * a0;
    a0_cube = a0_sq * a0;
    a0_fourth = a0_sq * a0_sq;
    af_sq = af * af;
    af_cube = af_sq * af;
    af_fourth = af_sq * af_sq;
    // The square is the same for a negated jerk, which is why the mirrored searches can use it
    // too.
    j_max_sq = j_max * j_max;
    v_diff = vf - v0;
    v_sum = v0 + vf;
    v_sq_diff = vf_sq - v0_sq;
    a_sq_sum = a0_sq + af_sq;
    a_sq_diff = a0_sq - af_sq;
    a_cube_diff = a0_cube - af_cube;
    // Target minus start, the reverse of the square and cube differences above; the quartic
    // coefficients rely on these signs.
    a_fourth_diff = af_fourth - a0_fourth;
    av_diff = af * vf - a0 * v0;
    a0_sq_half = a0_sq / 2;
    af_sq_half = af_sq / 2;
    a0_sq_over_jj = a0_sq / (2 * j_max_sq);
    af_sq_over_jj = af_sq / (2 * j_max_sq);
}

// Accepts the candidate in the current slot and prepares the next slot with the same start state,
// target and brake, since a candidate only sets phase times. Without the copy the next check would
// run on stale boundary values.
inline void PositionStep1::add_profile() {
    if (found_count + 1 < capacity) {
        Profile const& accepted = found_profiles()[found_count];
        Profile& next = found_profiles()[found_count + 1];
        // The cruise search does not set this parameter and relies on finding zero here.
        next.solution_parameter = 0.0;
        next.a[0] = accepted.a[0];
        next.v[0] = accepted.v[0];
        next.p[0] = accepted.p[0];
        next.pf = accepted.pf;
        next.vf = accepted.vf;
        next.af = accepted.af;
        next.brake = accepted.brake;
    }
    // The count may reach capacity + 1 and then stays there. That value tells get_profile that
    // more profiles were found than are stored.
    if (found_count <= capacity) {
        ++found_count;
    }
}

// Runs the first three phases from the start state. The velocity they end at becomes the cruise
// velocity; the acceleration left at the end is dropped, as it is zero but for rounding.
inline PositionStep1::CruiseRamp PositionStep1::ramp_to_cruise(double t0, double t1, double t2, double jMax) const {
    double v = v0;
    double a = a0;
    const double distance = integrate_three(t0, t1, t2, jMax, v, a);
    return {t0, t1, t2, distance, v};
}

// Integrates the last three phases from the cruise velocity and gives the cruise the distance that
// is left. With pd = 10, ramps covering 2 and 3 and a velocity of 2.5, the cruise lasts 2. With pd
// = 4 it would last -0.4, so ramps that overshoot the target are rejected through their negative
// cruise time.
inline void PositionStep1::set_with_cruise(CruiseRamp const& before, double t4, double t5, double t6, double jMax) {
    double v = before.velocity;
    double a = 0.0;
    const double s_after = integrate_three(t4, t5, t6, -jMax, v, a);
    const double t3 = (pd - before.distance - s_after) / before.velocity;
    slot().t = {before.t0, before.t1, before.t2, t3, t4, t5, t6};
}

// The three searches below run for nearly every input. Each is compiled as
// one piece, the checks and helpers it calls inlined into it (flatten): the
// calls and the state they pass through memory cost more than the arithmetic.
[[gnu::flatten]] void PositionStep1::time_all_vel(double vMax, double vMin, double aMax, double aMin, double jMax,
                                                  bool, bool integrated_plateau) {
    // Time to bring the peak acceleration back to zero when the ramp has no plateau. Such a ramp
    // gains jMax·ta² - a0²/(2·jMax), which is set equal to vMax - v0. From rest with jMax = 1 and
    // vMax = 4, ta is 2: the acceleration rises to 2 in 2 s and falls again in 2 s, gaining 2 + 2.
    // tb is the same for the ramp to the target.
    const double ta = rounded_sqrt((vMax - v0) / jMax + a0_sq_over_jj);
    const double tb = rounded_sqrt((vMax - vf) / jMax + af_sq_over_jj);

    const double t0_acc = (aMax - a0) / jMax;
    // The plateau supplies the velocity that the two jerk phases do not. From rest with aMax = 1,
    // jMax = 1 and vMax = 4 these gain 0.5 each, which leaves 3 s at aMax. With vMax = 0.5 the
    // result is -0.5: aMax is not reached and only the candidates without this plateau remain.
    double t1_acc = (a0_sq_half - aMax * aMax - jMax * (v0 - vMax)) / (aMax * jMax);
    const double t2_acc = aMax / jMax;
    if (integrated_plateau) {
        // The check integrates the first plateau at a0 + jMax·t0, which
        // differs from aMax by the rounding of a0 when the limit is far
        // smaller than a0; over a long plateau that difference alone moves
        // the cruise velocity beyond its limit. The plateau is lengthened or
        // shortened so that it gains the velocity it was meant to.
        const double a1 = jMax * t0_acc + a0;
        if (a1 != 0) {
            t1_acc *= aMax / a1;
        }
    }
    const double t4_acc = -aMin / jMax;
    const double t5_acc = (aMin * aMin - af_sq_half + jMax * (vf - vMax)) / (aMin * jMax);
    const double t6_acc = (af - aMin) / jMax;
    // Negative when a0 already exceeds the peak that this ramp would have.
    const double t0_vel = ta - a0 / jMax;
    const double t6_vel = tb + af / jMax;

    // The check rejects a phase time negative beyond rounding, and NaN in
    // any phase time makes the cruise time NaN, which it rejects as well: a
    // candidate with such a plateau or outer ramp is not integrated at all.
    constexpr double negative = -Profile::rounding_tolerance;
    const bool plateau0 = t1_acc > negative;
    const bool plateau1 = t5_acc > negative;
    const bool ramp0 = t0_vel > negative;
    const bool ramp1 = t6_vel > negative;

    // Each ramp to the cruise serves two candidates. The one with a plateau
    // is used by the first candidate that needs it; the other is integrated
    // when a candidate first needs it (an earlier one may be accepted).
    CruiseRamp ramp_acc{};
    if (plateau0 && (plateau1 || ramp1)) {
        ramp_acc = ramp_to_cruise(t0_acc, t1_acc, t2_acc, jMax);
    }
    CruiseRamp ramp_vel{};
    bool ramp_vel_ready = false;
    const auto ramp_without_plateau = [&]() -> CruiseRamp const& {
        if (!ramp_vel_ready) {
            ramp_vel = ramp_to_cruise(t0_vel, 0, ta, jMax);
            ramp_vel_ready = true;
        }
        return ramp_vel;
    };

    // The four candidates differ in which ramps have a plateau: both, the last, the first, none.
    // The first one accepted ends the search, so one call adds at most one profile.
    if (plateau0 && plateau1) {
        set_with_cruise(ramp_acc, t4_acc, t5_acc, t6_acc, jMax);
        if (accepts<LC::Acc0Acc1Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
            add_profile();
            return;
        }
    }
    if (ramp0 && plateau1) {
        set_with_cruise(ramp_without_plateau(), t4_acc, t5_acc, t6_acc, jMax);
        if (accepts<LC::Acc1Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
            add_profile();
            return;
        }
    }
    if (plateau0 && ramp1) {
        set_with_cruise(ramp_acc, tb, 0, t6_vel, jMax);
        if (accepts<LC::Acc0Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
            add_profile();
            return;
        }
    }
    if (ramp0 && ramp1) {
        set_with_cruise(ramp_without_plateau(), tb, 0, t6_vel, jMax);
        if (accepts<LC::Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
            add_profile();
        }
    }
}

// Both acceleration limits are reached and there is no cruise. The jerk phases are fixed by the
// limits, which leaves the two plateau times. A change of h in the peak velocity lengthens one
// plateau by h/aMax and the other by -h/aMin, which keeps the final velocity; the displacement
// then gives a quadratic with the solutions -h and +h.
[[gnu::flatten]] void PositionStep1::time_acc0_acc1(double vMax, double vMin, double aMax, double aMin, double jMax,
                                                    bool stop_at_first) {
    const double D =
        (3 * (af_fourth * aMax - a0_fourth * aMin) +
         aMax * aMin *
             (8 * a_cube_diff + 3 * aMax * aMin * (aMax - aMin) + 6 * aMin * af_sq - 6 * aMax * a0_sq) +
         12 * jMax *
             (aMax * aMin * ((aMax - 2 * a0) * v0 - (aMin - 2 * af) * vf) + aMin * a0_sq * v0 - aMax * af_sq * vf)) /
            (3 * (aMax - aMin) * j_max_sq) +
        4 * (aMax * vf_sq - aMin * v0_sq - 2 * aMax * aMin * pd) / (aMax - aMin);
    // Written so that NaN returns here as well as a negative discriminant, which means that no
    // pair of plateaus covers the distance.
    if (!(D >= 0)) {
        return;
    }
    const double h = std::sqrt(D) / 2;
    const double u1 = a0_sq / (2 * aMax * jMax) + (aMin - 2 * aMax) / (2 * jMax) - v0 / aMax;
    const double u5 = vf / aMin - af_sq / (2 * aMin * jMax) - (aMax - 2 * aMin) / (2 * jMax);

    // Both plateaus must come out longer than zero before the candidate is worth checking. For a
    // motion from rest to rest with limits of ±1, jMax = 1 and pd = 6, D is 25, h is 2.5 and u1
    // and u5 are -1.5: this solution fails the test, and the one with +h has plateaus of 1 s each.
    if (h / aMax < u1 && -h / aMin < u5) {
        Profile& profile = slot();
        profile.t = {(aMax - a0) / jMax, u1 - h / aMax, aMax / jMax, 0, -aMin / jMax, u5 + h / aMin,
                     (af - aMin) / jMax};
        if (accepts<LC::Acc0Acc1, true>(profile, jMax, vMax, vMin, aMax, aMin)) {
            profile.solution_parameter = -h;
            add_profile();
            if (stop_at_first) {
                return;
            }
        }
    }
    if (-h / aMax < u1 && h / aMin < u5) {
        Profile& profile = slot();
        profile.t = {(aMax - a0) / jMax, u1 + h / aMax, aMax / jMax, 0, -aMin / jMax, u5 - h / aMin,
                     (af - aMin) / jMax};
        if (accepts<LC::Acc0Acc1, true>(profile, jMax, vMax, vMin, aMax, aMin)) {
            profile.solution_parameter = h;
            add_profile();
        }
    }
}

// Handles the cases without a cruise in which one free phase time t solves a quartic: phase 2 when
// no limit is reached or aMax is held, phase 0 when aMin is held. The other phase times follow
// from t. Roots are refined, turned into phase times and checked; with `polish`, rejected ones get
// a second attempt on the integrated final position.
[[gnu::flatten]] void PositionStep1::time_all_none_acc0_acc1(double vMax, double vMin, double aMax, double aMin,
                                                             double jMax, bool stop_at_first, bool polish) {
    const double j = jMax;
    const double j_sq = j_max_sq;
    // Velocity change that the phases must make up once the start and target accelerations are
    // accounted for. It fixes the sum of the highest and lowest acceleration of the case without
    // limits as X / t.
    const double X = a_sq_diff / (2 * j) + vf - v0;

    // Only the roots within the range of each case count; most quartics have
    // none there, which a cheap bound shows without solving them.
    const double lo_none = (a0 - af) / j;
    const double hi_none = (aMax - aMin) / j;
    const double lo_acc0 = (aMax - af) / j;
    const double hi_acc0 = (aMax - aMin) / j;
    const double lo_acc1 = (aMin - a0) / j;
    const double hi_acc1 = (aMax - a0) / j;

    // None: phases 0, 2 and 6.
    const double b_none = -2 * (a_sq_sum - 2 * j * v_sum) / j_sq;
    const double c_none = 4 * (3 * j * av_diff + a0_cube - af_cube) / (3 * j * j_sq) - 4 * pd / j;
    const double d_none = -X * X / j_sq;
    RootSet roots_none;
    if (quartic_may_have_root_in(0.0, b_none, c_none, d_none, lo_none, hi_none)) {
        roots_none = solve_quartic_nonnegative(0.0, b_none, c_none, d_none);
    }

    // Acc0: plateau in phase 1.
    const double G = aMax * aMax - af_sq + 2 * j * vf;
    const double K = 12 * j * (j * (v_sq_diff - 2 * aMax * pd) - aMax * aMax * v_diff) +
                     6 * af_sq * (aMax * aMax - 2 * j * vf) - 6 * a0_sq * (aMax * aMax - 2 * j * v0) +
                     24 * aMax * j * av_diff + 3 * a_fourth_diff + 8 * aMax * a_cube_diff;
    const double B_acc0 = -2 * aMax / j;
    const double C_acc0 = G / j_sq;
    const double D_acc0 = K / (12 * j_sq * j_sq);
    RootSet roots_acc0;
    {
        // Expands the quartic about the lower end e of the range. When its derivatives there are
        // not negative and its value is positive, it only grows beyond e and has no root in the
        // range, so neither the bound nor the solver has to run.
        const double e = (aMax - af) / j;
        if (4 * e + B_acc0 < 0 || 6 * e * e + 3 * B_acc0 * e + C_acc0 < 0 ||
            4 * e * e * e + 3 * B_acc0 * e * e + 2 * C_acc0 * e < 0 ||
            e * e * e * e + B_acc0 * e * e * e + C_acc0 * e * e + D_acc0 <= 0) {
            if (quartic_may_have_root_in(B_acc0, C_acc0, 0.0, D_acc0, lo_acc0, hi_acc0)) {
                roots_acc0 = solve_quartic_nonnegative(B_acc0, C_acc0, 0.0, D_acc0);
            }
        }
    }

    // Acc1: plateau in phase 5.
    const double W = a0_sq - a0 * aMin + 2 * j * v0;
    const double K1 = j * (j * (v0_sq - vf_sq) + aMin * aMin * v_sum + 2 * aMin * (j * pd - a0 * v0 - af * vf) +
                           af_sq * vf + a0_sq * v0) +
                      aMin * aMin * a_sq_diff / 2 + 2 * aMin * (af_cube - a0_cube) / 3 +
                      (a0_fourth - af_fourth) / 4;
    const double qa = 2 * (2 * a0 - aMin) / j;
    const double qb = (5 * a0_sq + (aMin - 6 * a0) * aMin + 2 * j * v0) / j_sq;
    const double qc = 2 * (a0 - aMin) * W / (j_sq * j);
    const double qd = K1 / (j_sq * j_sq);
    RootSet roots_acc1;
    // The same argument at t = 0: with no negative coefficient and a positive constant term, the
    // quartic stays positive for every t ≥ 0.
    if (!(qa >= 0 && qb >= 0 && qc >= 0 && qd > 0) && quartic_may_have_root_in(qa, qb, qc, qd, lo_acc1, hi_acc1)) {
        roots_acc1 = solve_quartic_nonnegative(qa, qb, qc, qd);
    }

    if (polish) {
        roots_none = with_bisected_roots(roots_none, 0.0, b_none, c_none, d_none, lo_none, hi_none);
        roots_acc0 = with_bisected_roots(roots_acc0, B_acc0, C_acc0, 0.0, D_acc0, lo_acc0, hi_acc0);
        roots_acc1 = with_bisected_roots(roots_acc1, qa, qb, qc, qd, lo_acc1, hi_acc1);
    }
    // Ascending order makes a search that stops at the first accepted profile take the smallest
    // valid root.
    roots_none.sort();
    roots_acc0.sort();
    roots_acc1.sort();

    {
        const double lo = lo_none;
        const double hi = hi_none;
        for (double t : roots_none) {
            if (t < lo || t > hi) {
                continue;
            }
            if (t > eps) {
                // One Newton step on the miss of the final position rather than on the quartic. X²
                // is divided by t here, so roots near zero are left unrefined.
                const double N = 3 * j_sq * (-4 * pd + (8 * v0 + j * t * t) * t) + 12 * j * v0 * (af - a0) +
                                 4 * a0_cube + 2 * af_cube - 6 * a0_sq * (2 * j * t + af);
                const double numerator = N / (12 * j_sq) + (af / j + t) * X - X * X / (4 * j * t);
                const double denominator = X * X / (4 * j * t * t) + 2 * v0 + X - a0_sq / j + 3 * j * t * t / 4;
                t -= numerator / denominator;
            }
            Profile& profile = slot();
            // The highest acceleration is j·x/2 + X/(2x), and phase 2 lowers it by j·x. From rest
            // to rest with j = 1 and pd = 2, X is 0 and the quartic t⁴ - 8t has the root 2, which
            // gives phases of 1, 2 and 1 s. Their peak velocity is 1 and their mean 0.5, so 4 s
            // cover the distance of 2.
            auto set_times = [&](double x) {
                const double g = X / (2 * j * x);
                profile.t = {x / 2 + g - a0 / j, 0, x, 0, 0, 0, af / j + x / 2 - g};
            };
            set_times(t);
            bool accepted = accepts<LC::None>(profile, jMax, vMax, vMin, aMax, aMin);
            if (!accepted && polish && t > eps && polish_candidate(profile, t, set_times, j)) {
                accepted = accepts<LC::None>(profile, jMax, vMax, vMin, aMax, aMin);
            }
            if (accepted) {
                profile.solution_parameter = t;
                add_profile();
                if (stop_at_first) {
                    return;
                }
            }
        }
    }
    {
        const double lo = lo_acc0;
        const double hi = hi_acc0;
        for (double t : roots_acc0) {
            if (t < lo || t > hi) {
                continue;
            }
            if (t > eps) {
                const double w = j * t;
                // One Newton step on the quartic, with value and slope both multiplied by j² and
                // divided by t, which leaves their quotient unchanged.
                t -= (((w - 2 * aMax) * w + G) * t + K / (12 * j_sq * t)) / (2 * ((2 * w - 3 * aMax) * w + G));
            }
            Profile& profile = slot();
            // The plateau time follows from the velocity balance and may turn out negative, which
            // the check rejects. From rest to rest with aMax = 1, j = 1 and x = 2.5, the phases
            // last 1, 1.25, 2.5 and 1.5 s: the first part gains 1.75, phase 2 takes away 0.625 and
            // the last phase, while braking eases off, 1.125.
            auto set_times = [&](double x) {
                profile.t = {(aMax - a0) / j,
                             (j / aMax) * x * x + v_diff / aMax + a_sq_diff / (2 * aMax * j) - 2 * x,
                             x,
                             0,
                             0,
                             0,
                             (af - aMax) / j + x};
            };
            set_times(t);
            bool accepted = accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin);
            if (!accepted && polish && t > eps && polish_candidate(profile, t, set_times, j)) {
                accepted = accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin);
            }
            if (accepted) {
                profile.solution_parameter = t;
                add_profile();
                if (stop_at_first) {
                    return;
                }
            }
        }
    }
    {
        const double lo = lo_acc1;
        const double hi = hi_acc1;
        // The quartic scaled by -j³/2; Q below is its derivative with the same scale, so F(t) /
        // Q(t) is a plain Newton step.
        auto F = [&](double t) {
            const double w = j * t;
            return -((j * (w * t + 2 * v0) * (w / 2 - aMin) + aMin * aMin * w / 2 + a0_sq * (5 * w / 2 - 2 * aMin) +
                      a0 * (aMin - w) * (aMin - 2 * w) + 2 * j * a0 * v0 + a0_cube) *
                         w +
                     K1 / 2) /
                   j;
        };
        auto Q = [&](double t) {
            const double w = j * t;
            return ((2 * w + 4 * a0 - aMin) * w + W) * (aMin - a0 - w);
        };
        for (double t : roots_acc1) {
            if (t < lo || t > hi) {
                continue;
            }
            if (t > eps) {
                // The first step is capped at t so that it cannot carry the root below zero. Up to
                // two more follow while the residual is still above 1e-9.
                t -= std::min(F(t) / Q(t), t);
                for (int i = 0; i < 2; ++i) {
                    const double f = F(t);
                    if (std::abs(f) > 1e-9) {
                        t -= f / Q(t);
                    }
                }
            }
            Profile& profile = slot();
            // The plateau at aMin takes away the velocity that the jerk phases leave over. From
            // rest to rest with aMin = -1, j = 1 and x = 2, the phases last 2, 3, 3 and 1 s: after
            // phase 2 the velocity is 3.5, the plateau lowers it to 0.5 and the last phase to 0.
            auto set_times = [&](double x) {
                profile.t = {x,
                             0,
                             (a0 - aMin) / j + x,
                             0,
                             0,
                             v_diff / aMin + aMin / j - a_sq_sum / (2 * j * aMin) - (2 * a0 + j * x) * x / aMin,
                             (af - aMin) / j};
            };
            set_times(t);
            bool accepted = accepts<LC::Acc1, true>(profile, jMax, vMax, vMin, aMax, aMin);
            if (!accepted && polish && t > eps && polish_candidate(profile, t, set_times, j)) {
                accepted = accepts<LC::Acc1, true>(profile, jMax, vMax, vMin, aMax, aMin);
            }
            if (accepted) {
                profile.solution_parameter = t;
                add_profile();
                if (stop_at_first) {
                    return;
                }
            }
        }
    }
}

// Tries motions of two phases and then of one. The times come from velocity and acceleration
// alone, so the distance is covered only if it happens to fit, which the check decides. For v_diff
// = 4, j = 1 and no acceleration at either end, the peak h is 2 and both phases last 2 s.
void PositionStep1::time_none_two_step(double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    Profile& profile = slot();
    // The peak needs the sign of the jerk; with a positive root the mirrored search would get
    // negative phase times.
    const double h = sign(j) * std::sqrt(j * v_diff + a_sq_sum / 2);
    profile.t = {(h - a0) / j, 0, (h - af) / j, 0, 0, 0, 0};
    if (accepts<LC::None>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = (h - af) / j;
        add_profile();
        return;
    }
    profile.t = {(af - a0) / j, 0, 0, 0, 0, 0, 0};
    if (accepts<LC::None>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = 0.0;
        add_profile();
    }
}

// Tries four motions with a plateau in phase 1, each with fewer free times than the general case,
// and keeps the first accepted.
void PositionStep1::time_acc0_two_step(double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    const double j_sq = j_max_sq;
    Profile& profile = slot();

    // Holds the start acceleration and then ramps to af, without a first jerk phase. With a0 = 1,
    // af = 0, j = 1 and v_diff = 3, the plateau lasts 2.5 s and the ramp adds the remaining 0.5.
    profile.t = {0, (2 * j * v_diff + af_sq - a0_sq) / (2 * a0 * j), (a0 - af) / j, 0, 0, 0, 0};
    if (accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = 0.0;
        add_profile();
        return;
    }

    // Ramps to aMax, holds it and ramps to af. As in the attempt above, the displacement does not
    // enter the times and has to fit by itself.
    profile.t = {(aMax - a0) / j, (2 * j * v_diff + a0_sq + af_sq - 2 * aMax * aMax) / (2 * aMax * j),
                 (aMax - af) / j, 0, 0, 0, 0};
    if (accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = 0.0;
        add_profile();
        return;
    }

    // Here the height of the plateau is free. Three phase times are solved from the final
    // acceleration, velocity and displacement together, and the first and third differ by (af -
    // a0) / j. The root s takes the sign of j to serve both directions.
    const double P = a0_cube + 2 * af_cube - 3 * a0 * af_sq + 6 * j * vf * (af - a0) + 6 * j_sq * pd;
    const double Q = 3 * (2 * j * v_sum + af_sq - a0_sq);
    const double R = 2 * P * P + Q * (a0_fourth - 6 * a0_sq * (2 * j * vf + af_sq) +
                                      8 * a0 * (3 * j * af * vf + 3 * j_sq * pd + af_cube) -
                                      3 * (4 * j_sq * v_sq_diff + 4 * j * af_sq * vf + af_fourth));
    const double s = sign(j) * std::sqrt(2 * R);
    profile.t = {(12 * j * vf * (af - a0) + 12 * j_sq * pd - 6 * a0 * af_sq + 4 * af_cube + 2 * a0_cube + s) /
                     (2 * j * Q),
                 -s / (j * Q),
                 (12 * j * v0 * (a0 - af) + 12 * j_sq * pd + 6 * a0_sq * af - 4 * a0_cube - 2 * af_cube + s) /
                     (2 * j * Q),
                 0,
                 0,
                 0,
                 0};
    if (accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = 0.0;
        add_profile();
        return;
    }

    // The Acc0 case at the upper end of its range: phase 2 sweeps from aMax to aMin in full, where
    // rounding can push a quartic root just outside the range.
    const double delta = (aMax - aMin) / j;
    profile.t = {(aMax - a0) / j,
                 (j * delta * delta + vf - v0) / aMax + a_sq_diff / (2 * aMax * j) - 2 * delta,
                 delta,
                 0,
                 0,
                 0,
                 (af - aMin) / j};
    if (accepts<LC::Acc0>(profile, jMax, vMax, vMin, aMax, aMin)) {
        profile.solution_parameter = delta;
        add_profile();
    }
}

// Reaches the cruise with a single jerk phase that brings a0 to zero. Phase 0 does so when a0 and
// the jerk have opposite signs, phase 2 when they have the same sign; for a0 = -1 and j = 2, phase
// 0 lasts 0.5 s. The last ramp is computed for a cruise at vMax.
void PositionStep1::time_vel_two_step(double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    const double h = rounded_sqrt((vMax - vf) / j + af_sq_over_jj);

    set_with_cruise(-a0 / j, 0, 0, h, 0, af / j + h, jMax);
    if (accepts<LC::Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
        slot().solution_parameter = 0.0;
        add_profile();
        return;
    }
    set_with_cruise(0, 0, a0 / j, h, 0, af / j + h, jMax);
    if (accepts<LC::Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
        slot().solution_parameter = 0.0;
        add_profile();
    }
}

// As above with the start ramp in phase 2, but the last ramp holds aMin for a while before it ends
// at af.
void PositionStep1::time_acc1_vel_two_step(double vMax, double vMin, double aMax, double aMin, double jMax) {
    const double j = jMax;
    set_with_cruise(0, 0, a0 / j, -aMin / j, (aMin * aMin - af_sq / 2 - j * (vMax - vf)) / (aMin * j),
                    (af - aMin) / j, jMax);
    if (accepts<LC::Acc1Vel>(slot(), jMax, vMax, vMin, aMax, aMin)) {
        slot().solution_parameter = 0.0;
        add_profile();
    }
}

// Fills `block` from the profiles found and returns false when none can be formed. `input`
// supplies the start state, target and brake for the first slot; add_profile passes them on from
// slot to slot.
bool PositionStep1::get_profile(Profile const& input, Block& block) {
    found_count = 0;
    Profile& first = found_profiles()[0];
    first.a[0] = input.a[0];
    first.v[0] = input.v[0];
    first.p[0] = input.p[0];
    first.pf = input.pf;
    first.vf = input.vf;
    first.af = input.af;
    first.brake = input.brake;
    first.solution_parameter = 0.0;

    // For a target at rest one accepted profile is enough, so the searches stop at the first,
    // beginning with the direction of the displacement. With pd < 0, v_min takes the place of the
    // maximum velocity and the jerk is negative.
    if (std::abs(vf) < eps && std::abs(af) < eps) {
        const bool up_first = pd >= 0;
        const double vMax1 = up_first ? v_max : v_min, vMin1 = up_first ? v_min : v_max;
        const double aMax1 = up_first ? a_max : a_min, aMin1 = up_first ? a_min : a_max;
        const double jMax1 = up_first ? j_max : -j_max;

        // Start and target coincide at rest, so no cruise is tried.
        if (std::abs(v0) < eps && std::abs(a0) < eps && std::abs(pd) < eps) {
            time_all_none_acc0_acc1(vMax1, vMin1, aMax1, aMin1, jMax1, true);
        } else {
            time_all_vel(vMax1, vMin1, aMax1, aMin1, jMax1, true);
            if (found_count == 0) {
                time_all_none_acc0_acc1(vMax1, vMin1, aMax1, aMin1, jMax1, true);
            }
            if (found_count == 0) {
                time_acc0_acc1(vMax1, vMin1, aMax1, aMin1, jMax1, true);
            }
            if (found_count == 0) {
                time_all_vel(vMin1, vMax1, aMin1, aMax1, -jMax1, true);
            }
            if (found_count == 0) {
                time_all_none_acc0_acc1(vMin1, vMax1, aMin1, aMax1, -jMax1, true);
            }
            if (found_count == 0) {
                time_acc0_acc1(vMin1, vMax1, aMin1, aMax1, -jMax1, true);
            }
        }
    } else {
        // A moving or accelerating target can be reached by several valid profiles of different
        // duration. Both directions are therefore searched in full, and form_block receives
        // everything that was found.
        time_all_vel(v_max, v_min, a_max, a_min, j_max, false);
        time_all_vel(v_min, v_max, a_min, a_max, -j_max, false);
        time_all_none_acc0_acc1(v_max, v_min, a_max, a_min, j_max, false);
        time_all_none_acc0_acc1(v_min, v_max, a_min, a_max, -j_max, false);
        time_acc0_acc1(v_max, v_min, a_max, a_min, j_max, false);
        time_acc0_acc1(v_min, v_max, a_min, a_max, -j_max, false);
    }

    // Motions with fewer phases lie on the edge of the general cases, where their formulas lose
    // accuracy or divide by zero. Each attempt runs only while nothing has been found, so at most
    // one profile comes from this group.
    if (found_count == 0) {
        time_none_two_step(v_max, v_min, a_max, a_min, j_max);
        if (found_count == 0) {
            time_none_two_step(v_min, v_max, a_min, a_max, -j_max);
        }
        if (found_count == 0) {
            time_acc0_two_step(v_max, v_min, a_max, a_min, j_max);
        }
        if (found_count == 0) {
            time_acc0_two_step(v_min, v_max, a_min, a_max, -j_max);
        }
        if (found_count == 0) {
            time_vel_two_step(v_max, v_min, a_max, a_min, j_max);
        }
        if (found_count == 0) {
            time_vel_two_step(v_min, v_max, a_min, a_max, -j_max);
        }
        if (found_count == 0) {
            time_acc1_vel_two_step(v_max, v_min, a_max, a_min, j_max);
        }
        if (found_count == 0) {
            time_acc1_vel_two_step(v_min, v_max, a_min, a_max, -j_max);
        }
    }

    // Last resort, in the order and with the stopping rule of the first
    // search: the cruise cases with the first plateau as the check
    // integrates it, and the quartic cases with their rejected roots
    // polished.
    if (found_count == 0) {
        if (std::abs(vf) < eps && std::abs(af) < eps) {
            const bool up_first = pd >= 0;
            const double vMax1 = up_first ? v_max : v_min, vMin1 = up_first ? v_min : v_max;
            const double aMax1 = up_first ? a_max : a_min, aMin1 = up_first ? a_min : a_max;
            const double jMax1 = up_first ? j_max : -j_max;
            // Neither time_acc0_acc1 nor the two-step searches are repeated, as they take no
            // plateau correction or polishing and would only fail again in the same way.
            time_all_vel(vMax1, vMin1, aMax1, aMin1, jMax1, true, true);
            if (found_count == 0) {
                time_all_none_acc0_acc1(vMax1, vMin1, aMax1, aMin1, jMax1, true, true);
            }
            if (found_count == 0) {
                time_all_vel(vMin1, vMax1, aMin1, aMax1, -jMax1, true, true);
            }
            if (found_count == 0) {
                time_all_none_acc0_acc1(vMin1, vMax1, aMin1, aMax1, -jMax1, true, true);
            }
        } else {
            time_all_vel(v_max, v_min, a_max, a_min, j_max, false, true);
            time_all_vel(v_min, v_max, a_min, a_max, -j_max, false, true);
            time_all_none_acc0_acc1(v_max, v_min, a_max, a_min, j_max, false, true);
            time_all_none_acc0_acc1(v_min, v_max, a_min, a_max, -j_max, false, true);
        }
    }

    if (form_block(block, found_profiles(), found_count)) {
        return true;
    }
    // A degenerate motion may be found by several cases at once, in the same
    // direction: a start on the velocity limit that covers a tiny distance at
    // that velocity is a cruise and, within the limit's tolerance, a ramp up
    // and down as well. A duration found twice counts once (when every
    // profile found is still stored).
    if (found_count <= capacity) {
        const std::size_t distinct = drop_repeated_durations(found_profiles(), found_count);
        // A second attempt makes sense only if a duplicate was dropped; otherwise form_block would
        // get the same profiles again.
        if (distinct < found_count) {
            return form_block(block, found_profiles(), distinct);
        }
    }
    return false;
}

}  // namespace velkor::tervak
