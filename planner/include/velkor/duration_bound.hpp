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
// rest) it covers at least the distance between the turning positions. Over
// any stretch of consecutive sections, a joint therefore needs at least its
// fastest motion through that stretch's positions: rest to rest between
// turns, from or to rest where the stretch meets a turn, the start or the
// target, and at full speed where it meets neither. All joints share the
// section times, so the bound is the smallest total of section times that
// leaves every stretch at least every joint's time for it.
//
// With `stops_at_every_position`, the bound of a trajectory that passes every
// intermediate position at rest without acceleration, as the waypoints
// calculator makes it with its optimisation switched off: no lower than
// the sum of each section's slowest joint from rest to rest.
double duration_lower_bound(tervak::InputParameter const& input, bool stops_at_every_position = false);

// A duration no trajectory through the input's positions can undercut while
// each joint keeps the larger of its velocity limit and the speeds its ends
// reach (an end's speed, grown by what its acceleration adds at the jerk
// limit), whatever the ends: its travel over that speed. Coarser than the
// bound above, it also holds where an end moves; 0 where the input gives no
// usable limit (limits per section, other control interfaces, wrong sizes).
double travel_lower_bound(tervak::InputParameter const& input);

}  // namespace velkor
