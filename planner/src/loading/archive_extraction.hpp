#pragma once

#include <filesystem>

#include "velkor/loading/project_archive.hpp"

namespace velkor::loading {

// A folder that exists for one load: created fresh and owner-only under the
// velkor temporary folder, removed with its contents when the object goes.
class ExtractionFolder {
public:
    // `stem` names the folder (a random suffix follows); failures raise a
    // VelkorLoadProjectError naming `archive`.
    ExtractionFolder(std::filesystem::path const& archive, std::string const& stem);
    ExtractionFolder(ExtractionFolder const&) = delete;
    ExtractionFolder& operator=(ExtractionFolder const&) = delete;
    ~ExtractionFolder();

    std::filesystem::path const& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// Unpacks the ZIP archive `archive` into the empty folder `folder`. Entries
// with absolute names or ".." components, link entries and archives beyond
// `limits` are refused with a VelkorLoadProjectError; nothing is written
// outside `folder`.
void extract_project_archive(std::filesystem::path const& archive, std::filesystem::path const& folder,
                             ProjectArchiveLimits const& limits);

}  // namespace velkor::loading
