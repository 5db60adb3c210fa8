#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "velkor/loading/project_archive.hpp"

namespace velkor::loading {

// A folder for one load: created fresh and owner-only under the velkor
// temporary folder, removed with its contents when the object goes unless
// the load succeeded and kept it.
class ExtractionFolder {
public:
    // `stem` names the folder (a random suffix follows); failures raise a
    // VelkorLoadProjectError naming the temporary folder and `archive`.
    ExtractionFolder(std::filesystem::path const& archive, std::string const& stem);
    ExtractionFolder(ExtractionFolder const&) = delete;
    ExtractionFolder& operator=(ExtractionFolder const&) = delete;
    ~ExtractionFolder();

    std::filesystem::path const& path() const { return folder; }
    // Leaves the folder in place, until this process keeps a later folder of
    // the same stem: the one kept before is then removed.
    void keep();

private:
    std::filesystem::path name;  // the folder without its random suffix
    std::filesystem::path folder;
    bool kept = false;
};

// Unpacks the ZIP archive `archive` into the empty folder `folder`. Entries
// with absolute names or ".." components, link entries and archives beyond
// `limits` are refused with a VelkorLoadProjectError; nothing is written
// outside `folder`.
void extract_project_archive(std::filesystem::path const& archive, std::filesystem::path const& folder,
                             ProjectArchiveLimits const& limits);

// The content of the entry `name` of the ZIP archive `archive`; nothing when
// the archive cannot be read, holds no such entry or the entry is larger than
// `max_size` bytes.
std::optional<std::string> read_archive_entry(std::filesystem::path const& archive, std::string const& name,
                                              std::uint64_t max_size = ProjectArchiveLimits{}.max_total_size);

}  // namespace velkor::loading
