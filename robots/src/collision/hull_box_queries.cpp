#include "velkor/collision/hull_box_queries.hpp"

#include <algorithm>
#include <map>
#include <optional>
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
    // Uphill to a vertex no neighbour of which lies farther (downhill on
    // the negated values, exactly the same steps). On a convex hull that
    // vertex is the farthest of all, the one the hull's own walk from vertex
    // 0 reaches too, unless another lies exactly as far: then a neighbour
    // does, and the hull's own walk decides.
    int at = start;
    if (!lowest([&](std::size_t k) { return -d.dot(vertices[k]); }, at)) return hull->findExtremeVertex(d);
    start = at;
    return vertices[static_cast<std::size_t>(at)];
}

namespace {

// The pair as libccd sees it, in the order asked: the hull with its walk
// starting where the part's last one ended, the box as FCL poses it.
class PosedPair {
public:
    PosedPair(CollisionObject const& a, CollisionObject const& b)
        : PosedPair(a.hull_support() != nullptr ? a : b, a.hull_support() != nullptr ? b : a,
                    a.hull_support() != nullptr) {}

    // The hull and a box of its own, posed like the part `box`.
    PosedPair(CollisionObject const& hull, fcl::Box<double> const& box, Frame const& box_pose, bool hull_first)
        : hull_first(hull_first), hull(hull) {
        fcl::detail::convexToGJK(static_cast<fcl::Convex<double> const&>(*hull.geometry()), hull.pose(), &walked);
        walked.support = hull.hull_support();
        walked.start = hull.hull_start();
        fcl::detail::boxToGJK(box, box_pose, &posed_box);
    }

    // Where the walks ended, for the next query of the hull.
    ~PosedPair() { hull.hull_start() = walked.start; }

    PosedPair(PosedPair const&) = delete;
    PosedPair& operator=(PosedPair const&) = delete;

    void* first() { return hull_first ? static_cast<void*>(&walked) : static_cast<void*>(&posed_box); }
    void* second() { return hull_first ? static_cast<void*>(&posed_box) : static_cast<void*>(&walked); }
    ccd_support_fn first_support() const { return hull_first ? walked_support : fcl::detail::supportBox; }
    ccd_support_fn second_support() const { return hull_first ? fcl::detail::supportBox : walked_support; }
    ccd_center_fn first_center() const { return hull_first ? hull_center : fcl::detail::centerShape; }
    ccd_center_fn second_center() const { return hull_first ? fcl::detail::centerShape : hull_center; }

private:
    PosedPair(CollisionObject const& hull, CollisionObject const& box, bool hull_first)
        : PosedPair(hull, static_cast<fcl::Box<double> const&>(*box.geometry()), box.pose(), hull_first) {}

    static constexpr ccd_center_fn hull_center = fcl::detail::centerConvex<double>;
    bool const hull_first;
    CollisionObject const& hull;
    WalkedHull walked;
    fcl::detail::ccd_box_t posed_box;
};

}  // namespace

bool is_hull_box(CollisionObject const& a, CollisionObject const& b) {
    return (a.hull_support() != nullptr && b.is_box()) || (b.hull_support() != nullptr && a.is_box());
}

namespace {

// The settings fcl::collide gives its MPR: the solver's iteration limit and
// the request's tolerance.
ccd_t mpr_settings(PosedPair const& pair) {
    fcl::detail::GJKSolver_libccd<double> const solver;
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.support1 = pair.first_support();
    ccd.support2 = pair.second_support();
    ccd.center1 = pair.first_center();
    ccd.center2 = pair.second_center();
    ccd.max_iterations = solver.max_collision_iterations;
    ccd.mpr_tolerance = fcl::CollisionRequest<double>().gjk_tolerance;
    return ccd;
}

}  // namespace

bool hull_box_overlap(CollisionObject const& a, CollisionObject const& b) {
    PosedPair pair(a, b);
    ccd_t const ccd = mpr_settings(pair);
    return ccdMPRIntersect(pair.first(), pair.second(), &ccd) != 0;
}

bool hull_overlaps_box(CollisionObject const& hull, fcl::Box<double> const& box, Frame const& pose) {
    PosedPair pair(hull, box, pose, true);
    ccd_t const ccd = mpr_settings(pair);
    return ccdMPRIntersect(pair.first(), pair.second(), &ccd) != 0;
}

std::optional<double> hull_box_penetration(CollisionObject const& a, CollisionObject const& b) {
    PosedPair pair(a, b);
    ccd_t const ccd = mpr_settings(pair);
    ccd_real_t depth = 0.0;
    ccd_vec3_t direction;
    ccd_vec3_t position;
    if (ccdMPRPenetration(pair.first(), pair.second(), &ccd, &depth, &direction, &position) != 0) return std::nullopt;
    return depth;
}

double hull_box_distance(CollisionObject const& a, CollisionObject const& b, double tolerance) {
    PosedPair pair(a, b);
    fcl::detail::GJKSolver_libccd<double> const solver;
    double distance = 0.0;
    fcl::detail::GJKDistance<double>(pair.first(), pair.first_support(), pair.second(), pair.second_support(),
                                     solver.max_distance_iterations, tolerance, &distance, nullptr, nullptr);
    return distance;
}

}  // namespace velkor
