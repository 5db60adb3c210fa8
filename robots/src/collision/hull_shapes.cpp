#include "velkor/collision/hull_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace velkor {

namespace {

// A mesh as it was built, and its shape while something uses it.
struct Built {
    std::vector<std::array<double, 3>> vertices;
    std::vector<Convex::Triangle> triangles;
    std::weak_ptr<fcl::Convex<double>> shape;
    std::weak_ptr<HullSupport const> support;
};

template <typename T>
bool same_bits(std::vector<T> const& a, std::vector<T> const& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

std::mutex built_mutex;
std::vector<Built> built_shapes;

Eigen::Vector3d at(Convex const& mesh, std::uint64_t i) {
    return Eigen::Vector3d(mesh.vertices[i][0], mesh.vertices[i][1], mesh.vertices[i][2]);
}

// Whether a vertex that no triangle uses lies outside the triangles, beyond
// rounding: outside the plane of some triangle, seen from the middle of the
// vertices the triangles use. A file's mesh has its hull for triangles and
// keeps its inner vertices, which lie within all of them.
bool vertex_beyond_triangles(Convex const& mesh) {
    std::vector<bool> used(mesh.vertices.size(), false);
    Eigen::Vector3d middle = Eigen::Vector3d::Zero();
    std::size_t used_count = 0;
    for (auto const& t : mesh.triangles) {
        for (auto const i : t.indices) {
            if (used[i]) continue;
            used[i] = true;
            middle += at(mesh, i);
            ++used_count;
        }
    }
    if (used_count == mesh.vertices.size()) return false;
    middle /= static_cast<double>(used_count);
    double extent = 1.0;
    for (auto const& v : mesh.vertices) extent = std::max({extent, std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
    double const rounding = 1e-9 * extent;
    // The triangles' planes, outward; a plane through the middle (the used
    // vertices lie in one plane) has no inside, and both its sides are out.
    struct Plane {
        Eigen::Vector3d normal;
        double offset;
        bool two_sided;
    };
    std::vector<Plane> planes;
    for (auto const& t : mesh.triangles) {
        Eigen::Vector3d const a = at(mesh, t[0]);
        Eigen::Vector3d normal = (at(mesh, t[1]) - a).cross(at(mesh, t[2]) - a);
        if (!(normal.norm() > 0.0)) continue;
        normal.normalize();
        double const middle_side = normal.dot(middle - a);
        if (middle_side > 0.0) normal = -normal;
        planes.push_back({normal, normal.dot(a), std::abs(middle_side) <= rounding});
    }
    // Triangles of no area bound nothing, and flat ones no more than their
    // plane: a vertex left out may lie beside them in it.
    if (std::all_of(planes.begin(), planes.end(), [](Plane const& plane) { return plane.two_sided; })) return true;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        if (used[i]) continue;
        Eigen::Vector3d const p = at(mesh, i);
        for (auto const& plane : planes) {
            double const beyond = plane.normal.dot(p) - plane.offset;
            if ((plane.two_sided ? std::abs(beyond) : beyond) > rounding) return true;
        }
    }
    return false;
}

HullShape build(Convex const& given) {
    // The shape is the hull of all the vertices. Where a vertex lies beyond
    // the triangles they do not bound it, and the hull's own faces take
    // their place (without faces, when the vertices span no volume).
    Convex hull;
    bool const rebuilt = !given.triangles.empty() && vertex_beyond_triangles(given);
    if (rebuilt) {
        hull.vertices = given.vertices;
        convexify(hull);
    }
    Convex const& mesh = rebuilt ? hull : given;
    auto points = std::make_shared<std::vector<Eigen::Vector3d>>();
    auto faces = std::make_shared<std::vector<int>>();
    if (mesh.triangles.empty()) {
        for (auto const& v : mesh.vertices) points->emplace_back(v[0], v[1], v[2]);
    } else {
        std::vector<int> remap(mesh.vertices.size(), -1);
        for (auto const& t : mesh.triangles) {
            faces->push_back(3);
            for (int k = 0; k < 3; ++k) {
                int& index = remap[t[k]];
                if (index < 0) {
                    index = static_cast<int>(points->size());
                    auto const& v = mesh.vertices[t[k]];
                    points->emplace_back(v[0], v[1], v[2]);
                }
                faces->push_back(index);
            }
        }
    }
    auto const face_count = static_cast<int>(mesh.triangles.size());
    auto shape = std::make_shared<fcl::Convex<double>>(points, face_count, faces);
    auto support = std::make_shared<HullSupport const>(shape);
    return {std::move(shape), std::move(support)};
}

}  // namespace

HullShape hull_shape(Convex const& mesh, std::string const& owner) {
    {
        std::lock_guard const lock(built_mutex);
        for (auto const& entry : built_shapes) {
            if (!same_bits(entry.vertices, mesh.vertices) || !same_bits(entry.triangles, mesh.triangles)) continue;
            HullShape shared{entry.shape.lock(), entry.support.lock()};
            if (shared.shape && shared.support) return shared;
        }
    }
    validate_geometry(mesh, owner);
    HullShape made = build(mesh);
    std::lock_guard const lock(built_mutex);
    std::erase_if(built_shapes, [](Built const& entry) { return entry.shape.expired(); });
    built_shapes.push_back({mesh.vertices, mesh.triangles, made.shape, made.support});
    return made;
}

}  // namespace velkor
