/*
 * Reduces the candidate profiles of one degree of freedom to a Block: the shortest candidate plus
 * up to two duration intervals, each spanned by a pair of the others or, with two candidates, by
 * both. Candidates are compared by t_sum[6] alone, while the stored durations add the brake. Array
 * order matters, because form_block pairs neighbours cyclically.
 */
#include "velkor/tervak/block.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

namespace {

double total_duration(Profile const& profile) {
    return profile.t_sum[6] + profile.brake.duration;
}

Block::Interval make_interval(Profile const& first, Profile const& second) {
    const double t_first = total_duration(first);
    const double t_second = total_duration(second);
    if (t_second > t_first) {
        return Block::Interval{t_first, t_second, second};
    }
    return Block::Interval{t_second, t_first, first};
}

// Clears both intervals, so it has to run before a or b is assigned.
void set_minimum(Block& block, Profile const& profile) {
    block.p_min = profile;
    block.t_min = total_duration(profile);
    block.a.reset();
    block.b.reset();
}

}  // namespace

bool form_block(Block& block, Profile* profiles, std::size_t n) {
    if (n == 1) {
        set_minimum(block, profiles[0]);
        return true;
    }

    if (n == 2) {
        if (std::abs(profiles[0].t_sum[6] - profiles[1].t_sum[6]) < 1.7763568394002505e-15) {
            set_minimum(block, profiles[0]);
            return true;
        }
        const std::size_t chosen = profiles[1].t_sum[6] <= profiles[0].t_sum[6] ? 1 : 0;
        set_minimum(block, profiles[chosen]);
        block.a = make_interval(profiles[chosen], profiles[1 - chosen]);
        return true;
    }

    // Four candidates are accepted only as three plus a near duplicate of opposite direction. A
    // match of 0 and 1 shifts the array down over entry 1; the other matches drop entry 3 through
    // n = 3.
    if (n == 4) {
        auto close = [&](std::size_t i, std::size_t k, double tolerance) {
            return std::abs(profiles[i].t_sum[6] - profiles[k].t_sum[6]) < tolerance &&
                   profiles[i].direction != profiles[k].direction;
        };
        if (close(0, 1, 7.105427357601002e-15)) {
            profiles[1] = profiles[2];
            profiles[2] = profiles[3];
        } else if (!close(2, 3, 5.684341886080802e-14) && !close(0, 3, 5.684341886080802e-14)) {
            return false;
        }
        n = 3;
    }

    if (n == 3 || n == 5) {
        std::size_t m = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (profiles[i].t_sum[6] < profiles[m].t_sum[6]) {
                m = i;
            }
        }
        // Walks cyclically from the shortest: with n = 5 and m = 3, index(1) to index(4) give 4,
        // 0, 1, 2. Sorting the candidates by duration beforehand would change the pairs.
        auto index = [&](std::size_t k) { return (m + k) % n; };
        set_minimum(block, profiles[m]);
        if (n == 3) {
            block.a = make_interval(profiles[index(1)], profiles[index(2)]);
        } else if (profiles[index(1)].direction == profiles[index(2)].direction) {
            block.a = make_interval(profiles[index(1)], profiles[index(2)]);
            block.b = make_interval(profiles[index(3)], profiles[index(4)]);
        } else {
            block.a = make_interval(profiles[index(1)], profiles[index(4)]);
            block.b = make_interval(profiles[index(2)], profiles[index(3)]);
        }
        return true;
    }

    // Reached for zero or more than five candidates; the block is left as it was.
    return false;
}

// The tolerance is absolute up to b = 1 and grows with b beyond that.
bool same_duration(double a, double b) { return std::abs(a - b) < 1.7763568394002505e-15 * std::max(1.0, b); }

// Compacts in place, keeping the first of each group in order; entries past the returned count are
// leftovers.
std::size_t drop_repeated_durations(Profile* profiles, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = profiles[i].t_sum[6];
        bool repeated = false;
        for (std::size_t k = 0; k < kept && !repeated; ++k) {
            repeated = same_duration(profiles[k].t_sum[6], t);
        }
        if (!repeated) {
            if (kept != i) {
                profiles[kept] = profiles[i];
            }
            ++kept;
        }
    }
    return kept;
}

}  // namespace velkor::tervak
