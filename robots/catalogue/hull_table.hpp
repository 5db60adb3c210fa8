#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velkor::robots::catalogue {

// The constant collision hull of one link: vertices in the link's own frame
// (metres, single precision) and triangles as 1-based vertex numbers, listed
// counter-clockwise seen from outside.
struct HullTable {
    char const* name;
    std::span<std::array<float, 3> const> vertices;
    std::span<std::array<std::uint64_t, 3> const> triangles;
};

}  // namespace velkor::robots::catalogue
