#include "velkor/input_file.hpp"

#include <system_error>

namespace velkor {

std::ifstream open_input_file(std::filesystem::path const& path, std::ios::openmode mode) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return {};
    return std::ifstream(path, mode);
}

}  // namespace velkor
