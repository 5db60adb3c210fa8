/*
 * Reads a signed decimal number that fits 32 bits from the start of a string; text after the
 * digits is ignored, so "8x" gives 8.
 */
#include "velkor/parallelization.hpp"

#include <cctype>
#include <limits>

namespace velkor {

std::optional<std::int64_t> parse_parallelization(char const* text) {
    if (text == nullptr) return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*text))) return std::nullopt;
    // Magnitude of the int32 minimum: 2147483648 must survive the loop so that "-2147483648"
    // parses, while leaving beyond it keeps `value` from overflowing.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace velkor
