#pragma once

#include <cstddef>
#include <vector>

namespace velkor {

// Intermediate positions as one optimisation vector and back: position 0's
// values first, then position 1's, and so on.
std::vector<double> to_flattened(std::vector<std::vector<double>> const& positions, std::size_t degrees_of_freedom);

// ⌊x.size / degrees_of_freedom⌋ positions; trailing values that fill no whole
// position are ignored, and no positions come out for 0 degrees of freedom.
std::vector<std::vector<double>> from_flattened(std::vector<double> const& x, std::size_t degrees_of_freedom);

// `count` copies of `values`, one after another.
std::vector<double> repeat_vector(std::vector<double> const& values, std::size_t count);

}  // namespace velkor
