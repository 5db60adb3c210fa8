#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velkor {

// How much a project archive may unpack to: an archive beyond either bound is
// refused before it fills the disk.
struct ProjectArchiveLimits {
    std::size_t max_entries = 10000;
    std::uint64_t max_total_size = std::uint64_t{1} << 30;  // bytes, 1 GiB
};

}  // namespace velkor
