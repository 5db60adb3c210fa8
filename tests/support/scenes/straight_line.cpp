#include "straight_line.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::scenes {

std::optional<double> first_collision_on_line(Environment& environment, std::shared_ptr<Robot> const& robot,
                                              std::vector<double> const& a, std::vector<double> const& b,
                                              double max_step) {
    double longest = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j) longest = std::max(longest, std::abs(b[j] - a[j]));
    std::size_t const steps = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(longest / max_step)));
    std::vector<double> q(a.size());
    for (std::size_t k = 0; k <= steps; ++k) {
        double const s = static_cast<double>(k) / static_cast<double>(steps);
        for (std::size_t j = 0; j < a.size(); ++j) q[j] = a[j] + s * (b[j] - a[j]);
        if (environment.check_collision(robot, q)) return s;
    }
    return std::nullopt;
}

}  // namespace velkor::scenes
