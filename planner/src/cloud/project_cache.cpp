/*
 * Decides where downloaded archives are kept and reads back how recent a kept copy is. Folder and
 * name problems throw, while a copy whose project text is missing or malformed merely yields no
 * value.
 */
#include "project_cache.hpp"

#include <algorithm>

#include "../loading/archive_extraction.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/private_folder.hpp"

namespace velkor::cloud {

std::filesystem::path cache_folder() {
    auto const folder = temporary_folder();
    if (folder.empty() || !prepare_private_folder(folder)) {
        throw VelkorError("cloud", "Could not prepare the folder '" + folder.string() + "' for downloaded projects.");
    }
    return folder;
}

std::string cache_file_name(std::string const& name) {
    std::string cached = name;
    std::replace(cached.begin(), cached.end(), '/', '_');
    std::replace(cached.begin(), cached.end(), ':', '_');
    // Checked after the replacement: "/" has become "_" by now and passes, while ".." would pass
    // unchanged.
    if (cached.empty() || cached == "." || cached == "..") {
        throw VelkorError("cloud", "The project name '" + name + "' cannot name a file of the download cache.");
    }
    return cached + ".velkor-project";
}

std::optional<std::string> cached_update(std::filesystem::path const& archive) {
    auto const text = loading::read_archive_entry(archive, "project.json");
    if (!text) return std::nullopt;
    try {
        // Malformed JSON throws here; the catch below turns that into nothing, so a damaged copy
        // does not stop the caller.
        auto const project = parse_json(*text, "cloud", "the cached project");
        auto const found = project.find("updated");
        if (found == project.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

}  // namespace velkor::cloud
