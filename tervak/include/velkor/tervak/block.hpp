#pragma once

#include <cstddef>
#include <optional>

#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Minimum-duration result of one degree of freedom: the fastest profile and
// up to two open intervals of durations for which no profile exists.
struct Block {
    struct Interval {
        double left{0.0};
        double right{0.0};
        Profile profile{};  // a valid profile of duration `right`
    };

    Profile p_min{};
    double t_min{0.0};
    std::optional<Interval> a;
    std::optional<Interval> b;

    bool is_blocked(double t) const {
        return t < t_min || (a && a->left < t && t < a->right) || (b && b->left < t && t < b->right);
    }
};

// Condenses n valid profiles (same start and target, different durations)
// into a block. False when the count cannot be condensed (0, 4 without a
// duplicate pair, 6 or more); the block is then left untouched.
bool form_block(Block& block, Profile* profiles, std::size_t n);

// Whether two profile durations are one to rounding.
bool same_duration(double a, double b);

// Removes every profile whose duration repeats that of an earlier one (to
// rounding), keeping the order of the others; returns the count left.
std::size_t drop_repeated_durations(Profile* profiles, std::size_t n);

}  // namespace velkor::tervak
