#pragma once

#include <array>
#include <cstddef>

#include "velkor/tervak/block.hpp"
#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Minimum-duration search of one degree of freedom under velocity control
// (target velocity and acceleration; the final position is free).
class VelocityStep1 {
public:
    VelocityStep1(double v0, double a0, double vf, double af, double aMax, double aMin, double jMax);

    bool get_profile(Profile const& input, Block& block);

private:
    static constexpr std::size_t capacity = 3;

    double a0, af;
    double a_max, a_min, j_max;
    double vd;
    std::array<Profile, capacity> found_profiles;
    std::size_t found_count{0};

    void add_profile(Profile const& working);
    void time_acc0(Profile& working, double aMax, double aMin, double jMax, bool stop_at_first);
    void time_none(Profile& working, double aMax, double aMin, double jMax, bool stop_at_first);
};

}  // namespace velkor::tervak
