#include "velkor/collision/hull_box_overlap.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <ccd/ccd.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/narrowphase/collision_request.h>
#include <fcl/narrowphase/detail/convexity_based_algorithm/gjk_libccd-inl.h>
#include <fcl/narrowphase/detail/gjk_solver_libccd.h>

#include "velkor/collision/collision_object.hpp"

namespace velkor {

namespace {

// The hull's own search walks its edges only above this many vertices.
constexpr std::size_t fewest_walked = 32;

// The hull as libccd sees it, with the walk's start carried from one support
// call of the MPR to the next.
struct WalkedHull : fcl::detail::ccd_convex_t<double> {
    HullSupport const* support;
    int start;
};

// FCL's support of a hull, with the extreme vertex found by the walk.
void walked_support(void const* object, ccd_vec3_t const* direction, ccd_vec3_t* v) {
    auto const* hull = static_cast<WalkedHull const*>(object);
    auto* mutable_hull = const_cast<WalkedHull*>(hull);
    ccd_vec3_t dir;
    ccdVec3Copy(&dir, direction);
    ccdQuatRotVec(&dir, &hull->rot_inv);
    Eigen::Vector3d const d(dir.v[0], dir.v[1], dir.v[2]);
    Eigen::Vector3d const& p = hull->support->extreme(d, mutable_hull->start);
    v->v[0] = p(0);
    v->v[1] = p(1);
    v->v[2] = p(2);
    ccdQuatRotVec(v, &hull->rot);
    ccdVec3Add(v, &hull->pos);
}

}  // namespace

HullSupport::HullSupport(std::shared_ptr<fcl::Convex<double> const> shape)
    : hull(std::move(shape)), vertices(hull->getVertices()) {
    std::size_t const count = vertices.size();
    if (count <= fewest_walked) return;
    // The hull's own search walks only a closed mesh: every vertex on a face,
    // every edge shared by exactly two faces.
    std::vector<std::vector<int>> adjacent(count);
    std::map<std::pair<int, int>, int> faces_of_edge;
    std::vector<int> const& faces = hull->getFaces();
    std::size_t index = 0;
    for (int f = 0; f < hull->getFaceCount(); ++f) {
        int const corners = faces[index];
        int previous = faces[index + static_cast<std::size_t>(corners)];
        for (int i = 1; i <= corners; ++i) {
            int const v = faces[index + static_cast<std::size_t>(i)];
            ++faces_of_edge[std::minmax(v, previous)];
            previous = v;
        }
        index += static_cast<std::size_t>(corners) + 1;
    }
    for (auto const& [edge, shared] : faces_of_edge) {
        if (shared != 2) return;
        adjacent[static_cast<std::size_t>(edge.first)].push_back(edge.second);
        adjacent[static_cast<std::size_t>(edge.second)].push_back(edge.first);
    }
    first.reserve(count + 1);
    for (auto const& list : adjacent) {
        if (list.empty()) return;
        first.push_back(static_cast<int>(neighbours.size()));
        neighbours.insert(neighbours.end(), list.begin(), list.end());
    }
    first.push_back(static_cast<int>(neighbours.size()));
    walks = true;
}

Eigen::Vector3d const& HullSupport::extreme(Eigen::Vector3d const& d, int& start) const {
    if (!walks) {
        // As the hull's own scan: the first of the largest.
        std::size_t best = 0;
        double top = d.dot(vertices[0]);
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            double const value = d.dot(vertices[i]);
            if (value > top) {
                best = i;
                top = value;
            }
        }
        return vertices[best];
    }
    // Uphill to a vertex no neighbour of which lies farther. On a convex hull
    // that vertex is the farthest of all, the one the hull's own walk from
    // vertex 0 reaches too, unless another lies exactly as far: then a
    // neighbour does, and the hull's own walk decides.
    int at = start;
    double top = d.dot(vertices[static_cast<std::size_t>(at)]);
    for (bool moved = true; moved;) {
        moved = false;
        for (int k = first[static_cast<std::size_t>(at)]; k < first[static_cast<std::size_t>(at) + 1]; ++k) {
            int const next = neighbours[static_cast<std::size_t>(k)];
            double const value = d.dot(vertices[static_cast<std::size_t>(next)]);
            if (value > top) {
                at = next;
                top = value;
                moved = true;
                break;
            }
        }
    }
    for (int k = first[static_cast<std::size_t>(at)]; k < first[static_cast<std::size_t>(at) + 1]; ++k) {
        if (d.dot(vertices[static_cast<std::size_t>(neighbours[static_cast<std::size_t>(k)])]) == top) {
            return hull->findExtremeVertex(d);
        }
    }
    start = at;
    return vertices[static_cast<std::size_t>(at)];
}

std::optional<bool> hull_box_overlap(CollisionObject const& a, CollisionObject const& b) {
    bool const a_hull = a.hull_support() != nullptr && b.is_box();
    if (!a_hull && !(b.hull_support() != nullptr && a.is_box())) return std::nullopt;
    CollisionObject const& hull = a_hull ? a : b;
    CollisionObject const& box = a_hull ? b : a;
    auto const& convex = static_cast<fcl::Convex<double> const&>(*hull.geometry());
    auto const& shape = static_cast<fcl::Box<double> const&>(*box.geometry());

    WalkedHull walked;
    fcl::detail::convexToGJK(convex, hull.pose(), &walked);
    walked.support = hull.hull_support();
    walked.start = hull.hull_start();
    fcl::detail::ccd_box_t posed_box;
    fcl::detail::boxToGJK(shape, box.pose(), &posed_box);

    // The settings fcl::collide gives the same test: its solver's iteration
    // limit and the request's tolerance, the parts in the order asked.
    fcl::detail::GJKSolver_libccd<double> const solver;
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.max_iterations = solver.max_collision_iterations;
    ccd.mpr_tolerance = fcl::CollisionRequest<double>().gjk_tolerance;
    void const* first = &walked;
    void const* second = &posed_box;
    ccd.support1 = walked_support;
    ccd.center1 = fcl::detail::centerConvex<double>;
    ccd.support2 = fcl::detail::supportBox;
    ccd.center2 = fcl::detail::centerShape;
    if (!a_hull) {
        std::swap(first, second);
        std::swap(ccd.support1, ccd.support2);
        std::swap(ccd.center1, ccd.center2);
    }
    bool const overlap = ccdMPRIntersect(first, second, &ccd) != 0;
    hull.hull_start() = walked.start;
    return overlap;
}

}  // namespace velkor
