/*
 * Finds the extreme positions of a profile and when they occur, and can reset a profile to a
 * constant state. The bound is built by walking the brake phases and then the seven main phases in
 * time order; each phase adds its start point and its interior turning points, and the final
 * position is added last.
 */
#include "velkor/tervak/profile.hpp"

#include <cmath>

namespace velkor::tervak {

namespace {

void update_position_bound(PositionBound& bound, double offset, double T, double p, double v, double a, double j) {
    constexpr double eps = 2.220446049250313e-16;
    // Strict comparisons keep the earliest time when the same position is reached again.
    if (p < bound.min) {
        bound.min = p;
        bound.time_of_min = offset;
    }
    if (p > bound.max) {
        bound.max = p;
        bound.time_of_max = offset;
    }
    auto candidate = [&](double tau) {
        if (!(tau > 0 && tau < T)) {
            return;
        }
        const double a_tau = j * tau + a;
        const double p_tau = ((j * tau / 6 + 0.5 * a) * tau + v) * tau + p;
        // Positive acceleration at zero velocity marks a minimum, negative a maximum; zero
        // acceleration counts as neither, since the motion may just pause there.
        if (a_tau > 0 && p_tau < bound.min) {
            bound.min = p_tau;
            bound.time_of_min = offset + tau;
        } else if (a_tau < 0 && p_tau > bound.max) {
            bound.max = p_tau;
            bound.time_of_max = offset + tau;
        }
    };
    if (std::abs(j) <= eps) {
        if (std::abs(a) > eps) {
            // With v = 4 and a = -2 the velocity is zero at tau = 2, which gives a maximum 4 above
            // p if the phase lasts longer than that.
            candidate(-v / a);
        }
        return;
    }
    const double D = a * a - 2 * j * v;
    if (std::abs(D) < eps) {
        candidate(-a / j);
    } else if (D > 0) {
        const double root = std::sqrt(D);
        candidate((-a - root) / j);
        candidate((root - a) / j);
    }
}

}  // namespace

PositionBound Profile::get_position_bound() const {
    PositionBound bound;
    if (brake.duration > 0) {
        if (brake.t[0] > 0) {
            update_position_bound(bound, 0.0, brake.t[0], brake.p[0], brake.v[0], brake.a[0], brake.j[0]);
        }
        // The second brake phase is examined even after an empty first one.
        if (brake.t[1] > 0) {
            update_position_bound(bound, brake.t[0], brake.t[1], brake.p[1], brake.v[1], brake.a[1], brake.j[1]);
        }
    }
    for (int k = 0; k < 7; ++k) {
        // t_sum leaves out the brake, so its duration is added to get times from the real start.
        const double offset = brake.duration + (k == 0 ? 0.0 : t_sum[k - 1]);
        update_position_bound(bound, offset, t[k], p[k], v[k], a[k], j[k]);
    }
    if (p[7] < bound.min) {
        bound.min = p[7];
        bound.time_of_min = t_sum[6] + brake.duration;
    }
    if (p[7] > bound.max) {
        bound.max = p[7];
        bound.time_of_max = t_sum[6] + brake.duration;
    }
    return bound;
}

// The reset comes first so that nothing from earlier use survives. A nonzero v0 or a0 is stored as
// given.
void Profile::set_resting(double p0, double v0, double a0) {
    *this = Profile{};
    p.fill(p0);
    v.fill(v0);
    a.fill(a0);
    pf = p0;
    vf = v0;
    af = a0;
}

}  // namespace velkor::tervak
