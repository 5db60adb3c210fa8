/*
 * Computes the convex hull of a mesh's vertices with Qhull and stores it as outward-facing
 * triangles. convexify screens the input, hull_facets copies Qhull's facets out as normals and
 * point indices before freeing its memory, and each facet is then sorted round its centre and cut
 * into a fan. The vertices themselves stay unchanged, so points inside the hull remain but belong
 * to no triangle.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "velkor/convex.hpp"

namespace velkor {

namespace {

// Qhull reports trouble by printing; everything it prints goes here.
FILE* silent_stream() {
    static FILE* const sink = [] {
        FILE* f = std::fopen("/dev/null", "w");
        return f != nullptr ? f : tmpfile();
    }();
    return sink;
}

struct Facet {
    Eigen::Vector3d normal;
    std::vector<std::uint64_t> vertices;
};

// Runs Qhull on the points; false when it finds no three-dimensional hull.
bool hull_facets(std::vector<std::array<double, 3>> const& points, std::vector<Facet>& facets) {
    // Must outlive the Qhull calls: Qhull's vertices point into this array, and qh_pointid turns
    // such an address back into the point's index.
    std::vector<coordT> coords;
    coords.reserve(points.size() * 3);
    for (auto const& p : points) coords.insert(coords.end(), p.begin(), p.end());

    qhT qh_storage;
    qhT* qh = &qh_storage;
    FILE* const sink = silent_stream();
    qh_zero(qh, sink);
    char options[] = "qhull";
    int const exit_code = qh_new_qhull(qh, 3, static_cast<int>(points.size()), coords.data(), False, options,
                                       nullptr, sink);
    bool ok = exit_code == 0;
    if (ok) {
        // The two loop macros refer to variables by name, so qh, facet, vertex and vertexp must be
        // called just that.
        facetT* facet;
        FORALLfacets {
            if (facet->normal == nullptr) continue;
            Facet f;
            f.normal = Eigen::Vector3d(facet->normal[0], facet->normal[1], facet->normal[2]);
            vertexT* vertex;
            vertexT** vertexp;
            FOREACHvertex_(facet->vertices) {
                f.vertices.push_back(static_cast<std::uint64_t>(qh_pointid(qh, vertex->point)));
            }
            facets.push_back(std::move(f));
        }
    }
    // The clean-up runs after a failure too. Errors from here on must not jump back into
    // qh_new_qhull, which has returned; long memory blocks are freed first, then the pool of short
    // ones.
    qh->NOerrexit = True;
    qh_freeqhull(qh, !qh_ALL);
    int current_long = 0;
    int total_long = 0;
    qh_memfreeshort(qh, &current_long, &total_long);
    return ok;
}

Eigen::Vector3d point(std::vector<std::array<double, 3>> const& points, std::uint64_t i) {
    return Eigen::Vector3d(points[i][0], points[i][1], points[i][2]);
}

}  // namespace

// Old triangles go first, so each early return leaves the mesh without triangles. Fewer than 4
// points cannot enclose a volume.
void convexify(Convex& convex) {
    auto const& points = convex.vertices;
    convex.triangles.clear();
    if (points.size() < 4) return;
    for (auto const& p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    }

    std::vector<Facet> facets;
    if (!hull_facets(points, facets)) return;

    double extent = 0.0;
    for (auto const& p : points) extent = std::max({extent, std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
    // Compared with a squared cross product, so it grows with the square of the extent: an extent
    // of 10 gives 1e-22, a cross product 1e-11 long.
    double const min_area2 = 1e-24 * std::max(extent * extent, 1e-30);

    for (auto& facet : facets) {
        // Qhull's vertex order is not consistent: order the facet's vertices
        // counter-clockwise about its outward normal and fan them out.
        Eigen::Vector3d const n = facet.normal.normalized();
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        for (auto const i : facet.vertices) centre += point(points, i);
        centre /= static_cast<double>(facet.vertices.size());
        Eigen::Vector3d const u = n.unitOrthogonal();
        // u, v and n are right-handed, so growing angles run counter-clockwise seen from outside.
        Eigen::Vector3d const v = n.cross(u);
        std::vector<std::pair<double, std::uint64_t>> around;
        for (auto const i : facet.vertices) {
            Eigen::Vector3d const d = point(points, i) - centre;
            around.emplace_back(std::atan2(d.dot(v), d.dot(u)), i);
        }
        std::sort(around.begin(), around.end());
        // A facet of k corners gives at most k - 2 triangles: sorted corners 0, 1, 2, 3 give (0,
        // 1, 2) and (0, 2, 3).
        for (std::size_t k = 1; k + 1 < around.size(); ++k) {
            Convex::Triangle t{{around[0].second, around[k].second, around[k + 1].second}};
            Eigen::Vector3d const a = point(points, t[0]);
            Eigen::Vector3d const cross = (point(points, t[1]) - a).cross(point(points, t[2]) - a);
            if (cross.squaredNorm() <= min_area2) continue;
            if (cross.dot(n) < 0.0) std::swap(t[1], t[2]);
            convex.triangles.push_back(t);
        }
    }
}

}  // namespace velkor
