#pragma once

// Cheap exact proofs that settle a narrow test of two parts before the
// general shape queries run. Each proof only ever answers what those queries
// answer: "apart" needs a separation beyond the margin by `proof_slack`, well
// above the queries' own error, and "in contact" a point of one part that
// lies that much inside the margin of the other. What no proof settles is
// left to the shape queries.

#include <optional>

#include "velkor/collision/collision_object.hpp"

namespace velkor {

// How far beyond (or inside) the margin a proof needs the parts to be [m].
inline constexpr double proof_slack = 1e-6;

// Whether two hulls lie farther than `margin` apart along the line through
// their posed box centres.
bool hulls_apart(CollisionObject const& a, CollisionObject const& b, double margin);

// Whether a hull lies farther than `margin` from the solid box `box`, given
// in the frame `frame`, by the axes of the hull-and-box proof below. False
// for a part that is no hull.
bool hull_apart_from_box(CollisionObject const& hull, Eigen::AlignedBox3d const& box, Frame const& frame,
                         double margin);

// The answer of parts_in_contact when a proof settles it: false for parts
// proven apart; true for parts proven closer than the margin, only when
// `yes_no` (the caller reads no distance). Nothing otherwise.
//
// A hull and a box are apart when the hull's vertices all lie beyond the box
// grown by the margin along one of a few axes: the box's face normals on the
// side of the hull, the direction from the box to the hull's centre and
// from the box to the nearest vertex found on those. They are near when one
// of the vertices found lies within the margin of the box.
std::optional<bool> proven_contact(CollisionObject const& a, CollisionObject const& b, double margin, bool yes_no);

}  // namespace velkor
