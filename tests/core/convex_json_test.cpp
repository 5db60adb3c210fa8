#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/convex.hpp>
#include <velkor/error.hpp>

#include "mesh_fixture.hpp"

using nlohmann::json;
using velkor::Convex;

namespace {

std::string const two_tetrahedra =
    "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\no b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 5 0 1\nf 5 6 7\n";

std::vector<Convex> read(json const& j) {
    std::vector<Convex> parts;
    velkor::from_json(j, parts);
    return parts;
}

}  // namespace

TEST(ConvexJson, GeometryRoundTripKeepsZeroBasedTriangles) {
    Convex const c({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    json j;
    velkor::to_json(j, c);
    EXPECT_EQ(j["triangles"], json::parse("[[0, 1, 2]]"));
    EXPECT_FALSE(j.contains("file_path"));
    auto const back = read(j);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].vertices, c.vertices);
    EXPECT_EQ(back[0].triangles, c.triangles);
    EXPECT_FALSE(back[0].file_reference);
}

TEST(ConvexJson, InvalidGeometryIsRejected) {
    std::vector<std::string> const bad{
        R"({"vertices": [], "triangles": []})",
        R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 1, 3]]})",
        R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]]})",
        R"({"vertices": [[0, 0, 0]], "triangles": [7]})",
        R"({"vertices": [5], "triangles": []})",
        R"({"scale": 2})",
    };
    for (auto const& text : bad) EXPECT_THROW(read(json::parse(text)), velkor::VelkorError) << text;
    EXPECT_THROW(read(json::parse(R"({"vertices": [[0, 0]], "triangles": []})")), json::out_of_range);
}

TEST_F(MeshFiles, FileObjectsLoadAgainstTheBasePathAndWriteTheirReference) {
    write("meshes/tool.stl", ascii_stl(cube_facets()));
    write("meshes/two.obj", two_tetrahedra);
    Convex::base_path = dir;
    auto const parts = read(json::parse(R"({"file_path": "meshes/tool.stl", "scale": 0.001})"));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].file_reference->is_orlith_file);
    json j;
    velkor::to_json(j, parts[0]);
    EXPECT_EQ(j, json::parse(R"({"file_path": "meshes/tool.stl", "scale": 0.0010000000474974513, "url": "tool.stl"})"));

    // Mixed lists append in order to what the list held.
    std::vector<Convex> list(1);
    velkor::from_json(json::parse(R"([{"vertices": [[0,0,0]], "triangles": []},
                                      {"file_path": "meshes/two.obj"},
                                      [{"vertices": [[1,1,1]], "triangles": []}]])"),
                      list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4].vertices[0], (std::array<double, 3>{1, 1, 1}));

    // Both parts of one file are written as the file once and read back as two parts.
    json const two = velkor::convex_list_to_json(read(json::parse(R"({"file_path": "meshes/two.obj"})")));
    EXPECT_EQ(two.size(), 1u);
    EXPECT_EQ(read(two).size(), 2u);

    // A mesh loaded directly writes its geometry.
    json direct;
    velkor::to_json(direct, Convex::load_from_file(dir / "meshes/tool.stl", std::nullopt)[0]);
    EXPECT_TRUE(direct.contains("vertices"));

    json missing = json::parse(R"({"file_path": "meshes/none.stl"})");
    try {
        read(missing);
        FAIL();
    } catch (velkor::VelkorError const& e) {
        EXPECT_EQ(e.message, "Could not find an object file at '" + (dir / "meshes/none.stl").string() + "'");
    }
}

TEST(ConvexJson, OrlithReferenceWritesNoScaleWhenThereIsNone) {
    json j;
    velkor::to_json(j, Convex::reference_orlith_file("meshes/a.obj", std::nullopt));
    EXPECT_FALSE(j.contains("scale"));
    EXPECT_EQ(j["url"], "a.obj");
    velkor::FileReference back;
    velkor::from_json(j, back);
    EXPECT_EQ(back.path, "meshes/a.obj");
    EXPECT_FALSE(back.scale);
}
