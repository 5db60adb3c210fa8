#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velkor {

// Where a mesh came from: a path stored relative to Convex::base_path, the
// scale it was loaded with (empty means 1) and whether the visualisation
// application holds the file (then JSON carries the reference, not the geometry).
// A mesh read from a file also keeps the folder its path is relative to (the
// base path then, absolute), so that a copy of it for this process (a pickle)
// can name its file after another project has been loaded or the working
// folder has changed (see AbsoluteFileReferences).
struct FileReference {
    std::filesystem::path path;
    std::optional<float> scale;
    bool is_orlith_file = false;
    std::filesystem::path folder;

    bool operator==(FileReference const&) const = default;
};

// A convex triangle mesh: vertices in metres and 0-based index triangles.
// Meshes from the file readers are hulls whose triangles face outward
// (counter-clockwise seen from outside) and index the unchanged vertex list.
struct Convex {
    struct Triangle {
        std::array<std::uint64_t, 3> indices{};

        static constexpr std::size_t size() { return 3; }
        std::uint64_t& operator[](std::size_t i) { return indices[i]; }
        std::uint64_t operator[](std::size_t i) const { return indices[i]; }
        bool operator==(Triangle const&) const = default;
    };

    std::optional<FileReference> file_reference;
    // Which of the parts read from its file this one is (0 for the first), so
    // that a list writes its file reference once for each reading of the file.
    std::size_t file_part_index = 0;
    std::vector<std::array<double, 3>> vertices;
    std::vector<Triangle> triangles;

    // The directory of the project being loaded; references are stored
    // relative to it and file entries of mesh JSON are resolved against it.
    static std::filesystem::path base_path;

    Convex() = default;
    // A mesh that is only a reference to a file; nothing is read.
    Convex(std::filesystem::path const& path, std::optional<float> scale);
    // Vertex and triangle tables; triangle indices are 1-based and stored reduced by one.
    Convex(std::vector<std::array<float, 3>> const& vertices,
           std::vector<std::array<std::uint64_t, 3>> const& triangles);
    // Internal to C++: `vertex_data` is the address of `float_count` floats,
    // x, y, z per vertex. A trailing incomplete triple is ignored.
    Convex(std::uint64_t vertex_data, std::uint64_t float_count);

    std::array<double, 3> get_bounding_box_minimum() const;
    std::array<double, 3> get_bounding_box_maximum() const;

    static Convex reference_orlith_file(std::filesystem::path const& path, std::optional<float> scale);
    // Reads an OBJ or STL file (chosen by extension) into its convex parts.
    static std::vector<Convex> load_from_file(std::filesystem::path const& path, std::optional<float> scale);
};

// The reference rule: `path` made relative to Convex::base_path (both weakly canonical).
std::filesystem::path make_file_reference_path(std::filesystem::path const& path);
// The reference of a mesh read from the file `path`: its path by the rule above,
// and the base path it is relative to.
FileReference make_file_reference(std::filesystem::path const& path, std::optional<float> scale);
// While one lives, the JSON of meshes written on this thread names the files
// they were read from by absolute paths, for a copy that this or another
// process reads back whatever the base path or working folder are then;
// otherwise a mesh writes its path as stored, relative to the folder of its
// project, as the project format (and the visualisation application) has it.
class AbsoluteFileReferences {
public:
    AbsoluteFileReferences();
    ~AbsoluteFileReferences();
    AbsoluteFileReferences(AbsoluteFileReferences const&) = delete;
    AbsoluteFileReferences& operator=(AbsoluteFileReferences const&) = delete;

    // The path a reference's JSON names its file by.
    static std::filesystem::path written_path(FileReference const& reference);

private:
    bool const outer;
};

// Replaces the triangles by the convex hull of the vertices; the vertices
// stay unchanged and in order. Degenerate input (fewer than four points, or
// all points on one line or in one plane) has no volume: it keeps its
// vertices and gets no triangles.
void convexify(Convex& convex);

// Mesh file readers; `path` names the file in messages and file references.
std::vector<Convex> load_obj(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale);
void finalize_object_part(Convex& convex);

struct CoordWithIndex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint64_t index = 0;
};

bool is_stl_file_ascii(std::istream& stream);
Convex load_stl_ascii(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale);
Convex load_stl_binary(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale);
void stl_remove_doubles(std::vector<float>& vertices, std::vector<std::uint64_t>& indices,
                        std::vector<CoordWithIndex>& coords);

// The farthest a mesh vertex may lie from its origin [m].
inline constexpr double max_vertex_metres = 10000.0;

// Checks what a collision shape needs: at least one vertex, finite
// coordinates within max_vertex_metres, triangle indices inside the vertex
// list. `what` names the mesh.
void validate_geometry(Convex const& convex, std::string const& what);

void to_json(nlohmann::json& j, FileReference const& file_reference);
void from_json(nlohmann::json const& j, FileReference& file_reference);
void to_json(nlohmann::json& j, Convex const& convex);
// Appends the parts a JSON value describes (array, geometry object or file
// object). Arrays may nest up to json_depth_limit levels.
void from_json(nlohmann::json const& j, std::vector<Convex>& convexes);
// A list of parts as a JSON array; the parts of one reading of a file are
// written as its reference once.
nlohmann::json convex_list_to_json(std::vector<Convex> const& convexes);

}  // namespace velkor
