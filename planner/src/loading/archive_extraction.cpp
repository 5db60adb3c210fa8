#include "archive_extraction.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "velkor/error.hpp"
#include "velkor/private_folder.hpp"

namespace velkor::loading {

namespace fs = std::filesystem;

namespace {

std::string quoted(fs::path const& archive) { return "'" + archive.string() + "'"; }

[[noreturn]] void fail_open(fs::path const& archive) {
    throw VelkorLoadProjectError("Could not open the project file at " + quoted(archive) + ".");
}

// The folder to unpack into cannot be made: the archive itself is fine.
[[noreturn]] void fail_folder(fs::path const& parent, fs::path const& archive) {
    std::string const where =
        parent.empty() ? "The system's temporary folder" : "The temporary folder " + quoted(parent);
    throw VelkorLoadProjectError(where + " cannot hold the unpacked project file at " + quoted(archive) + ".");
}

// The last folder that this process unpacked an archive of each name into
// and kept, by the folder's name without its random suffix. A later archive
// of the same name replaces it, so that repeated loads of one project do not
// fill the disk, and the process removes what it kept when it ends; folders
// of other processes are never touched (nor, after a fork, those of the
// parent by its child).
struct KeptFolders {
    std::mutex mutex;
    std::map<fs::path, fs::path> by_name;
    pid_t owner = ::getpid();

    ~KeptFolders() {
        if (::getpid() != owner) return;
        for (auto const& [name, folder] : by_name) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
};

KeptFolders& kept_folders() {
    static KeptFolders folders;
    return folders;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() { ::close(descriptor); }
};

// The name as a relative path that stays below the extraction folder, or
// nothing for a name that would leave it.
bool stays_inside(std::string const& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    for (auto const& part : fs::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

bool is_link(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

void write_entry(zip_t* archive, zip_uint64_t index, fs::path const& target, fs::path const& file,
                 std::uint64_t& written, ProjectArchiveLimits const& limits) {
    std::unique_ptr<zip_file_t, EntryCloser> const entry(zip_fopen_index(archive, index, 0));
    if (!entry) fail_open(file);
    // The folder is fresh and holds no links, so O_NOFOLLOW only guards the last step.
    int const descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) fail_open(file);
    DescriptorCloser const closer{descriptor};
    std::array<char, 65536> buffer{};
    while (true) {
        zip_int64_t const count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) fail_open(file);
        if (count == 0) break;
        written += static_cast<std::uint64_t>(count);
        if (written > limits.max_total_size) {
            throw VelkorLoadProjectError("The project file at " + quoted(file) + " unpacks to more than " +
                                         std::to_string(limits.max_total_size) + " bytes.");
        }
        for (zip_int64_t done = 0; done < count;) {
            auto const step = ::write(descriptor, buffer.data() + done, static_cast<std::size_t>(count - done));
            if (step < 0 && errno == EINTR) continue;
            if (step <= 0) fail_open(file);
            done += step;
        }
    }
}

}  // namespace

ExtractionFolder::ExtractionFolder(fs::path const& archive, std::string const& stem) {
    auto const parent = temporary_folder();
    if (parent.empty() || !prepare_private_folder(parent)) fail_folder(parent, archive);
    // mkdtemp makes a new owner-only folder, never one that exists already,
    // so no file of an earlier archive (or of another user) is picked up.
    name = parent / stem;
    std::string const pattern = name.string() + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) fail_folder(parent, archive);
    folder = fs::path(buffer.data());
}

ExtractionFolder::~ExtractionFolder() {
    if (kept) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void ExtractionFolder::keep() {
    kept = true;
    fs::path previous;
    {
        auto& folders = kept_folders();
        std::lock_guard<std::mutex> const lock(folders.mutex);
        auto& last = folders.by_name[name];
        previous = std::exchange(last, folder);
    }
    if (previous.empty()) return;
    std::error_code ignored;
    fs::remove_all(previous, ignored);
}

void extract_project_archive(fs::path const& file, fs::path const& folder, ProjectArchiveLimits const& limits) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> const archive(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!archive) throw VelkorLoadProjectError("Could not find a project file at " + quoted(file) + ".");
    zip_int64_t const count = zip_get_num_entries(archive.get(), 0);
    zip_stat_t first;
    if (count <= 0 || zip_stat_index(archive.get(), 0, 0, &first) != 0) {
        throw VelkorLoadProjectError("Could not read the project file at " + quoted(file) + ".");
    }
    if (static_cast<std::uint64_t>(count) > limits.max_entries) {
        throw VelkorLoadProjectError("The project file at " + quoted(file) + " has more than " +
                                     std::to_string(limits.max_entries) + " entries.");
    }
    std::uint64_t written = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        char const* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (raw == nullptr) fail_open(file);
        std::string const name(raw);
        if (!stays_inside(name)) {
            throw VelkorLoadProjectError("The project file at " + quoted(file) + " holds the entry '" + name +
                                         "', which would leave its folder.");
        }
        if (is_link(archive.get(), index)) {
            throw VelkorLoadProjectError("The project file at " + quoted(file) + " holds the link '" + name +
                                         "'; links are not unpacked.");
        }
        fs::path const target = folder / fs::path(name);
        std::error_code failed;
        if (name.back() == '/') {
            fs::create_directories(target, failed);
            if (failed) fail_open(file);
            continue;
        }
        fs::create_directories(target.parent_path(), failed);
        if (failed) fail_open(file);
        write_entry(archive.get(), index, target, file, written, limits);
    }
}

std::optional<std::string> read_archive_entry(fs::path const& file, std::string const& name, std::uint64_t max_size) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> const archive(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!archive) return std::nullopt;
    zip_stat_t status;
    if (zip_stat(archive.get(), name.c_str(), 0, &status) != 0 || (status.valid & ZIP_STAT_SIZE) == 0 ||
        status.size > max_size) {
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, EntryCloser> const entry(zip_fopen_index(archive.get(), status.index, 0));
    if (!entry) return std::nullopt;
    std::string content(static_cast<std::size_t>(status.size), '\0');
    for (std::uint64_t done = 0; done < status.size;) {
        zip_int64_t const count = zip_fread(entry.get(), content.data() + done, status.size - done);
        if (count <= 0) return std::nullopt;
        done += static_cast<std::uint64_t>(count);
    }
    return content;
}

}  // namespace velkor::loading
