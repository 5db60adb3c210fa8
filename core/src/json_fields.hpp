#pragma once

// Values of the obstacle and convex readers (internal header). A value of
// the wrong JSON type raises the JSON library's own type error, as its
// checked accesses do; these helpers refuse, with that same error, what
// those accesses would let through.

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace velkor::detail {

// A number. The JSON library would read true as 1 and false as 0; a boolean
// gets its type error like any other value that is no number.
double number(nlohmann::json const& value);

// An array that the reader walks element by element. The library would walk
// an object's values, or a string or number as a list of itself.
nlohmann::json::array_t const& array(nlohmann::json const& value);

// A number as the float it is kept in. Beyond the float range it is
// infinite (a plain conversion of such a value is undefined), so that a
// check of the float refuses it.
inline float as_float(double value) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (std::abs(value) > std::numeric_limits<float>::max()) return value > 0.0 ? infinity : -infinity;
    return static_cast<float>(value);
}

}  // namespace velkor::detail
