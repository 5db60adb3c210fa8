/*
 * Reads .obj text into one Convex per named object that has faces, or a single one if the file
 * names none. Vertices and faces gather in a current part; an "o" line or the end of the stream
 * checks it, passes it to convexify and appends it to the result. File indices run on across
 * objects, so a running offset turns them into indices local to the part. A file without faces
 * gives an empty list.
 */
#include <istream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "number_parse.hpp"
#include "text_words.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"

namespace velkor {

namespace {

Convex fresh_part(std::filesystem::path const& path, std::optional<float> scale) {
    Convex part;
    part.file_reference = make_file_reference(path, scale);
    return part;
}

}  // namespace

// The check comes before convexify so that it gets no index outside the vertex list. Indices are
// unsigned, so one that wrapped below zero is huge and fails here too.
void finalize_object_part(Convex& convex) {
    auto const count = convex.vertices.size();
    for (auto const& t : convex.triangles) {
        if (t[0] >= count || t[1] >= count || t[2] >= count) {
            throw VelkorError("obstacle", "illformed *.obj data");
        }
    }
    convexify(convex);
}

std::vector<Convex> load_obj(std::filesystem::path const& path, std::istream& stream, std::optional<float> scale) {
    std::vector<Convex> result;
    std::uint64_t offset = 0;
    Convex part = fresh_part(path, scale);
    double const s = scale ? static_cast<double>(*scale) : 1.0;

    std::string line;
    while (std::getline(stream, line)) {
        std::string_view text(line);
        std::size_t const start = text.find_first_not_of(detail::whitespace);
        if (start == std::string_view::npos) continue;
        text.remove_prefix(start);
        if (text.size() < 2 || text.front() == '#') continue;
        std::string_view const args = text.substr(2);
        char const kind = text[0];
        // Passes over two-letter statements such as "vn" and "vt".
        if (text[1] != ' ') continue;

        if (kind == 'v') {
            double xyz[3];
            int read = 0;
            for (auto const word : detail::words_of(args)) {
                auto const value = detail::parse_double_word(word);
                if (!value) break;
                if (read < 3) xyz[read] = *value;
                ++read;
            }
            // Numbers after the third are ignored, and a line with fewer than three adds no
            // vertex.
            if (read >= 3) part.vertices.push_back({xyz[0] * s, xyz[1] * s, xyz[2] * s});
        } else if (kind == 'f') {
            // A corner is "v", "v/vt", "v//vn" or "v/vt/vn": its vertex index comes first.
            std::vector<std::uint64_t> corners;
            for (auto const word : detail::words_of(args)) {
                std::string_view const index_text = word.substr(0, word.find('/'));
                auto index = detail::parse_unsigned_prefix(index_text);
                if (!index && index_text.starts_with('-')) {
                    // Relative indices are not supported; let the index check reject them.
                    index = std::numeric_limits<std::uint64_t>::max();
                }
                if (!index) break;
                // With 8 vertices in earlier parts, index 9 becomes 1 here and 0 once the fan
                // below subtracts one. Index 0 wraps to a huge value, which finalize_object_part
                // refuses.
                corners.push_back(*index - offset);
            }
            // Polygons are fanned out from their first corner.
            for (std::size_t k = 1; corners.size() >= 3 && k + 1 < corners.size(); ++k) {
                // Corners 0, 1, 2, 3 give the triangles 0, 1, 2 and 0, 2, 3.
                part.triangles.push_back(Convex::Triangle{{corners[0] - 1, corners[k] - 1, corners[k + 1] - 1}});
            }
        } else if (kind == 'o') {
            // Without faces the part simply goes on, keeping its vertices and leaving the offset
            // alone.
            if (!part.triangles.empty()) {
                finalize_object_part(part);
                offset += part.vertices.size();
                part.file_part_index = result.size();
                result.push_back(std::move(part));
                part = fresh_part(path, scale);
            }
        }
    }
    if (!part.triangles.empty()) {
        finalize_object_part(part);
        part.file_part_index = result.size();
        result.push_back(std::move(part));
    }
    return result;
}

}  // namespace velkor
