#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace velkor::loading {

// Every "file_path" of the project (mesh files, URDF files of custom robots)
// must name a file inside `base_path` (an empty one is the current working
// directory): a path that climbs out with "..", an absolute path elsewhere,
// or one that leaves through a link raises a VelkorLoadProjectError naming
// it; so does a collision mesh that a custom robot's URDF file names outside
// the folder. A project is data from elsewhere and must not make the loader
// read files of the user's machine.
void check_file_references(nlohmann::json const& project, std::filesystem::path const& base_path);

}  // namespace velkor::loading
