#include "velkor/tervak/brake_profile.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

namespace {
// Every computed brake phase is shortened (position control) or lengthened
// (velocity control) by this amount so that rounding never leaves the state
// on the wrong side of a limit.
constexpr double brake_margin = 2.2e-14;
}  // namespace

void BrakeProfile::velocity_brake(double v0, double a0, double vMax, double vMin, double /*aMax*/, double aMin,
                                  double jMax) {
    j[0] = -jMax;
    const double t_a = (a0 - aMin) / jMax;
    // The second radicand is never negative where this brake is called
    // (the velocity would pass vMax), but a start on that boundary rounds it
    // to a tiny negative value; its NaN root would make the minimum keep the
    // other, far later switch time.
    const double t1 = std::min(a0 / jMax + std::sqrt(a0 * a0 / 2 + jMax * (v0 - vMin)) / std::abs(jMax),
                               a0 / jMax + std::sqrt(std::max(0.0, a0 * a0 + 2 * jMax * (v0 - vMax))) / std::abs(jMax));
    if (t1 > t_a) {
        const double v_a = (-jMax * t_a * 0.5 + a0) * t_a + v0;
        t[1] = std::max(0.0, std::min(aMin / (2 * jMax) - (v_a - vMin) / aMin, -(v_a - vMax) / aMin));
        t[0] = std::max(0.0, t_a - brake_margin);
    } else {
        t[0] = std::max(0.0, t1 - brake_margin);
    }
}

void BrakeProfile::acceleration_brake(double v0, double a0, double vMax, double vMin, double aMax, double aMin,
                                      double jMax) {
    j[0] = -jMax;
    const double t_z = a0 / jMax;
    const double v_z = (a0 - t_z * jMax * 0.5) * t_z + v0;
    if ((jMax > 0 && v_z > vMax) || (jMax < 0 && v_z < vMax)) {
        velocity_brake(v0, a0, vMax, vMin, aMax, aMin, jMax);
        return;
    }
    const double t_b = (a0 - aMax) / jMax;
    const double v_b = (a0 - t_b * jMax * 0.5) * t_b + v0;
    // Lengthened, not shortened: the acceleration then ends just inside its
    // limit instead of just beyond it.
    t[0] = t_b + brake_margin;
    if ((v_b < vMin && jMax > 0) || (v_b > vMin && jMax < 0)) {
        t[1] = std::max(0.0, std::min(-aMax / (2 * jMax) - (v_b - vMax) / aMax - brake_margin, -(v_b - vMin) / aMax));
    }
}

void BrakeProfile::get_position_brake_trajectory(double v0, double a0, double vMax, double vMin, double aMax,
                                                 double aMin, double jMax) {
    t = {0.0, 0.0};
    j = {0.0, 0.0};
    const double A = a0 * a0 / (2 * jMax);
    if (a0 > aMax) {
        acceleration_brake(v0, a0, vMax, vMin, aMax, aMin, jMax);
    } else if (a0 < aMin) {
        acceleration_brake(v0, a0, vMin, vMax, aMin, aMax, -jMax);
    } else if ((v0 > vMax && v0 - A > vMin) || (a0 > 0 && v0 + A > vMax)) {
        velocity_brake(v0, a0, vMax, vMin, aMax, aMin, jMax);
    } else if ((v0 < vMin && v0 + A < vMax) || (a0 < 0 && v0 - A < vMin)) {
        j[0] = jMax;
        const double t_a = (aMax - a0) / jMax;
        // As in velocity_brake: the second radicand is non-negative here but
        // for rounding on the boundary.
        const double t1 = std::min(-a0 / jMax + std::sqrt(a0 * a0 / 2 - jMax * (v0 - vMax)) / jMax,
                                   -a0 / jMax + std::sqrt(std::max(0.0, a0 * a0 - 2 * jMax * (v0 - vMin))) / jMax);
        if (t1 > t_a) {
            const double v_a = (jMax * t_a * 0.5 + a0) * t_a + v0;
            t[1] = std::max(0.0, std::min(-aMax / (2 * jMax) - (v_a - vMax) / aMax, -(v_a - vMin) / aMax));
            t[0] = std::max(0.0, t_a - brake_margin);
        } else {
            t[0] = std::max(0.0, t1 - brake_margin);
        }
    }
}

void BrakeProfile::get_velocity_brake_trajectory(double a0, double aMax, double aMin, double jMax) {
    t = {0.0, 0.0};
    j = {0.0, 0.0};
    if (a0 > aMax) {
        j[0] = -jMax;
        t[0] = (a0 - aMax) / jMax + brake_margin;
    } else if (a0 < aMin) {
        j[0] = jMax;
        t[0] = (aMin - a0) / jMax + brake_margin;
    }
}

void BrakeProfile::advance_past_brake(double& ps, double& vs, double& as) {
    if (!(t[0] > 0) && !(t[1] > 0)) {
        duration = 0.0;
        return;
    }
    auto advance = [&](int k) {
        const double tau = t[k];
        const double jk = j[k];
        p[k] = ps;
        v[k] = vs;
        a[k] = as;
        ps = ((jk * tau / 6 + as * 0.5) * tau + vs) * tau + ps;
        vs = (jk * tau * 0.5 + as) * tau + vs;
        as = jk * tau + as;
    };
    duration = t[0];
    advance(0);
    if (t[1] > 0) {
        duration += t[1];
        advance(1);
    }
}

}  // namespace velkor::tervak
