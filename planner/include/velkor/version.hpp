#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velkor {

// Major, minor and patch number of the loaded library.
extern std::array<std::uint64_t, 3> const version_number;

// The numbers as unsigned decimals joined by "." (for instance 0.0.36).
std::string version_string(std::array<std::uint64_t, 3> const& numbers = version_number);

}  // namespace velkor
