/*
 * Builds convex meshes from vertex lists, raw float memory or a file reference, measures their
 * bounding box and validates their geometry. A file reference holds a path relative to the shared
 * Convex::base_path together with the folder then in force, so written_path can rebuild the
 * absolute path even after base_path changes. It does so only while an AbsoluteFileReferences
 * object lives on the calling thread. The constructors check no coordinates or indices;
 * validate_geometry does, by throwing.
 */
#include "velkor/convex.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "velkor/error.hpp"

namespace velkor {

std::filesystem::path Convex::base_path;

namespace {
// weakly_canonical resolves the part of the path that exists and normalises the rest, so the file
// need not exist. An empty path means the current directory.
std::filesystem::path canonical_or_cwd(std::filesystem::path const& path) {
    if (path.empty()) return std::filesystem::weakly_canonical(std::filesystem::current_path());
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}
}  // namespace

// A relative path is resolved against the current directory, not base_path. With base /data/cell,
// /data/parts/a.obj becomes ../parts/a.obj; where no relative form exists, the absolute path is
// kept.
std::filesystem::path make_file_reference_path(std::filesystem::path const& path) {
    auto const file = canonical_or_cwd(path);
    auto const base = canonical_or_cwd(Convex::base_path);
    auto relative = file.lexically_relative(base);
    return relative.empty() ? file : relative;
}

FileReference make_file_reference(std::filesystem::path const& path, std::optional<float> scale) {
    return FileReference{make_file_reference_path(path), scale, false, canonical_or_cwd(Convex::base_path)};
}

namespace {
thread_local bool absolute_file_references = false;
}  // namespace

// Only the guard that found the flag unset clears it, so a nested one ending first leaves the
// outer one in force. The flag is per thread, so a guard must end on the thread it began on.
AbsoluteFileReferences::AbsoluteFileReferences() : outer(!absolute_file_references) { absolute_file_references = true; }

AbsoluteFileReferences::~AbsoluteFileReferences() {
    if (outer) absolute_file_references = false;
}

std::filesystem::path AbsoluteFileReferences::written_path(FileReference const& reference) {
    if (!absolute_file_references || reference.folder.empty()) return reference.path;
    return (reference.folder / reference.path).lexically_normal();
}

Convex::Convex(std::filesystem::path const& path, std::optional<float> scale)
    : file_reference(make_file_reference(path, scale)) {}

// Triangle indices come in counted from 1 and are stored from 0. An index of 0 wraps to the
// largest 64-bit value, which validate_geometry rejects.
Convex::Convex(std::vector<std::array<float, 3>> const& vertices,
               std::vector<std::array<std::uint64_t, 3>> const& triangles) {
    this->vertices.reserve(vertices.size());
    for (auto const& v : vertices) this->vertices.push_back({v[0], v[1], v[2]});
    this->triangles.reserve(triangles.size());
    for (auto const& t : triangles) this->triangles.push_back(Triangle{{t[0] - 1, t[1] - 1, t[2] - 1}});
}

// Takes the address of packed x, y, z floats as an integer; the memory must stay readable during
// the call, which copies it. Leftover floats are ignored: a count of 8 gives 2 vertices.
Convex::Convex(std::uint64_t vertex_data, std::uint64_t float_count) {
    auto const* data = reinterpret_cast<float const*>(static_cast<std::uintptr_t>(vertex_data));
    std::uint64_t const count = float_count / 3;
    vertices.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        vertices.push_back({data[3 * i], data[3 * i + 1], data[3 * i + 2]});
    }
}

// Without vertices this stays at the largest double and the maximum at the lowest, so an empty
// mesh has its minimum above its maximum.
std::array<double, 3> Convex::get_bounding_box_minimum() const {
    constexpr double big = std::numeric_limits<double>::max();
    std::array<double, 3> result{big, big, big};
    for (auto const& v : vertices) {
        for (int i = 0; i < 3; ++i) result[i] = std::min(result[i], v[i]);
    }
    return result;
}

std::array<double, 3> Convex::get_bounding_box_maximum() const {
    constexpr double low = std::numeric_limits<double>::lowest();
    std::array<double, 3> result{low, low, low};
    for (auto const& v : vertices) {
        for (int i = 0; i < 3; ++i) result[i] = std::max(result[i], v[i]);
    }
    return result;
}

Convex Convex::reference_orlith_file(std::filesystem::path const& path, std::optional<float> scale) {
    Convex convex(path, scale);
    convex.file_reference->is_orlith_file = true;
    return convex;
}

void validate_geometry(Convex const& convex, std::string const& what) {
    if (convex.vertices.empty()) throw VelkorError("obstacle", "The mesh of " + what + " has no vertices.");
    for (auto const& v : convex.vertices) {
        // Has to precede the distance test: a NaN is never greater than the limit and would slip
        // through it.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
            throw VelkorError("obstacle", "The mesh of " + what + " has a vertex that is not a finite number.");
        }
        // Far beyond any cell, and far enough to keep the collision tests
        // from converging (they can loop forever on such a vertex).
        if (std::abs(v[0]) > max_vertex_metres || std::abs(v[1]) > max_vertex_metres ||
            std::abs(v[2]) > max_vertex_metres) {
            throw VelkorError("obstacle", "The mesh of " + what + " has a vertex beyond " +
                                              std::to_string(static_cast<int>(max_vertex_metres)) + " m.");
        }
    }
    auto const count = convex.vertices.size();
    for (auto const& t : convex.triangles) {
        if (t[0] >= count || t[1] >= count || t[2] >= count) {
            throw VelkorError("obstacle", "The mesh of " + what + " has a triangle index outside its " +
                                              std::to_string(count) + " vertices.");
        }
    }
}

}  // namespace velkor
