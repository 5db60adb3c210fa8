#include "support/reference_urdf.hpp"

#include <regex>

#include "support/temp_folder.hpp"

namespace velkor::testing {

std::filesystem::path reference_urdfs(std::filesystem::path const& source) { return source / "tests/data/urdf"; }

std::filesystem::path resolved_reference_urdf(std::filesystem::path const& source, std::string const& robot_folder,
                                              std::string const& urdf, std::filesystem::path const& folder) {
    std::filesystem::path const robot = reference_urdfs(source) / robot_folder;
    std::string const text =
        std::regex_replace(read_file(robot / urdf), std::regex("package://"), robot.string() + "/");
    std::filesystem::path const path = folder / std::filesystem::path(urdf).filename();
    write_file(path, text);
    return path;
}

}  // namespace velkor::testing
