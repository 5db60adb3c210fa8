#pragma once

#include <string>
#include <vector>

namespace velkor::python {

// A number in C's general notation (printf "%.*g") with `digits` significant
// digits: 2.34568, 1.23457e+06, 0.
std::string general_number(double value, int digits);

// The numbers in general notation, joined by ", ".
std::string general_numbers(std::vector<double> const& values, int digits);

}  // namespace velkor::python
