/*
 * Opens a file for reading, and returns an unopened stream for a directory or a path holding a
 * null character.
 */
#include "velkor/input_file.hpp"

#include <system_error>

namespace velkor {

std::ifstream open_input_file(std::filesystem::path const& path, std::ios::openmode mode) {
    if (path.native().find('\0') != std::filesystem::path::string_type::npos) return {};
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return {};
    return std::ifstream(path, mode);
}

}  // namespace velkor
