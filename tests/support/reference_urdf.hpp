#pragma once

#include <filesystem>
#include <string>

namespace velkor::testing {

// The makers' descriptions under tests/data/urdf (`source` the repository).
std::filesystem::path reference_urdfs(std::filesystem::path const& source);

// The reference description `urdf` of the robot folder, written to `folder`
// with its package URIs turned into absolute paths inside the robot folder,
// as the reader takes them.
std::filesystem::path resolved_reference_urdf(std::filesystem::path const& source, std::string const& robot_folder,
                                              std::string const& urdf, std::filesystem::path const& folder);

}  // namespace velkor::testing
