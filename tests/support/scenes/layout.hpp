#pragma once

#include <velkor/environment/environment.hpp>

#include "scene.hpp"

namespace velkor::scenes {

// The table the robot stands on: its top is the plane z = 0 of the world,
// the robot's base at the origin.
void add_table(Environment& environment);

// The obstacles of a layout, all in front of the robot (towards +x), each
// with the given safety margin (metres):
// - Shelf: 0.3 m deep from x = 0.5 m, 0.84 m wide; a bottom board on the
//   table, a middle board at 0.36 m and a top board at 0.72 m; a back wall,
//   two sides and a divider that splits the lower level into a left (+y) and
//   a right (-y) compartment.
// - Boxes: a tall box right in front of the robot, one to its left and one
//   behind it to the right.
// - Cage: a 0.45 m × 0.7 m pen of vertical bars, 0.4 m high, with rails at
//   half height and at the top, open above; its near side at x = 0.35 m.
void add_layout(Environment& environment, Layout layout, float margin);

}  // namespace velkor::scenes
