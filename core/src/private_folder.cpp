#include "velkor/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace velkor {

namespace {

// A trailing separator would make lstat look through a link.
std::string without_trailing_separators(std::filesystem::path const& path) {
    std::string folder = path.string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool usable(struct stat const& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::filesystem::path temporary_folder() {
    std::error_code error;
    auto const temporary = std::filesystem::temp_directory_path(error);
    if (error || temporary.empty()) return {};
    return temporary / "velkor";
}

bool usable_private_folder(std::filesystem::path const& path) {
    std::string const folder = without_trailing_separators(path);
    struct stat status {};
    return !folder.empty() && ::lstat(folder.c_str(), &status) == 0 && usable(status);
}

bool prepare_private_folder(std::filesystem::path const& path) {
    std::string const folder = without_trailing_separators(path);
    if (folder.empty()) return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) return false;
        // Created for the owner alone; another user racing us to the name
        // makes mkdir fail or is caught by the checks below.
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
        if (::lstat(folder.c_str(), &status) != 0) return false;
    }
    return usable(status);
}

}  // namespace velkor
