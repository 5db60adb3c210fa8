#include "velkor/tervak/velocity_step2.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

namespace {
constexpr double eps = 2.220446049250313e-16;
using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;
}  // namespace

VelocityStep2::VelocityStep2(double tf_, double v0, double a0_, double vf, double af_, double aMax, double aMin,
                             double jMax)
    : a0(a0_), tf(tf_), af(af_), a_max(aMax), a_min(aMin), j_max(jMax), vd(vf - v0) {}

bool VelocityStep2::time_acc0(Profile& profile, double aMax, double aMin, double jMax) {
    const double j = jMax;
    {
        const double r =
            std::sqrt(tf * tf + (2 * j * ((a0 + af) * tf - 2 * vd) - (a0 - af) * (a0 - af)) / (j * j));
        const double t0 = (tf - r) / 2 + (af - a0) / (2 * j);
        profile.t = {t0, r, tf - (t0 + r), 0, 0, 0, 0};
        if (profile.check_velocity_control<JP::UpDownDownUp, LC::Acc0>(jMax, aMax, aMin)) {
            profile.pf = profile.p[7];
            return true;
        }
    }
    {
        const double q = j * tf + a0 - af;
        const double t0 = (vd - a0 * tf) / q - (af - a0) * (af - a0) / (2 * j * q);
        const double t1 = (a0 - af) / j + tf;
        profile.t = {t0, t1, 0, 0, tf - (t1 + t0), 0, 0};
        if (profile.check_velocity_control<JP::UpDownUpDown, LC::Acc0>(jMax, aMax, aMin)) {
            profile.pf = profile.p[7];
            return true;
        }
    }
    profile.t = {0, (a0 - af) / j + tf, 0, 0, (af - a0) / j, 0, 0};
    if (profile.check_velocity_control<JP::UpDownUpDown, LC::Acc0>(jMax, aMax, aMin)) {
        profile.pf = profile.p[7];
        return true;
    }
    return false;
}

bool VelocityStep2::time_acc0_long_plateau(Profile& profile, double aMax, double aMin, double jMax) {
    // The first candidate of time_acc0 again, for long durations: there r is
    // close to tf, and tf - r loses its digits to cancellation; the plateau
    // multiplies the error of its acceleration into the final velocity. Here
    // tf - r is written without the difference, and the last ramp is taken
    // from the first. At the minimum duration itself (a DOF that another one
    // of equal duration limits) the plateau vanishes: its radicand is zero
    // then and may round below it.
    const double j = jMax;
    const double rest = (2 * j * ((a0 + af) * tf - 2 * vd) - (a0 - af) * (a0 - af)) / (j * j);
    const double r = std::sqrt(std::max(0.0, tf * tf + rest));
    const double tf_minus_r = -rest / (tf + r);
    const double t0 = tf_minus_r / 2 + (af - a0) / (2 * j);
    const double t2 = t0 + (a0 - af) / j;
    profile.t = {t0, tf - (t0 + t2), t2, 0, 0, 0, 0};
    if (profile.check_velocity_control<JP::UpDownDownUp, LC::Acc0>(jMax, aMax, aMin)) {
        profile.pf = profile.p[7];
        return true;
    }
    // There the two ramps alone fill the duration (rounding leaves the
    // plateau empty or a few picoseconds long).
    if (profile.check_velocity_control<JP::UpDownDownUp, LC::None>(jMax, aMax, aMin)) {
        profile.pf = profile.p[7];
        return true;
    }
    return false;
}

bool VelocityStep2::time_none(Profile& profile, double aMax, double aMin, double jMax) {
    if (std::abs(a0) < eps && std::abs(af) < eps && std::abs(vd) < eps) {
        profile.t = {0, tf, 0, 0, 0, 0, 0};
        if (profile.check_velocity_control<JP::UpDownDownUp, LC::None>(jMax, aMax, aMin)) {
            profile.pf = profile.p[7];
            return true;
        }
    }
    const double g = 2 * (tf * af - vd);
    const double t0 = g / (af - a0);
    profile.t = {t0, tf - t0, 0, 0, 0, 0, 0};
    const double jf = (a0 - af) * (a0 - af) / g;
    if (std::abs(jf) < std::abs(jMax) + 1e-12 &&
        profile.check_velocity_control<JP::UpDownDownUp, LC::None>(jf, aMax, aMin)) {
        profile.pf = profile.p[7];
        return true;
    }
    return false;
}

bool VelocityStep2::get_profile(Profile& profile) {
    const bool up_first = vd > 0;
    const double aMax1 = up_first ? a_max : a_min, aMin1 = up_first ? a_min : a_max;
    const double jMax1 = up_first ? j_max : -j_max;
    // The long-plateau form only as a last resort, so that every profile
    // found before stays as it is.
    return time_acc0(profile, aMax1, aMin1, jMax1) || time_none(profile, aMax1, aMin1, jMax1) ||
           time_acc0(profile, aMin1, aMax1, -jMax1) || time_none(profile, aMin1, aMax1, -jMax1) ||
           time_acc0_long_plateau(profile, aMax1, aMin1, jMax1) ||
           time_acc0_long_plateau(profile, aMin1, aMax1, -jMax1);
}

}  // namespace velkor::tervak
