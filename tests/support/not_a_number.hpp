#pragma once

#include <limits>

namespace velkor::testing {

// A quiet NaN, for inputs that must be refused.
inline constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace velkor::testing
