#pragma once

// The convex shapes of meshes, built once per mesh. A robot's links enter
// the collision world again with every request, and building a hull (its
// vertex neighbours and their check) costs far more than recognising its
// mesh: a mesh equal bit for bit to one whose shape is still in use shares
// that shape. Shapes are never changed once built, so any thread may share them.

#include <memory>
#include <string>

#include <fcl/geometry/shape/convex.h>

#include "velkor/collision/hull_box_queries.hpp"
#include "velkor/convex.hpp"

namespace velkor {

struct HullShape {
    std::shared_ptr<fcl::Convex<double>> shape;
    std::shared_ptr<HullSupport const> support;
};

// The shape of the hull of all the vertices of `mesh`: over the vertices its
// triangles use, with those triangles for faces (vertices within them that
// no triangle uses are left out, so the shape's vertex walk stays on the
// hull); where a vertex lies beyond the triangles, over the hull's own
// faces. A mesh that is not usable raises a VelkorError naming `owner`.
HullShape hull_shape(Convex const& mesh, std::string const& owner);

}  // namespace velkor
