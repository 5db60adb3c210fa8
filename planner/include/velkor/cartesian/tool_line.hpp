#pragma once

#include "velkor/frame.hpp"
#include "velkor/tervak/input_parameter.hpp"

namespace velkor::motion {

// A straight tool line from pose `from` to pose `to` in the six pose
// coordinates: the coordinates are taken in `base` = from · Q⁻¹, a frame fixed
// to `from` and turned a quarter about x (Q), so that the Euler angles of a
// small turn stay clear of their wrap; a pose p of the line is base ·
// Frame::from_euler(p). Position control, phase synchronisation and a
// continuous duration (rounded to whole periods the coordinates would drift
// apart and the tool leave the line); at rest at both ends; the limits are
// left to the caller.
struct ToolLine {
    Frame base;
    tervak::InputParameter input;
};

ToolLine tool_line(Frame const& from, Frame const& to);

// Gives the coordinates that move limits in proportion to their distances,
// the tightest of each kind among them: the limits of the one profile that,
// scaled to each coordinate, keeps every coordinate within its own. Phase
// synchronisation then always holds the coordinates in phase. With limits
// of their own, a coordinate that the limiting one's profile, scaled, would
// break left the generator to synchronise them in time only, and the tool
// strayed from the line by millimetres (in random lines: one in thirty of
// a Panda, one in a thousand or fewer of seven other arms). The coordinate
// that moves farthest gets the limits exactly and sets the duration; the
// others get them a billionth looser, so that rounding cannot make one of
// them set the duration or fail its check. Coordinates that stay keep
// their limits.
void limit_in_proportion(tervak::InputParameter& input);

}  // namespace velkor::motion
