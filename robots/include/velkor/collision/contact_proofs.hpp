#pragma once

// Cheap exact proofs that settle a narrow test of two parts before the
// general shape queries run. Each proof only ever answers what those queries
// answer: "apart" needs a separation beyond the margin by `proof_slack`, well
// above the queries' own error, and "in contact" a point of one part that
// lies that much inside the margin of the other. What no proof settles is
// left to the shape queries.

#include <optional>
#include <span>

#include <Eigen/Core>

#include "velkor/collision/collision_object.hpp"

namespace velkor {

// How far beyond (or inside) the margin a proof needs the parts to be [m].
inline constexpr double proof_slack = 1e-6;

// Whether the hull spanned by `vertices` (given in the frame of a box with
// half sizes `half` about its origin) lies farther than `margin` from the box:
// a separating axis of the hull and the box grown by the margin among the
// box's face normals, the direction from the box to the hull's centre
// `centre` and the directions from the box to its nearest vertex, and their
// crossings with the box's edges.
bool hull_apart_from_solid(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& centre,
                           Eigen::Vector3d const& half, double margin);

// Whether a vertex (in the box's frame) lies within the margin of the box by
// more than the slack, which proves the hull closer than the margin.
bool hull_near_solid(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& half, double margin);

// Whether two hulls lie farther than `margin` apart along the line through
// their posed box centres.
bool hulls_apart(CollisionObject const& a, CollisionObject const& b, double margin);

// The answer of parts_in_contact when a proof settles it: false for parts
// proven apart; true for parts proven closer than the margin, only when
// `yes_no` (the caller reads no distance). Nothing otherwise.
std::optional<bool> proven_contact(CollisionObject const& a, CollisionObject const& b, double margin, bool yes_no);

}  // namespace velkor
