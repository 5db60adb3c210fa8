#include "velkor/telemetry_daemon/telemetry_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velkor::telemetry {

bool prepare_telemetry_folder(std::filesystem::path const& path) {
    // A trailing separator would make lstat look through a link.
    std::string folder = path.string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) return false;
        // Created for the owner alone; another user racing us to the name
        // makes mkdir fail or is caught by the checks below.
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
        if (::lstat(folder.c_str(), &status) != 0) return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

}  // namespace velkor::telemetry
