#pragma once

#include <filesystem>
#include <fstream>

namespace velkor {

// Opens a file for reading. A folder opens as a stream too but fails on the
// first read with an error of the standard library; here it is a file that
// does not open, so that callers report it as they report a missing file. So
// is a path with a NUL character: the system would open the file its text
// names up to the NUL, another file than the one asked for.
std::ifstream open_input_file(std::filesystem::path const& path, std::ios::openmode mode = std::ios::in);

}  // namespace velkor
