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

}  // namespace velkor::motion
