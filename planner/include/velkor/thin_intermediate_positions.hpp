#pragma once

#include <vector>

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::motion {

// The intermediate positions of `input` that must be kept so that every
// dropped one lies near the straight joint-space segment between the kept
// neighbours (the current and target positions counting as kept): within
// `tolerances[j]` of the segment in every joint j, at one common segment
// parameter in [0, 1]. Walks the positions once, extending the segment from
// the last kept position as long as every point it spans lies near it. Uses
// the generator's joint count; every position and the tolerances must hold
// that many values.
std::vector<std::vector<double>> thin_intermediate_positions(tervak::Tervak const& generator,
                                                             tervak::InputParameter const& input,
                                                             std::vector<double> const& tolerances);

}  // namespace velkor::motion
