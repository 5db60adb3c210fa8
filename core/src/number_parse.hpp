#pragma once

// Locale-independent number parsing for the mesh readers (internal header).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace velkor::detail {

// Whether a numeral that std::from_chars found out of range lies below the
// smallest denormal (rather than beyond the largest double): its exponent is
// negative or, without one, its whole part is zero.
inline bool underflows(std::string_view numeral) {
    auto const exponent = numeral.find_first_of("eE");
    std::string_view const whole = numeral.substr(0, numeral.find('.'));
    return exponent != std::string_view::npos ? exponent + 1 < numeral.size() && numeral[exponent + 1] == '-'
                                              : whole.find_first_not_of('0') == std::string_view::npos;
}

// The number at the start of `text` (an optional sign, then the longest
// numeric prefix), or empty when there is none. Never depends on LC_NUMERIC.
inline std::optional<double> parse_double_prefix(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double value = 0.0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::invalid_argument) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow, which leave the value unset: what strtod
        // gives instead, infinity (refused later as not finite) or zero.
        std::string_view const numeral(text.data(), static_cast<std::size_t>(end - text.data()));
        value = underflows(numeral) ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// A number as the float it is kept in. Beyond the float range it is
// infinite (a plain conversion of such a value is undefined), so that a
// check of the float refuses it.
inline float as_float(double value) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (std::abs(value) > std::numeric_limits<float>::max()) return value > 0.0 ? infinity : -infinity;
    return static_cast<float>(value);
}

// A whole word as a number: the entire text must be numeric. A number too
// small for a double reads as zero, as stream extraction reads it; one too
// large for it, "inf" and "nan" are no number, as for stream extraction.
inline std::optional<double> parse_double_word(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0.0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range && underflows(text)) {
        value = 0.0;
    } else if (ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The unsigned integer at the start of `text` (after an optional '+'), or empty.
inline std::optional<std::uint64_t> parse_unsigned_prefix(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace velkor::detail
