#pragma once

#include "velkor/point.hpp"

namespace velkor {

// Operations on targets as a whole.
struct PointImpl {
    // Whether two targets stand for the same thing: joint positions and
    // waypoints coincide within the joint tolerance (a bare joint position
    // being the waypoint at rest), Cartesian waypoints within the Cartesian
    // tolerance, multi-robot points entry by entry under the same arm names,
    // and regions when all their bounds do (a Cartesian region's frame too).
    // A NaN value coincides with nothing. Targets of other kinds differ.
    static bool is_equal(Point const& a, Point const& b);
    static bool is_equal(ExactPoint const& a, ExactPoint const& b);
};

}  // namespace velkor
