#include "velkor/collision/contact_proofs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Geometry>

#include "velkor/collision/hull_box_queries.hpp"

namespace velkor {

namespace {

// How far beyond the margin the overlap test must find a hull and a box apart [m].
constexpr double overlap_slack = 1e-4;

// How many of a walked hull's vertices are scanned before its walk.
constexpr std::size_t first_scanned = 8;

// A hull posed in the frame of a box with half sizes `half` about its origin:
// vertex v lies at rotation v + translation.
struct HullInBox {
    std::vector<Eigen::Vector3d> const& vertices;
    Eigen::Matrix3d rotation;
    Eigen::Vector3d translation;
    Eigen::Vector3d const& half;
    double reach_beyond;  // the margin plus the slack
    HullSupport const* support;  // its walk over the vertices, if any
    int& start;                  // where its next walk starts

    Eigen::Vector3d at(std::size_t k) const { return rotation * vertices[k] + translation; }
};

// A hull in the frame of a box turned as `turn` about its middle (both in
// the world), with the margin and the slack.
HullInBox hull_in_box(CollisionObject const& hull, Eigen::Matrix3d const& turn, Eigen::Vector3d const& middle,
                      Eigen::Vector3d const& half, double margin) {
    return {*hull.hull_vertices(),
            turn.transpose() * hull.pose().linear(),
            turn.transpose() * (hull.pose().translation() - middle),
            half,
            std::max(margin, 0.0) + proof_slack,
            hull.hull_support(),
            hull.hull_start()};
}

// The point of the box nearest to `p`.
Eigen::Vector3d clamped(Eigen::Vector3d const& p, Eigen::Vector3d const& half) {
    return p.cwiseMax(-half).cwiseMin(half);
}

// Whether the hull lies beyond the box grown by the margin along the
// direction `d` (in the box frame; zero proves nothing). If not, `blocking`
// receives the index of the first vertex found that is not beyond it.
bool hull_apart_along(HullInBox const& hull, Eigen::Vector3d const& d, std::size_t& blocking) {
    double const length = d.norm();
    if (!(length > 0.0)) return false;
    Eigen::Vector3d const n = d / length;
    // n . (R v + t) = (R^T n) . v + n . t: the vertices stay in their own frame.
    Eigen::Vector3d const u = hull.rotation.transpose() * n;
    double const reach = n.cwiseAbs().dot(hull.half) + hull.reach_beyond - n.dot(hull.translation);
    // Written out on the packed coordinates: this pass is most of the
    // proofs' cost.
    static_assert(sizeof(Eigen::Vector3d) == 3 * sizeof(double));
    double const* const xyz = hull.vertices.front().data();
    std::size_t const count = hull.vertices.size();
    double const ux = u.x(), uy = u.y(), uz = u.z();
    auto const value = [&](std::size_t i) {
        double const* const p = xyz + 3 * i;
        return ux * p[0] + uy * p[1] + uz * p[2];
    };
    // Two vertices at a time from k up to `end`: true at the first that is
    // not beyond (negated, so that a NaN counts as not beyond).
    std::size_t k = 0;
    auto const blocked_before = [&](std::size_t end) {
        for (; k + 1 < end; k += 2) {
            double const even = value(k);
            double const odd = value(k + 1);
            if (!(even > reach) || !(odd > reach)) {
                blocking = !(even > reach) ? k : k + 1;
                return true;
            }
        }
        if (k + 1 == end && end == count && !(value(k) > reach)) {
            blocking = k;
            return true;
        }
        return false;
    };
    // Most hulls that are not apart show it among their first vertices. Past
    // those, the vertex lowest along n decides: when it lies beyond, all do.
    // Otherwise the pass goes on, to find the first vertex that does not.
    if (hull.support != nullptr) {
        if (blocked_before(std::min<std::size_t>(count, first_scanned))) return false;
        int at = hull.start;
        if (hull.support->lowest(value, at)) {
            hull.start = at;
            if (value(static_cast<std::size_t>(at)) > reach) return true;
        }
    }
    return !blocked_before(count);
}

// Separating axes: the box's face normals on the hull's side, the direction
// to the hull's centre, then the direction to the nearest vertex found. The
// vertices that kept them from separating are left in `found` for the
// contact proof.
bool hull_apart_from_solid(HullInBox const& hull, Eigen::Vector3d const& centre, std::vector<std::size_t>& found) {
    found.clear();
    std::size_t blocking = 0;
    int outside = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(centre[i]) <= hull.half[i]) continue;
        ++outside;
        Eigen::Vector3d normal = Eigen::Vector3d::Zero();
        normal[i] = centre[i] > 0.0 ? 1.0 : -1.0;
        if (hull_apart_along(hull, normal, blocking)) return true;
        found.push_back(blocking);
    }
    // With the centre beyond one face only, its direction is that face's normal.
    if (outside > 1) {
        if (hull_apart_along(hull, centre - clamped(centre, hull.half), blocking)) return true;
        found.push_back(blocking);
    }
    if (found.empty()) return false;
    Eigen::Vector3d nearest = hull.at(found.front());
    double best = (nearest - clamped(nearest, hull.half)).squaredNorm();
    for (std::size_t k = 1; k < found.size(); ++k) {
        Eigen::Vector3d const p = hull.at(found[k]);
        double const distance = (p - clamped(p, hull.half)).squaredNorm();
        if (distance < best) {
            best = distance;
            nearest = p;
        }
    }
    if (hull_apart_along(hull, nearest - clamped(nearest, hull.half), blocking)) return true;
    found.push_back(blocking);
    return false;
}

