#pragma once

#include <filesystem>

namespace velkor {

// The folder "velkor" in the system's temporary directory, which holds the
// telemetry log, downloaded projects and unpacked archives; empty when the
// system has no usable temporary directory.
std::filesystem::path temporary_folder();

// Whether `folder` can safely hold files of this user: it must be a
// directory (not a symbolic link) of this user that no one else may write,
// since whoever can write the folder can redirect the files in it. Nothing is
// created: a reader (the upload program) works only in a folder that a
// planner has made.
bool usable_private_folder(std::filesystem::path const& folder);

// The writer's side: creates `folder`, readable and writable by the owner
// only, when it is missing (its parent must exist), then checks it as
// usable_private_folder does. True when the folder can be used.
bool prepare_private_folder(std::filesystem::path const& folder);

}  // namespace velkor
