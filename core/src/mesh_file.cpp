/*
 * Reads STL meshes, text or binary, into one Convex each and hands .obj files on to load_obj.
 * Loading starts by opening the file, checking the scale and choosing a reader by extension; for
 * .stl the first bytes decide between the two forms. Both STL readers collect corners, each tagged
 * with its position in the list, and three indices per triangle. The shared last stage merges
 * equal corners, applies the scale and passes the mesh to convexify.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "ascii_case.hpp"
#include "number_parse.hpp"
#include "text_words.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/input_file.hpp"

namespace velkor {

namespace {

// The C library's atof rule (longest numeric prefix, 0 without one), but
// independent of the C locale.
float stl_number(std::string_view word) { return detail::as_float(detail::parse_double_prefix(word).value_or(0.0)); }

// The line number is glued straight onto `what`, so callers end that text with "in line ".
[[noreturn]] void ascii_error(std::string const& what, std::size_t line, std::filesystem::path const& path) {
    throw VelkorError("obstacle", what + std::to_string(line) + " in file '" + path.string() + "'");
}

// Infinite too: a coordinate beyond single precision (1e39, or 1e400 as
// strtod reads it) would otherwise be left out of the convex hull unnoticed.
void reject_not_a_number(CoordWithIndex const& c, std::filesystem::path const& path) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
        throw VelkorError("obstacle", "Vertex coordinate is not a finite number in .stl file '" + path.string() + "'");
    }
}

// Merges, scales and convexifies what an STL reader collected.
Convex build_stl_mesh(std::filesystem::path const& path, std::vector<CoordWithIndex>& coords,
                      std::vector<std::uint64_t>& indices, std::optional<float> scale) {
    // Catches a binary file that declares zero triangles and a text file without a vertex line,
    // before any merging starts.
    if (coords.empty()) throw VelkorError("obstacle", "No triangles found in .stl file '" + path.string() + "'");
    std::vector<float> vertices;
    // Fills `vertices` with three floats per distinct corner and rewrites `indices` to match, so
    // both loops below step by three.
    stl_remove_doubles(vertices, indices, coords);
    Convex convex;
    convex.file_reference = make_file_reference(path, scale);
    float const s = scale.value_or(1.0f);
    convex.vertices.reserve(vertices.size() / 3);
    // The product is taken in single precision and only then widened, so the stored doubles hold
    // float results.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        convex.vertices.push_back({static_cast<double>(vertices[i] * s), static_cast<double>(vertices[i + 1] * s),
                                   static_cast<double>(vertices[i + 2] * s)});
    }
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        convex.triangles.push_back(Convex::Triangle{{indices[i], indices[i + 1], indices[i + 2]}});
    }
    convexify(convex);
    return convex;
}

// Shifts put the lowest byte first whatever the host's byte order: the bytes 01 02 00 00 give 1 +
// 2 * 256 = 513.
std::uint32_t little_endian_u32(unsigned char const* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Copies the bit pattern instead of converting the integer: the bytes 00 00 80 3f form 0x3f800000,
// which is 1.0f. A pointer cast in place of memcpy would break the aliasing rules.
float little_endian_float(unsigned char const* bytes) {
    std::uint32_t const bits = little_endian_u32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// An .stl file yields exactly one Convex, an .obj file whatever number load_obj finds. The file is
// opened before the scale is checked, so with both wrong the caller hears about the file.
std::vector<Convex> Convex::load_from_file(std::filesystem::path const& path, std::optional<float> scale) {
    std::ifstream stream = open_input_file(path);
    if (!stream.is_open()) {
        throw VelkorError("file", "Could not find an object file at '" + path.string() + "'");
    }
    // The scale is a size, as in a mesh file reference's JSON: zero makes a
    // point of the mesh, a factor that is no finite number a mesh of no
    // numbers, and a negative one mirrors it through the origin.
    if (scale && !(*scale > 0.0f && std::isfinite(*scale))) {
        throw VelkorError("obstacle", "The scale of the mesh file '" + path.string() +
                                          "' must be a positive number, not " + std::to_string(*scale) + ".");
    }
    // The extension runs from the file name's last dot (a file named ".obj" has one).
    std::string const name = path.filename().string();
    // "Part.STL" gives ".stl" and "a.b.obj" gives ".obj"; a name without a dot gives an empty
    // extension and ends in the unknown format error.
    std::size_t const dot = name.rfind('.');
    std::string const extension = detail::ascii_lower(dot == std::string::npos ? std::string() : name.substr(dot));
    if (extension == ".obj") return load_obj(path, stream, scale);
    if (extension == ".stl") {
        if (is_stl_file_ascii(stream)) {
            // A file shorter than the probe's 256 bytes leaves the stream in a failed state, in
            // which seekg and getline would do nothing. The flags must therefore be cleared before
            // the rewind.
            stream.clear();
            stream.seekg(0);
            return {load_stl_ascii(path, stream, scale)};
        }
        // A fresh stream starts at byte 0, past none of what the probe consumed, and binary mode
        // keeps platforms such as Windows from translating line ends inside the data.
        std::ifstream binary(path, std::ios::binary);
        return {load_stl_binary(path, binary, scale)};
    }
    throw VelkorError("obstacle", "Unknown file format of '" + path.string() + "'.");
}

// Judges by the first 256 bytes, in any letter case. "solid" alone does not settle it, since a
// binary header may hold that word too; a newline, "facet" and "normal" must also appear. The
// stream is left advanced, so the caller has to rewind it.
bool is_stl_file_ascii(std::istream& stream) {
    char buffer[256];
    stream.read(buffer, sizeof buffer);
    std::string const head = detail::ascii_lower(std::string(buffer, static_cast<std::size_t>(stream.gcount())));
    return head.find("solid") != std::string::npos && head.find('\n') != std::string::npos &&
           head.find("facet") != std::string::npos && head.find("normal") != std::string::npos;
}

// Works line by line on the first word and ignores keywords it does not test for, such as
// "endloop". Corners pile up in `coords`, and a triangle is made only at "endfacet". The normal's
// numbers must be present but their values are not used.
Convex load_stl_ascii(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale) {
    std::vector<CoordWithIndex> coords;
    std::vector<std::uint64_t> indices;
    std::size_t line_number = 1;
    int facet_vertices = 0;
    std::string line;
    for (; std::getline(stream, line); ++line_number) {
        auto const words = detail::words_of(line);
        if (words.empty()) continue;
        auto const& keyword = words[0];
        if (keyword == "vertex") {
            if (words.size() < 4) ascii_error("vertex not specified correctly in line ", line_number, path);
            CoordWithIndex c{stl_number(words[1]), stl_number(words[2]), stl_number(words[3]), coords.size()};
            reject_not_a_number(c, path);
            coords.push_back(c);
            ++facet_vertices;
        } else if (keyword == "facet") {
            if (words.size() < 5) ascii_error("triangle not specified correctly in line ", line_number, path);
            if (words[1] != "normal") ascii_error("missing normal specifier in line ", line_number, path);
            // Each facet counts its own corners; without the reset the second facet would reach
            // "endfacet" with six.
            facet_vertices = 0;
        } else if (keyword == "outer") {
            if (words.size() < 2 || words[1] != "loop") ascii_error("expecting outer loop in line ", line_number, path);
        } else if (keyword == "endfacet") {
            // Exactly three corners are demanded, which also ensures that `n` is at least 3 and
            // the subtractions below cannot wrap. At the end of a second facet `n` is 6 and the
            // triangle is 3, 4, 5.
            if (facet_vertices != 3) {
                ascii_error("bad number of vertices specified for face in line ", line_number, path);
            }
            std::uint64_t const n = coords.size();
            indices.insert(indices.end(), {n - 3, n - 2, n - 1});
        }
    }
    return build_stl_mesh(path, coords, indices, scale);
}

// Expects 80 header bytes, whose content is ignored, a four-byte triangle count, then 50 bytes per
// triangle, read as 48 and 2. Bytes after the declared number of triangles are left unread.
Convex load_stl_binary(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale) {
    std::string const name = path.string();
    unsigned char header[80];
    if (!stream.read(reinterpret_cast<char*>(header), sizeof header)) {
        throw VelkorError("obstacle", "Error while parsing binary .stl header in file '" + name + "'");
    }
    unsigned char count_bytes[4];
    if (!stream.read(reinterpret_cast<char*>(count_bytes), sizeof count_bytes)) {
        throw VelkorError("obstacle", "Couldn't determine number of triangles in binary .stl file '" + name + "'");
    }
    std::uint32_t const count = little_endian_u32(count_bytes);
    // Nothing is reserved for the declared count: triangles are read one record
    // at a time, so a file of a few bytes that claims billions fails at its
    // first missing record, with memory bounded by the bytes present.
    std::vector<CoordWithIndex> coords;
    std::vector<std::uint64_t> indices;
    for (std::uint32_t t = 0; t < count; ++t) {
        unsigned char record[48];
        if (!stream.read(reinterpret_cast<char*>(record), sizeof record)) {
            throw VelkorError("obstacle", "Error while parsing triangle in binary .stl file '" + name + "'");
        }
        for (int v = 0; v < 3; ++v) {
            // The first 12 bytes hold the normal, which is skipped. The corners start at 12, 24
            // and 36, and the last one ends at 48, the size of the record.
            unsigned char const* p = record + 12 + 12 * v;
            CoordWithIndex c{little_endian_float(p), little_endian_float(p + 4), little_endian_float(p + 8),
                             coords.size()};
            reject_not_a_number(c, path);
            coords.push_back(c);
        }
        std::uint64_t const n = coords.size();
        indices.insert(indices.end(), {n - 3, n - 2, n - 1});
        // These two bytes are dropped but must exist, even after the last triangle, or the next
        // record would start two bytes early.
        char attribute[2];
        if (!stream.read(attribute, sizeof attribute)) {
            throw VelkorError("obstacle", "Could not parse additional triangle data in file '" + name + "'");
        }
    }
    return build_stl_mesh(path, coords, indices, scale);
}

// Sorting brings equal corners together, and each run becomes one vertex. Take (1,0,0), (0,0,0),
// (1,0,0) with indices 0, 1, 2: two vertices remain, `new_index` is 1, 0, 1, and the triangle 0,
// 1, 2 turns into 1, 0, 1 and is dropped. `coords` stays in sorted order afterwards.
void stl_remove_doubles(std::vector<float>& vertices, std::vector<std::uint64_t>& indices,
                        std::vector<CoordWithIndex>& coords) {
    // Valid as a sort order only without NaN, which the readers refuse before a corner gets here.
    auto const less = [](CoordWithIndex const& a, CoordWithIndex const& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    };
    // Equality is exact, with no tolerance: corners that differ in the last bit stay separate
    // vertices.
    auto const same = [](CoordWithIndex const& a, CoordWithIndex const& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    std::sort(coords.begin(), coords.end(), less);

    std::uint64_t max_index = 0;
    for (auto const& c : coords) max_index = std::max(max_index, c.index);
    // Indexed by a corner's original position, so it needs one slot more than the largest index.
    std::vector<std::uint64_t> new_index(coords.empty() ? 0 : max_index + 1, 0);
    vertices.clear();
    for (std::size_t i = 0; i < coords.size(); ++i) {
        if (i == 0 || !same(coords[i - 1], coords[i])) {
            vertices.insert(vertices.end(), {coords[i].x, coords[i].y, coords[i].z});
        }
        // The corner's vertex is the last one written, whether it was just added or shared with
        // the previous corner, so this has to follow the insertion.
        new_index[coords[i].index] = vertices.size() / 3 - 1;
    }

    // Compacts in place: `kept` never passes `t`, so no index is overwritten before it is read.
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::uint64_t const a = new_index.at(indices[t]);
        std::uint64_t const b = new_index.at(indices[t + 1]);
        std::uint64_t const c = new_index.at(indices[t + 2]);
        // Two corners merged into one vertex leave a triangle without area.
        if (a == b || b == c || a == c) continue;
        indices[kept++] = a;
        indices[kept++] = b;
        indices[kept++] = c;
    }
    indices.resize(kept);
}

}  // namespace velkor
