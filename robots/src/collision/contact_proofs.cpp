#include "velkor/collision/contact_proofs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velkor {

namespace {

// Whether every vertex lies beyond `reach` along the unit direction `n`.
bool all_beyond(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& n, double reach) {
    for (auto const& p : vertices) {
        if (n.dot(p) <= reach) return false;
    }
    return true;
}

// Whether the box grown by the margin lies wholly behind the plane through
// the hull's lowest vertex along the direction `d` (not normalised; zero
// proves nothing).
bool separates(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& d, Eigen::Vector3d const& half,
               double margin) {
    double const length = d.norm();
    if (!(length > 0.0)) return false;
    Eigen::Vector3d const n = d / length;
    return all_beyond(vertices, n, n.cwiseAbs().dot(half) + margin + proof_slack);
}

// The point of the box nearest to `p`.
Eigen::Vector3d clamped(Eigen::Vector3d const& p, Eigen::Vector3d const& half) {
    return p.cwiseMax(-half).cwiseMin(half);
}

}  // namespace

bool hull_apart_from_solid(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& centre,
                           Eigen::Vector3d const& half, double margin) {
    if (vertices.empty()) return false;
    double const m = std::max(margin, 0.0);
    // The box's face normals.
    Eigen::Vector3d low = vertices.front(), high = vertices.front();
    for (auto const& p : vertices) {
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    Eigen::Vector3d const reach = half + Eigen::Vector3d::Constant(m + proof_slack);
    for (int i = 0; i < 3; ++i) {
        if (low[i] > reach[i] || high[i] < -reach[i]) return true;
    }
    // From the box towards the hull's centre.
    if (separates(vertices, centre - clamped(centre, half), half, m)) return true;
    // From the box towards its nearest vertex, and across each box edge.
    Eigen::Vector3d nearest = vertices.front();
    double best = std::numeric_limits<double>::max();
    for (auto const& p : vertices) {
        double const d = (p - clamped(p, half)).squaredNorm();
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    Eigen::Vector3d const d = nearest - clamped(nearest, half);
    if (separates(vertices, d, half, m)) return true;
    for (int i = 0; i < 3; ++i) {
        Eigen::Vector3d across = d;
        across[i] = 0.0;
        if (separates(vertices, across, half, m)) return true;
    }
    return false;
}

bool hull_near_solid(std::span<Eigen::Vector3d const> vertices, Eigen::Vector3d const& half, double margin) {
    double const within = margin - proof_slack;
    if (!(within > 0.0)) return false;
    double const square = within * within;
    for (auto const& p : vertices) {
        if ((p - clamped(p, half)).squaredNorm() < square) return true;
    }
    return false;
}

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
    top += n.dot(a.pose().translation());
    bottom += n.dot(b.pose().translation());
    return bottom - top > std::max(margin, 0.0) + proof_slack;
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
    auto const& local = *hull.hull_vertices();
    if (local.empty()) return std::nullopt;
    // The hull's vertices and centre in the box's frame.
    Eigen::Matrix3d const& rb = box.pose().linear();
    Eigen::Matrix3d const r = rb.transpose() * hull.pose().linear();
    Eigen::Vector3d const t = rb.transpose() * (hull.pose().translation() - box.pose().translation());
    thread_local std::vector<Eigen::Vector3d> posed;
    posed.resize(local.size());
    for (std::size_t k = 0; k < local.size(); ++k) posed[k] = r * local[k] + t;
    Eigen::Vector3d const centre = rb.transpose() * (hull.posed_box_centre() - box.pose().translation());
    Eigen::Vector3d const& half = box.local_half_sizes();
    if (hull_apart_from_solid(posed, centre, half, margin)) return false;
    if (yes_no && hull_near_solid(posed, half, margin)) return true;
    return std::nullopt;
}

}  // namespace velkor
