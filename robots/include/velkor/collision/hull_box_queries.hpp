#pragma once

// The overlap test and the distance of a convex hull and a box without the
// general collision queries around them. fcl::collide answers the first
// with libccd's MPR on FCL's own support functions, fcl::distance the second
// with FCL's GJK distance on them; these run the same algorithms with the
// same settings and the same support points, found without the queries'
// allocations: the hull's extreme vertex is walked to from where the last
// walk ended.

#include <memory>
#include <optional>
#include <vector>

#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/convex.h>
#include <Eigen/Core>

#include "velkor/frame.hpp"

namespace velkor {

class CollisionObject;

// How a hull finds its vertex farthest along a direction: by scanning all
// vertices, or by walking its edges (as the hull's own search does: over 32
// vertices on a closed mesh).
class HullSupport {
public:
    explicit HullSupport(std::shared_ptr<fcl::Convex<double> const> hull);

    // The vertex farthest along `d` (in the hull's frame), the one the
    // hull's own search returns. `start` is where a walk begins; it receives
    // the vertex found.
    Eigen::Vector3d const& extreme(Eigen::Vector3d const& d, int& start) const;

    // Walks from vertex `at` downhill on `value` (of a vertex index) to a
    // vertex none of whose neighbours has a lower value, and leaves it in
    // `at`. On a convex hull and a linear value that vertex has the lowest
    // value of all. False (and `at` as it was) when the hull is scanned, not
    // walked, or when a neighbour has exactly the same value.
    template <typename Value>
    bool lowest(Value const& value, int& at) const;

private:
    std::shared_ptr<fcl::Convex<double> const> hull;
    std::vector<Eigen::Vector3d> const& vertices;
    bool walks = false;
    std::vector<int> first;       // per vertex, where its neighbours begin in `neighbours`; one more at the end
    std::vector<int> neighbours;
};

template <typename Value>
bool HullSupport::lowest(Value const& value, int& at) const {
    if (!walks) return false;
    int k = at;
    double low = value(static_cast<std::size_t>(k));
    for (bool moved = true; moved;) {
        moved = false;
        for (int n = first[static_cast<std::size_t>(k)]; n < first[static_cast<std::size_t>(k) + 1]; ++n) {
            int const next = neighbours[static_cast<std::size_t>(n)];
            double const v = value(static_cast<std::size_t>(next));
            if (v < low) {
                k = next;
                low = v;
                moved = true;
                break;
            }
        }
    }
    for (int n = first[static_cast<std::size_t>(k)]; n < first[static_cast<std::size_t>(k) + 1]; ++n) {
        if (value(static_cast<std::size_t>(neighbours[static_cast<std::size_t>(n)])) == low) return false;
    }
    at = k;
    return true;
}

// Whether one part is a hull and the other a box: the pairs the queries
// below answer.
bool is_hull_box(CollisionObject const& a, CollisionObject const& b);

// Whether the two parts overlap (margins aside), as fcl::collide without
// contacts answers it.
bool hull_box_overlap(CollisionObject const& a, CollisionObject const& b);

// The same for a hull (with its support search) and a box given by itself,
// as fcl::collide of the hull's part and that box answers it.
bool hull_overlaps_box(CollisionObject const& hull, fcl::Box<double> const& box, Frame const& pose);

// How deep the two parts overlap, as fcl::collide with contacts answers it;
// nothing when they do not overlap.
std::optional<double> hull_box_penetration(CollisionObject const& a, CollisionObject const& b);

// The distance of the two parts as fcl::distance answers it with the given
// convergence tolerance (negative when they overlap).
double hull_box_distance(CollisionObject const& a, CollisionObject const& b, double tolerance);

}  // namespace velkor
