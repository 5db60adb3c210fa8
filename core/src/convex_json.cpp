#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "json_fields.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

void to_json(nlohmann::json& j, FileReference const& file_reference) {
    j = nlohmann::json::object();
    j["file_path"] = AbsoluteFileReferences::written_path(file_reference).string();
    j["url"] = file_reference.path.filename().string();
    if (file_reference.scale) j["scale"] = static_cast<double>(*file_reference.scale);
}

namespace {

// A mesh's scale: a positive number (a value that is no number is the JSON
// library's type error), as the mesh reader takes it, checked here to name the
// key. Checked as the float it is stored in, which 1e39 overflows and 1e-50
// falls to zero in.
float mesh_scale(nlohmann::json const& scale) {
    auto const factor = detail::as_float(detail::number(scale));
    if (!(factor > 0.0f) || !std::isfinite(factor)) {
        throw VelkorError("obstacle", "The key 'scale' of a mesh file reference must be a positive number, not " +
                                          json_excerpt(scale) + ".");
    }
    return factor;
}

}  // namespace

void from_json(nlohmann::json const& j, FileReference& file_reference) {
    file_reference.path = j.value("file_path", std::string());
    if (j.contains("scale")) file_reference.scale = mesh_scale(j.at("scale"));
}

void to_json(nlohmann::json& j, Convex const& convex) {
    if (convex.file_reference && convex.file_reference->is_orlith_file) {
        to_json(j, *convex.file_reference);
        return;
    }
    j = nlohmann::json::object();
    auto& vertices = j["vertices"] = nlohmann::json::array();
    for (auto const& v : convex.vertices) vertices.push_back({v[0], v[1], v[2]});
    auto& triangles = j["triangles"] = nlohmann::json::array();
    for (auto const& t : convex.triangles) triangles.push_back({t[0], t[1], t[2]});
}

nlohmann::json convex_list_to_json(std::vector<Convex> const& convexes) {
    nlohmann::json array = nlohmann::json::array();
    Convex const* previous = nullptr;
    for (auto const& convex : convexes) {
        bool const is_file = convex.file_reference && convex.file_reference->is_orlith_file;
        // Reading a file entry yields all parts of the file, so the parts of
        // one reading are written as the file once; the next reading of the
        // same file starts again at its first part and gets an entry of its own.
        bool const continues = is_file && previous && previous->file_reference == convex.file_reference &&
                               convex.file_part_index == previous->file_part_index + 1;
        previous = is_file ? &convex : nullptr;
        if (continues) continue;
        nlohmann::json entry;
        to_json(entry, convex);
        array.push_back(std::move(entry));
    }
    return array;
}

namespace {

// Only a whole number from 0 names a vertex: converting a fraction, a
// negative number or one beyond every integer (1e25) would pick an arbitrary
// vertex, and for the last is not even defined. Written with a fraction part
// of zero (2.0, as a tool writing floats gives it) it is that whole number.
// A value that is no number is the JSON library's type error.
std::uint64_t triangle_index(nlohmann::json const& index) {
    double const value = detail::number(index);
    // A value built in code holds a literal 0 as a signed integer.
    if (index.is_number_unsigned() || (index.is_number_integer() && index.get<std::int64_t>() >= 0)) {
        return index.get<std::uint64_t>();
    }
    if (index.is_number_float() && value >= 0.0 && value < 0x1p64 && std::floor(value) == value) {
        return static_cast<std::uint64_t>(value);
    }
    throw VelkorError("obstacle",
                      "A mesh triangle index must be a whole number from 0, not " + json_excerpt(index) + ".");
}

void read_convexes(nlohmann::json const& j, std::vector<Convex>& convexes, std::size_t depth) {
    if (j.is_array()) {
        check_json_depth(depth, "obstacle", "list of convex parts");
        for (auto const& element : j) read_convexes(element, convexes, depth + 1);
        return;
    }
    // A string, number, boolean or null is no part: the key lookup of a non-object fails.
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(304, "cannot use at() with " + std::string(j.type_name()), &j);
    }
    if (j.contains("vertices")) {
        Convex convex;
        // A vertex is its first three numbers; a shorter one is the JSON library's out-of-range error.
        for (auto const& v : detail::array(j.at("vertices"))) {
            convex.vertices.push_back({detail::number(v.at(0)), detail::number(v.at(1)), detail::number(v.at(2))});
        }
        for (auto const& t : detail::array(require_key(j, "triangles", "obstacle", "convex geometry"))) {
            convex.triangles.push_back(
                Convex::Triangle{{triangle_index(t.at(0)), triangle_index(t.at(1)), triangle_index(t.at(2))}});
        }
        validate_geometry(convex, "convex geometry");
        convexes.push_back(std::move(convex));
        return;
    }
    std::optional<float> scale;
    if (j.contains("scale")) scale = mesh_scale(j.at("scale"));
    auto const file_path = require_key(j, "file_path", "obstacle", "mesh file reference").get<std::string>();
    auto const file = Convex::base_path / std::filesystem::path(file_path);
    for (auto& part : Convex::load_from_file(file, scale)) {
        part.file_reference->is_orlith_file = true;
        convexes.push_back(std::move(part));
    }
}

}  // namespace

void from_json(nlohmann::json const& j, std::vector<Convex>& convexes) { read_convexes(j, convexes, 1); }

}  // namespace velkor
