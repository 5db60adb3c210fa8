#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velkor::cloud {

// A download on its way to `target`: the bytes go into a new owner-only file
// beside it, which replaces `target` only on commit. Until then `target`
// stays as it was, and the partial file goes with the object.
class DownloadFile {
public:
    explicit DownloadFile(std::filesystem::path target);
    DownloadFile(DownloadFile const&) = delete;
    DownloadFile& operator=(DownloadFile const&) = delete;
    ~DownloadFile();

    // Appends `count` bytes, creating the partial file with the first ones.
    // False when the file cannot be created or written.
    bool write(char const* data, std::size_t count);
    std::uint64_t size() const { return written; }

    // Moves the complete download over `target`; a VelkorError of category
    // "cloud" when that fails.
    void commit();

private:
    void discard();

    std::filesystem::path target;
    std::filesystem::path partial;
    int descriptor = -1;
    std::uint64_t written = 0;
};

}  // namespace velkor::cloud