// Whether one of the vertices `found` lies within the margin of the box by
// more than the slack, or inside the box deeper than the slack less the
// margin.
bool hull_near_solid(HullInBox const& hull, double margin, std::vector<std::size_t> const& found) {
    double const within = margin - proof_slack;
    for (auto const k : found) {
        Eigen::Vector3d const p = hull.at(k);
        Eigen::Vector3d const outside = p - clamped(p, hull.half);
        if ((outside.array() == 0.0).all()) {
            // Inside: as deep as its nearest face.
            if ((hull.half - p.cwiseAbs()).minCoeff() > -within) return true;
        } else if (within > 0.0 && outside.squaredNorm() < within * within) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool hulls_apart(CollisionObject const& a, CollisionObject const& b, double margin) {
    auto const* va = a.hull_vertices();
    auto const* vb = b.hull_vertices();
    if (va == nullptr || vb == nullptr || va->empty() || vb->empty()) return false;
    Eigen::Vector3d const line = b.posed_box_centre() - a.posed_box_centre();
    double const length = line.norm();
    if (!(length > 0.0)) return false;
    Eigen::Vector3d const n = line / length;
    // a's farthest reach along the line and b's nearest, each in its own frame.
    Eigen::Vector3d const na = a.pose().linear().transpose() * n;
    Eigen::Vector3d const nb = b.pose().linear().transpose() * n;
    double top = -std::numeric_limits<double>::max();
    for (auto const& v : *va) top = std::max(top, na.dot(v));
    double bottom = std::numeric_limits<double>::max();
    for (auto const& v : *vb) bottom = std::min(bottom, nb.dot(v));
    if (!(top > -std::numeric_limits<double>::max() && bottom < std::numeric_limits<double>::max())) return false;
    top += n.dot(a.pose().translation());
    bottom += n.dot(b.pose().translation());
    return bottom - top > std::max(margin, 0.0) + proof_slack;
}

bool hull_apart_from_box(CollisionObject const& hull, Eigen::AlignedBox3d const& box, Frame const& frame,
                         double margin) {
    if (hull.hull_vertices() == nullptr || hull.hull_vertices()->empty() || box.isEmpty()) return false;
    Eigen::Matrix3d const& rb = frame.linear();
    Eigen::Vector3d const middle = frame * box.center();
    Eigen::Vector3d const half = box.sizes() / 2.0;
    HullInBox const posed = hull_in_box(hull, rb, middle, half, margin);
    Eigen::Vector3d const centre = rb.transpose() * (hull.posed_box_centre() - middle);
    thread_local std::vector<std::size_t> found;
    if (hull_apart_from_solid(posed, centre, found)) return true;
    if (hull.hull_support() == nullptr) return false;
    // A hull skew to the box (a link beside a tall thin box) is apart along
    // no axis tried above: the overlap test of the hull and the box grown by
    // the margin and a slack far above that test's own tolerance.
    fcl::Box<double> const grown(box.sizes() +
                                 Eigen::Vector3d::Constant(2.0 * (std::max(margin, 0.0) + overlap_slack)));
    Frame pose = frame;
    pose.translation() = middle;
    return !hull_overlaps_box(hull, grown, pose);
}

std::optional<bool> proven_contact(CollisionObject const& a, CollisionObject const& b, double margin, bool yes_no) {
    if (a.hull_vertices() != nullptr && b.hull_vertices() != nullptr) {
        if (hulls_apart(a, b, margin)) return false;
        return std::nullopt;
    }
    bool const a_hull = a.hull_vertices() != nullptr && b.is_box();
    if (!a_hull && !(b.hull_vertices() != nullptr && a.is_box())) return std::nullopt;
    CollisionObject const& hull = a_hull ? a : b;
    CollisionObject const& box = a_hull ? b : a;
    if (hull.hull_vertices()->empty()) return std::nullopt;
    Eigen::Matrix3d const& rb = box.pose().linear();
    HullInBox const posed = hull_in_box(hull, rb, box.pose().translation(), box.local_half_sizes(), margin);
    Eigen::Vector3d const centre = rb.transpose() * (hull.posed_box_centre() - box.pose().translation());
    thread_local std::vector<std::size_t> found;
    if (hull_apart_from_solid(posed, centre, found)) return false;
    if (yes_no && hull_near_solid(posed, margin, found)) return true;
    return std::nullopt;
}

}  // namespace velkor
