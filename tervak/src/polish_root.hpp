#pragma once

#include <cmath>

namespace velkor::tervak {

// Further Newton steps x += miss(x) / slope(x) on a rejected candidate whose
// free phase time came from a polynomial root (and at most two Newton steps).
// Two situations leave that short of the target: over a duration of
// thousands of seconds a tiny error of the cruise velocity becomes a miss of
// the final position, and where the first ramps end near their velocity
// extremum the slope of the final position vanishes (a near double root), so
// that Newton converges only linearly. Steps continue while they reduce the
// miss, at most eight. False when no step reduced it. Used only after every
// case failed, since it may also accept candidates that a later case would
// have replaced by another valid profile.
template <typename Miss, typename Slope>
inline bool polish_root(double& x, Miss const& miss, Slope const& slope) {
    double m = miss(x);
    bool improved = false;
    for (int k = 0; k < 8 && std::abs(m) > 1e-12; ++k) {
        const double next = x + m / slope(x);
        const double m_next = miss(next);
        if (!(std::abs(m_next) < std::abs(m))) {
            break;
        }
        x = next;
        m = m_next;
        improved = true;
    }
    return improved;
}

// A root of f inside [lo, hi] by bisection to the last bit, where f changes
// sign between the ends. For a miss whose slope vanishes at an end of the
// range (the first ramp ending where the velocity turns), so that neither a
// polynomial root nor Newton from nearby reaches it. False without a sign
// change.
template <typename F>
inline bool bisect_root(double& x, F const& f, double lo, double hi) {
    double f_lo = f(lo);
    if (!(f_lo * f(hi) < 0)) {
        return false;
    }
    for (int k = 0; k < 128; ++k) {
        const double mid = lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) {
            break;
        }
        const double f_mid = f(mid);
        if ((f_mid < 0) == (f_lo < 0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
        }
    }
    x = lo + (hi - lo) / 2;
    return true;
}

}  // namespace velkor::tervak
