#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velkor::cloud {

// The folder "velkor" of the system's temporary directory, created
// owner-only when missing; a link or another user's folder is refused with a
// VelkorError of category "cloud".
std::filesystem::path cache_folder();

// The file name under which the archive of project `name` is cached: the name
// with "/" and ":" replaced by "_", then ".velkor-project". A name that would
// give no name of its own ("", "." or "..") is a VelkorError of category "cloud".
std::string cache_file_name(std::string const& name);

// The "updated" text of the cached archive's "project.json", by which the
// service tells whether the copy is current; nothing when the archive is
// missing, unreadable or holds no such text, so that it is downloaded afresh.
std::optional<std::string> cached_update(std::filesystem::path const& archive);

}  // namespace velkor::cloud
