#pragma once

#include <string>
#include <vector>

namespace velkor::robots::urdf {

// The numbers of a URDF number list ("0 0.1 -2"), separated by blanks; an
// empty (or blank) text gives (0, 0, 0). Parsed independently of the locale;
// a piece that is not a number raises a VelkorError ("urdf").
std::vector<double> parse_vector(std::string const& text);

}  // namespace velkor::robots::urdf
