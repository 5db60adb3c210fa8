/*
 * Gives mesh tests a scratch folder and the STL content to fill it with. Facets from cube_facets
 * go through ascii_stl or binary_stl into a string, write stores that in the folder, and the path
 * it returns goes to the loader.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/convex.hpp>

#include "support/temp_folder.hpp"

// A scratch directory for mesh files; Convex::base_path is restored afterwards.
class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override { saved_base = velkor::Convex::base_path; }
    // GoogleTest runs this after a failed ASSERT too, so a changed base_path cannot leak into the
    // next test.
    void TearDown() override { velkor::Convex::base_path = saved_base; }

    // The name may contain folders, which are created first. Tests reuse names such as "bad.obj"
    // within a loop and count on the new content replacing the old.
    std::filesystem::path write(std::string const& name, std::string const& content) const {
        auto const path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        velkor::testing::write_file(path, content);
        return path;
    }

    // Must stay above dir: members are initialised in order of declaration, and dir reads
    // scratch.path().
    velkor::testing::TempFolder const scratch;
    std::filesystem::path const dir = scratch.path();
    std::filesystem::path saved_base;
};

// The 12 facets of the unit cube [0, 1]^3 as vertex triples.
inline std::vector<std::array<std::array<float, 3>, 3>> cube_facets(float size = 1.0f) {
    float const s = size;
    std::array<std::array<float, 3>, 8> const c{{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                                                 {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}};
    // Corners 0 to 3 go round the bottom and 4 to 7 lie above them. Quads are listed
    // counter-clockwise as seen from outside, so {0, 3, 2, 1} faces down.
    int const quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<std::array<std::array<float, 3>, 3>> facets;
    for (auto const& q : quads) {
        // Cutting along the first diagonal keeps the winding: {0, 3, 2, 1} gives 0 3 2 and 0 2 1.
        facets.push_back({c[q[0]], c[q[1]], c[q[2]]});
        facets.push_back({c[q[0]], c[q[2]], c[q[3]]});
    }
    return facets;
}

inline std::string ascii_stl(std::vector<std::array<std::array<float, 3>, 3>> const& facets) {
    std::string out = "solid cube\n";
    for (auto const& f : facets) {
        out += "  facet normal 0 0 0\n    outer loop\n";
        for (auto const& v : f) {
            // std::to_string writes six decimals, so sizes should be exact within them, as 0.5 is.
            out += "      vertex " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
        }
        out += "    endloop\n  endfacet\n";
    }
    return out + "endsolid cube\n";
}

inline std::string binary_stl(std::vector<std::array<std::array<float, 3>, 3>> const& facets,
                              std::string header = "solid but binary") {
    // Pads or cuts the header to 80 bytes, which fixes the count at byte 80.
    header.resize(80, ' ');
    std::string out = header;
    auto const put = [&](void const* data, std::size_t n) { out.append(static_cast<char const*>(data), n); };
    auto const count = static_cast<std::uint32_t>(facets.size());
    put(&count, 4);
    for (auto const& f : facets) {
        float const normal[3] = {0, 0, 0};
        put(normal, 12);
        for (auto const& v : f) put(v.data(), 12);
        std::uint16_t const attribute = 0;
        put(&attribute, 2);
    }
    return out;
}
