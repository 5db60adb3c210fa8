#include "velkor/collision/hull_shapes.hpp"

#include <algorithm>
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

HullShape build(Convex const& mesh) {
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
