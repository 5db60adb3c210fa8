/*
 * Draws configurations by rejection: each attempt fills all joints from a seeded generator and is
 * kept only if the environment reports no collision. Rejected attempts advance the generator too,
 * so the sequence depends on the obstacles as well as on the seed.
 */
#include "random_configurations.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velkor::scenes {

RandomConfigurations::RandomConfigurations(std::shared_ptr<Environment> environment, std::shared_ptr<Robot> robot,
                                           std::uint64_t seed, std::optional<double> half_range)
    : environment(std::move(environment)),
      robot(std::move(robot)),
      low(this->robot->get_min_position()),
      high(this->robot->get_max_position()),
      state(seed) {
    // Narrowing comes before the finiteness check, so a joint without limits is accepted once a
    // half range is given. Limits of -6.28 to 6.28 with a half range of 3.14 become -3.14 to 3.14.
    for (std::size_t j = 0; j < low.size(); ++j) {
        if (half_range) {
            low[j] = std::max(low[j], -*half_range);
            high[j] = std::min(high[j], *half_range);
        }
        if (!std::isfinite(low[j]) || !std::isfinite(high[j])) {
            throw std::invalid_argument("random configurations need finite position limits");
        }
    }
}

// splitmix64, then the top 53 bits as a fraction.
double RandomConfigurations::uniform() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // The largest result is (2^53 - 1) / 2^53, so 1 is not reached.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

std::vector<double> RandomConfigurations::next() {
    std::vector<double> q(low.size());
    for (int attempt = 0; attempt < 100000; ++attempt) {
        for (std::size_t j = 0; j < q.size(); ++j) q[j] = low[j] + (high[j] - low[j]) * uniform();
        ++draw_count;
        if (!environment->check_collision(robot, q)) return q;
    }
    throw std::runtime_error("no collision-free joint position in 100000 draws");
}

}  // namespace velkor::scenes
