#pragma once

#include <array>
#include <string>

#include "velkor/frame.hpp"

namespace velkor::python {

// The ten-argument constructor: Euler angles when the quaternion is the
// default (1, 0, 0, 0), the quaternion when all angles are zero; both given
// throws VelkorError "frame". The comparisons are exact.
Frame frame_from_parameters(double x, double y, double z, double a, double b, double c,
                            double qw, double qx, double qy, double qz);

// a * b: b applied first, then a. The bottom row is written as (0, 0, 0, 1).
Frame compose(Frame const& a, Frame const& b);

// The rigid inverse (transposed rotation block), not a general matrix inverse.
Frame rigid_inverse(Frame const& frame);

std::array<double, 3> translation_of(Frame const& frame);

// The rotation block as quaternion [w, x, y, z] by the trace method; the sign
// is left as the method gives it.
std::array<double, 4> quaternion_of(Frame const& frame);

// The same rotation block without translation.
Frame rotation_of(Frame const& frame);

// "<velkor.Frame with position=[x, y, z], orientation=[a, b, c]>", every number
// fixed-point with four decimals.
std::string frame_repr(Frame const& frame);

}  // namespace velkor::python
