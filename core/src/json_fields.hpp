#pragma once

// Values of the obstacle and convex readers (internal header). A value of
// the wrong JSON type raises the JSON library's own type error, as its
// checked accesses do; these helpers refuse, with that same error, what
// those accesses would let through.

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "number_parse.hpp"

namespace velkor::detail {

// A number. The JSON library would read true as 1 and false as 0; a boolean
// gets its type error like any other value that is no number.
double number(nlohmann::json const& value);

// An array that the reader walks element by element. The library would walk
// an object's values, or a string or number as a list of itself.
nlohmann::json::array_t const& array(nlohmann::json const& value);

}  // namespace velkor::detail
