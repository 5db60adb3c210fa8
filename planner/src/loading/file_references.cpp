#include "file_references.hpp"

#include <string>

#include <pugixml.hpp>

#include "velkor/error.hpp"

namespace velkor::loading {

namespace {

bool climbs_out(std::filesystem::path const& relative) {
    return !relative.empty() && *relative.begin() == "..";
}

// An empty base path is the current working directory.
std::filesystem::path base_folder(std::filesystem::path const& base_path, std::error_code& error) {
    if (!base_path.empty()) return base_path;
    return std::filesystem::current_path(error);
}

void check_reference(std::string const& reference, std::filesystem::path const& base_path) {
    std::filesystem::path const path(reference);
    // An absolute path is judged by where it lies, like a relative one: a
    // custom robot written to JSON without a mesh base path names its file
    // absolutely.
    bool leaves = !path.has_root_path() && climbs_out(path.lexically_normal());
    if (!leaves && path.lexically_normal() != ".") {
        // Resolving links of the base and the reference catches a link
        // inside the project that points elsewhere.
        std::error_code error;
        auto const folder = base_folder(base_path, error);
        auto const base = error ? std::filesystem::path() : std::filesystem::weakly_canonical(folder, error);
        auto const target = error ? std::filesystem::path() : std::filesystem::weakly_canonical(base / path, error);
        auto const inside = target.lexically_relative(base);
        leaves = error || inside.empty() || climbs_out(inside);
    }
    if (leaves) throw VelkorLoadProjectError("The file reference '" + reference + "' leaves the project's folder.");
}

// The collision meshes that a custom robot's URDF file names, relative to
// that file, are read with it: they must lie inside the project too. A file
// that is no XML is left to the URDF reader, which reports it.
void check_urdf_references(std::string const& reference, std::filesystem::path const& base_path) {
    pugi::xml_document document;
    if (!document.load_file((base_path / reference).c_str())) return;
    std::filesystem::path const folder = std::filesystem::path(reference).parent_path();
    for (auto const& found : document.select_nodes("//collision//mesh[@filename]")) {
        std::string const mesh = found.node().attribute("filename").value();
        // The URDF reader refuses URIs itself.
        if (mesh.empty() || mesh.find("://") != std::string::npos) continue;
        check_reference((folder / mesh).string(), base_path);
    }
}

bool is_custom_robot(nlohmann::json const& element) {
    auto const model = element.find("model");
    return model != element.end() && model->is_string() && model->get<std::string>() == "custom";
}

}  // namespace

void check_file_references(nlohmann::json const& project, std::filesystem::path const& base_path) {
    if (project.is_object()) {
        for (auto const& [key, value] : project.items()) {
            if (key == "file_path" && value.is_string()) {
                check_reference(value.get<std::string>(), base_path);
                if (is_custom_robot(project)) check_urdf_references(value.get<std::string>(), base_path);
            } else {
                check_file_references(value, base_path);
            }
        }
    } else if (project.is_array()) {
        for (auto const& value : project) check_file_references(value, base_path);
    }
}

}  // namespace velkor::loading
