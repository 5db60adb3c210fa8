#pragma once

#include "velkor/tervak/input_parameter.hpp"

namespace velkor {

// A duration no trajectory through the input's intermediate positions can
// undercut while it keeps the velocity and acceleration limits; 0 where no
// such bound is cheap to give (moving start or target, limits per section,
// other control interfaces).
//
// Each joint runs through its positions in order. Wherever its direction
// turns, the trajectory has an extremum beyond the turning position, where
// its velocity is zero; between two such rests (or the start and target at
// rest) it covers at least the distance between the turning positions, which
// takes no less than the fastest rest-to-rest motion over that distance with
// the joint's velocity and acceleration limits.
double duration_lower_bound(tervak::InputParameter const& input);

}  // namespace velkor
