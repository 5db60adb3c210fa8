#include "velkor/loading/project_archive.hpp"

#include "archive_extraction.hpp"
#include "velkor/planner.hpp"

namespace velkor {

std::shared_ptr<Planner> Planner::load_from_project_file(std::filesystem::path const& file,
                                                         ProjectArchiveLimits const& limits) {
    // Everything the project refers to is read while it loads, so the
    // unpacked files go when the load is over.
    loading::ExtractionFolder const folder(file, file.stem().string());
    loading::extract_project_archive(file, folder.path(), limits);
    return load_from_json_file(folder.path() / "project.json", folder.path());
}

}  // namespace velkor
