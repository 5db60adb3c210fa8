/*
 * Fixes the version numbers from build macros and turns any such triple into dotted text.
 */
#include "velkor/version.hpp"

namespace velkor {

std::array<std::uint64_t, 3> const version_number{
    VELKOR_VERSION_MAJOR, VELKOR_VERSION_MINOR, VELKOR_VERSION_PATCH};

std::string version_string(std::array<std::uint64_t, 3> const& numbers) {
    // No padding: {1, 4, 0} gives "1.4.0".
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

}  // namespace velkor
