#include "velkor/tervak/velocity_step1.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

namespace {
constexpr double eps = 2.220446049250313e-16;
using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;
}  // namespace

VelocityStep1::VelocityStep1(double v0, double a0_, double vf, double af_, double aMax, double aMin, double jMax)
    : a0(a0_), af(af_), a_max(aMax), a_min(aMin), j_max(jMax), vd(vf - v0) {
    for (auto& profile : found_profiles) {
        profile.brake.duration = 0.0;
    }
}

void VelocityStep1::add_profile(Profile const& working) {
    // A candidate whose duration repeats a held one adds nothing to the block
    // and is not counted: with a boundary acceleration on its limit the two
    // plateau forms coincide, and counted twice they took the slot of a
    // profile that bounds a blocked interval (or made the block's form wrong).
    for (std::size_t k = 0; k < std::min(found_count, capacity); ++k) {
        if (same_duration(working.t_sum[6], found_profiles[k].t_sum[6])) {
            return;
        }
    }
    // Accepted candidates beyond the slot count are dropped: block formation
    // handles at most three.
    if (found_count < capacity) {
        found_profiles[found_count] = working;
        found_profiles[found_count].pf = working.p[7];
    }
    if (found_count <= capacity) {
        ++found_count;
    }
}

void VelocityStep1::time_none(Profile& working, double aMax, double aMin, double jMax, bool stop_at_first) {
    const double h = std::sqrt(vd * jMax + (a0 * a0 + af * af) / 2);
    working.t = {-(a0 + h) / jMax, 0, -(af + h) / jMax, 0, 0, 0, 0};
    if (working.check_velocity_control<JP::UpDownDownUp, LC::None>(jMax, aMax, aMin)) {
        add_profile(working);
        if (stop_at_first) {
            return;
        }
    }
    working.t = {(h - a0) / jMax, 0, (h - af) / jMax, 0, 0, 0, 0};
    if (working.check_velocity_control<JP::UpDownDownUp, LC::None>(jMax, aMax, aMin)) {
        add_profile(working);
    }
}

void VelocityStep1::time_acc0(Profile& working, double aMax, double aMin, double jMax, bool stop_at_first) {
    working.t = {(aMax - a0) / jMax, (2 * jMax * vd + a0 * a0 + af * af - 2 * aMax * aMax) / (2 * aMax * jMax),
                 (aMax - af) / jMax, 0, 0, 0, 0};
    if (working.check_velocity_control<JP::UpDownDownUp, LC::Acc0>(jMax, aMax, aMin)) {
        add_profile(working);
        if (stop_at_first) {
            return;
        }
    }
    working.t = {(aMax - a0) / jMax, (2 * jMax * vd + a0 * a0 - af * af) / (2 * aMax * jMax), 0, 0,
                 (af - aMax) / jMax, 0, 0};
    if (working.check_velocity_control<JP::UpDownUpDown, LC::Acc0>(jMax, aMax, aMin)) {
        add_profile(working);
    }
}

bool VelocityStep1::get_profile(Profile const& input, Block& block) {
    Profile working = input;
    found_count = 0;
    if (std::abs(af) < eps) {
        const bool up_first = vd >= 0;
        const double aMax1 = up_first ? a_max : a_min, aMin1 = up_first ? a_min : a_max;
        const double jMax1 = up_first ? j_max : -j_max;
        time_none(working, aMax1, aMin1, jMax1, true);
        if (found_count == 0) {
            time_acc0(working, aMax1, aMin1, jMax1, true);
        }
        if (found_count == 0) {
            time_none(working, aMin1, aMax1, -jMax1, true);
        }
        if (found_count == 0) {
            time_acc0(working, aMin1, aMax1, -jMax1, true);
        }
    } else {
        time_none(working, a_max, a_min, j_max, false);
        time_none(working, a_min, a_max, -j_max, false);
        time_acc0(working, a_max, a_min, j_max, false);
        time_acc0(working, a_min, a_max, -j_max, false);
    }
    // More distinct candidates than the slots hold: the block would miss one.
    return found_count <= capacity && form_block(block, found_profiles.data(), found_count);
}

}  // namespace velkor::tervak
