#pragma once

#include <filesystem>
#include <string>

namespace velkor::testing {

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;
    ~TempFolder();

    std::filesystem::path const& path() const { return folder; }
    std::filesystem::path operator/(std::string const& name) const { return folder / name; }

private:
    std::filesystem::path folder;
};

void write_file(std::filesystem::path const& path, std::string const& text);
void append_file(std::filesystem::path const& path, std::string const& text);
std::string read_file(std::filesystem::path const& path);

}  // namespace velkor::testing
