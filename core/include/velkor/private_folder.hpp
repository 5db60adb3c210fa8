#pragma once

#include <filesystem>

namespace velkor::telemetry {

// Whether `folder` can safely hold the pid file and the log: it must be a
// directory (not a symbolic link) of this user that no one else may write,
// since whoever can write the folder can redirect the files in it. Nothing is
// created: the upload program works only in a folder a planner has made.
bool usable_telemetry_folder(std::filesystem::path const& folder);

// The planner's side: creates `folder`, readable and writable by the owner
// only, when it is missing (its parent must exist), then checks it as
// usable_telemetry_folder does. True when the folder can be used.
bool prepare_telemetry_folder(std::filesystem::path const& folder);

}  // namespace velkor::telemetry
