#include "velkor/loading/project_archive.hpp"

#include "archive_extraction.hpp"
#include "velkor/planner.hpp"

namespace velkor {

std::shared_ptr<Planner> Planner::load_from_project_file(std::filesystem::path const& file,
                                                         ProjectArchiveLimits const& limits) {
    // The unpacked files of a loaded project stay: its robots and meshes
    // name them, and write them into their JSON, so that they can be read
    // back (a copy, or a pickled motion in Python). They go when this
    // process loads the next archive of the same name. A failed load leaves
    // nothing.
    loading::ExtractionFolder folder(file, file.stem().string());
    loading::extract_project_archive(file, folder.path(), limits);
    auto planner = load_from_json_file(folder.path() / "project.json", folder.path());
    folder.keep();
    return planner;
}

}  // namespace velkor
