#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Geometry>

#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"

namespace fcl {
template <typename S>
class CollisionGeometry;
}

namespace velkor {

class HeightFieldCells;
class HullSupport;

// The settings of one tested pair of collision parts.
struct CollisionRequest {
    // Surfaces closer than this count as a collision [m].
    double security_margin = 0.0;
    double distance_upper_bound = std::numeric_limits<double>::max();
    // Compute the signed distance of a pair in contact (the depth queries read it).
    bool enable_contact = false;
};

// One collision part of an obstacle, posed in the world, with a world box
// that encloses it. A mesh's box is first the posed box of its own frame; the
// box around its posed vertices is worked out only when a check needs it.
class CollisionObject {
public:
    // The parts of an obstacle's geometry (several for a list of meshes, none
    // for an empty list). Raises a VelkorError for geometry the collision
    // check cannot use (no vertices, bad indices, negative sizes, bad depth maps).
    static std::vector<CollisionObject> parts_of(Obstacle const& obstacle);

    void set_pose(Frame const& pose);
    Frame const& pose() const { return pose_; }
    // Cheap to keep up to date; tight except for meshes.
    Eigen::AlignedBox3d const& aabb() const { return aabb_; }
    // The smallest world box around the geometry.
    Eigen::AlignedBox3d const& tight_aabb() const;
    // A box around the geometry in its own frame (empty for height fields):
    // posed, it bounds the part as tightly as the tight world box for most
    // parts at an angle, at the cost of a few products instead of one per vertex.
    Eigen::AlignedBox3d const& local_box() const { return local_box_; }
    // The local box's half sizes, and its centre posed in the world.
    Eigen::Vector3d const& local_half_sizes() const { return local_half_; }
    Eigen::Vector3d const& posed_box_centre() const { return posed_centre_; }
    Obstacle const* obstacle() const { return obstacle_; }
    // A box part (its half sizes are the local half sizes, about its own origin).
    bool is_box() const { return shape_ == Shape::box; }
    // A convex hull's vertices in its own frame; nothing for other shapes.
    std::vector<Eigen::Vector3d> const* hull_vertices() const { return hull_vertices_; }
    // A hull's search for its extreme vertices, and where its next walk starts.
    HullSupport const* hull_support() const { return hull_support_.get(); }
    int& hull_start() const { return hull_start_; }
    bool is_height_field() const { return height_field_ != nullptr; }
    HeightFieldCells* height_field() const { return height_field_.get(); }
    fcl::CollisionGeometry<double> const* geometry() const { return geometry_.get(); }

    // Recomputes the world box after the geometry changed in place (height updates).
    void refresh_aabb() { set_pose(pose_); }

private:
    // The kind of geometry, read once: posing runs for every link at every
    // tested configuration.
    enum class Shape { box, sphere, capsule, cylinder, convex, other };

    void set_local_box(Eigen::AlignedBox3d const& box);

    std::shared_ptr<fcl::CollisionGeometry<double>> geometry_;
    Shape shape_ = Shape::other;
    double radius_ = 0.0;       // sphere, capsule, cylinder
    double half_length_ = 0.0;  // capsule, cylinder
    std::vector<Eigen::Vector3d> const* hull_vertices_ = nullptr;  // in the shared geometry
    std::shared_ptr<HullSupport const> hull_support_;
    mutable int hull_start_ = 0;
    std::shared_ptr<HeightFieldCells> height_field_;
    Frame pose_;
    Eigen::AlignedBox3d aabb_;
    Eigen::AlignedBox3d local_box_;  // a mesh's box in its own frame
    Eigen::Vector3d local_centre_ = Eigen::Vector3d::Zero();
    Eigen::Vector3d local_half_ = Eigen::Vector3d::Zero();
    Eigen::Vector3d posed_centre_ = Eigen::Vector3d::Zero();
    mutable Eigen::AlignedBox3d tight_aabb_;
    mutable bool tight_aabb_current_ = false;
    Obstacle const* obstacle_ = nullptr;
};

// Whether the posed boxes of two parts (their local boxes) are farther apart
// than `margin`, which proves the parts are. False when either has no local
// box. A separating-axis test of the two oriented boxes.
bool posed_boxes_apart(CollisionObject const& a, CollisionObject const& b, double margin);

// Whether two parts are closer than the request's margin (or overlap). When
// the request computes contacts, `signed_distance` receives the pair's
// signed distance: negative (the penetration depth) when they overlap.
// Cheap exact proofs settle the pairs they can (see contact_proofs.hpp),
// the shape queries the rest.
bool parts_in_contact(CollisionObject const& a, CollisionObject const& b, CollisionRequest const& request,
                      float* signed_distance);

// parts_in_contact by the shape queries alone.
bool shapes_in_contact(CollisionObject const& a, CollisionObject const& b, CollisionRequest const& request,
                       float* signed_distance);

// Whether part `a` overlaps part `b` grown by `margin`, for a box, sphere,
// capsule or cylinder `b`: the grown shape holds every point within `margin`
// of it, so no overlap means a distance above the margin (an overlap does not
// mean the opposite: the grown corners reach farther). An overlap test is much
// cheaper than a distance. Nothing for other shapes.
std::optional<bool> overlaps_grown(CollisionObject const& a, CollisionObject const& b, double margin);

// The world boxes of the two parts overlap once widened by `margin`.
// Axis by axis: most pairs part on the first one.
inline bool boxes_overlap(Eigen::AlignedBox3d const& a, Eigen::AlignedBox3d const& b, double margin) {
    for (int i = 0; i < 3; ++i) {
        if (!(a.min()[i] <= b.max()[i] + margin) || !(b.min()[i] <= a.max()[i] + margin)) return false;
    }
    return true;
}

}  // namespace velkor
