#pragma once

#include <filesystem>

namespace velkor::telemetry {

// Makes sure `folder` can safely hold the pid file and the log: creates it,
// readable and writable by the owner only, when it is missing (its parent must
// exist), and refuses a symbolic link, anything that is not a directory and a
// directory that belongs to another user, since whoever owns the folder can
// redirect the files in it. True when the folder can be used.
bool prepare_telemetry_folder(std::filesystem::path const& folder);

}  // namespace velkor::telemetry
