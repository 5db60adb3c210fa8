#include "number_text.hpp"

#include <charconv>

namespace velkor::python {

// to_chars writes printf's "%.*g" in the "C" locale, whatever locale a
// Python program has set for LC_NUMERIC.
std::string general_number(double value, int digits) {
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

std::string general_numbers(std::vector<double> const& values, int digits) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += general_number(values[i], digits);
    }
    return text;
}

}  // namespace velkor::python
