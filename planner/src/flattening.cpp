/*
 * Converts between a list of joint positions and one flat vector that lays them end to end, so
 * value i of position k sits at k * degrees_of_freedom + i.
 */
#include "velkor/flattening.hpp"

#include <cstddef>

namespace velkor {

std::vector<double> to_flattened(std::vector<std::vector<double>> const& positions, std::size_t degrees_of_freedom) {
    std::vector<double> x;
    x.reserve(positions.size() * degrees_of_freedom);
    for (auto const& position : positions) {
        // Exactly `degrees_of_freedom` values per position, so that the layout holds.
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) x.push_back(i < position.size() ? position[i] : 0.0);
    }
    return x;
}

std::vector<std::vector<double>> from_flattened(std::vector<double> const& x, std::size_t degrees_of_freedom) {
    std::vector<std::vector<double>> positions;
    // Returning here keeps the division below from dividing by zero.
    if (degrees_of_freedom == 0) return positions;
    // Integer division drops an incomplete tail: 7 values at 3 degrees of freedom give 2
    // positions, and the seventh value is ignored.
    std::size_t const count = x.size() / degrees_of_freedom;
    positions.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        auto const first = x.begin() + static_cast<std::ptrdiff_t>(k * degrees_of_freedom);
        positions.emplace_back(first, first + static_cast<std::ptrdiff_t>(degrees_of_freedom));
    }
    return positions;
}

std::vector<double> repeat_vector(std::vector<double> const& values, std::size_t count) {
    std::vector<double> repeated;
    repeated.reserve(values.size() * count);
    // Whole copies follow each other, so {1, 2} with a count of 2 gives {1, 2, 1, 2}.
    for (std::size_t k = 0; k < count; ++k) repeated.insert(repeated.end(), values.begin(), values.end());
    return repeated;
}

}  // namespace velkor
