#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/convex.hpp>
#include <velkor/error.hpp>
#include <velkor/json_util.hpp>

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
        R"({"scale": 2})",
        // Indices that name no vertex: beyond every integer, negative, a fraction.
        R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 9999999999999999999999992, 2]]})",
        R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, -1, 2]]})",
        R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 1.5, 2]]})",
        // A vertex far enough to keep the collision tests from converging.
        R"({"vertices": [[1152921504606846976, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 1, 2]]})",
        // A scale that is no positive number folds the mesh up.
        R"({"file_path": "meshes/tool.stl", "scale": 0})",
    };
    for (auto const& text : bad) EXPECT_THROW(read(json::parse(text)), velkor::VelkorError) << text;

    // Values of the wrong type or size are the JSON library's errors
    // (out-of-range 4xx, type 3xx); a boolean counts as no number.
    std::vector<std::pair<std::string, int>> const malformed{
        {R"({"vertices": [[0, 0, 0]], "triangles": [7]})", 304},
        {R"({"vertices": [5], "triangles": []})", 304},
        {R"({"vertices": [[0, 0]], "triangles": []})", 401},
        {R"({"vertices": [[0, "0", 0]], "triangles": []})", 302},
        {R"({"vertices": [[0, true, 0]], "triangles": []})", 302},
        {R"({"vertices": "none", "triangles": []})", 302},
        {R"({"vertices": [[0, 0, 0]], "triangles": {"a": [0, 0, 0]}})", 302},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 1]]})", 401},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, "1", 2]]})", 302},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, true, 2]]})", 302},
        {R"({"file_path": "meshes/tool.stl", "scale": false})", 302},
        {R"({"file_path": 5})", 302},
        {R"({"file_path": null, "scale": 2})", 302},
    };
    for (auto const& [text, id] : malformed) {
        try {
            read(json::parse(text));
            ADD_FAILURE() << "read: " << text;
        } catch (json::exception const& e) {
            EXPECT_EQ(e.id, id) << text << "\n" << e.what();
        }
    }

    // Indices written in code are signed integers, and a tool writing floats
    // writes 2.0: a whole number from 0 all the same.
    json const built = {{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {"triangles", {{0, 1, 2}}}};
    ASSERT_FALSE(built["triangles"][0][0].is_number_unsigned());
    EXPECT_EQ(read(built).at(0).triangles.size(), 1u);
    auto const floats =
        read(json::parse(R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0.0, 1.0, 2e0]]})"));
    EXPECT_EQ(floats.at(0).triangles.at(0), (velkor::Convex::Triangle{{0, 1, 2}}));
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

TEST(ConvexJson, ScalesAreCheckedAsTheFloatsTheyAreKeptIn) {
    // 1e39 overflows a float and 1e-50 falls to zero in it.
    for (auto const* text : {R"({"file_path": "a.obj", "scale": 1e39})", R"({"file_path": "a.obj", "scale": 1e-50})",
                             R"({"file_path": "a.obj", "scale": -3})"}) {
        velkor::FileReference reference;
        try {
            velkor::from_json(json::parse(text), reference);
            ADD_FAILURE() << text << " read as scale " << reference.scale.value_or(-1.0f);
        } catch (velkor::VelkorError const& e) {
            EXPECT_NE(e.message.find("The key 'scale' of a mesh file reference must be a positive number"),
                      std::string::npos)
                << e.message;
        }
    }
    velkor::FileReference reference;
    velkor::from_json(json::parse(R"({"file_path": "a.obj", "scale": 3e38})"), reference);
    EXPECT_EQ(reference.scale, 3e38f);
}

TEST(ConvexJson, AnEntryThatIsNoObjectOrArrayIsTheJsonLibrarysTypeError) {
    // A string, number, boolean or null entry of a convex list fails with the
    // JSON library's type error for looking up a key in a non-object.
    std::vector<std::pair<char const*, json>> const entries{
        {"string", "meshes/a.obj"}, {"number", 3.5}, {"boolean", true}, {"null", nullptr}};
    for (auto const& [name, entry] : entries) {
        EXPECT_THROW(read(entry), json::type_error) << name;
        EXPECT_THROW(read(json::array({entry})), json::type_error) << name << " in a list";
    }
}

TEST_F(MeshFiles, AFileListedTwiceInARowKeepsAllItsPartsThroughRoundTrips) {
    write("meshes/two.obj", two_tetrahedra);
    Convex::base_path = dir;
    struct Case {
        char const* name;
        char const* document;
        std::size_t parts;
    };
    // Parts loaded from one file reference are written once per reading, so
    // every round trip reads the same number of parts.
    std::vector<Case> const cases{
        {"the two-object file once reads 2 parts", R"([{"file_path": "meshes/two.obj"}])", 2},
        {"the two-object file twice in a row reads 4 parts",
         R"([{"file_path": "meshes/two.obj"}, {"file_path": "meshes/two.obj"}])", 4},
        {"three times, one nested, reads 6 parts",
         R"([{"file_path": "meshes/two.obj"}, [{"file_path": "meshes/two.obj"}], {"file_path": "meshes/two.obj"}])", 6},
        {"with geometry between the readings reads 5 parts",
         R"([{"file_path": "meshes/two.obj"}, {"vertices": [[0,0,0]], "triangles": []}, {"file_path": "meshes/two.obj"}])",
         5},
    };
    for (auto const& c : cases) {
        auto parts = read(json::parse(c.document));
        EXPECT_EQ(parts.size(), c.parts) << c.name;
        for (int round_trip = 0; round_trip < 3; ++round_trip) {
            parts = read(velkor::convex_list_to_json(parts));
            EXPECT_EQ(parts.size(), c.parts) << c.name << ", round trip " << round_trip + 1;
        }
    }
}

TEST(ConvexJson, ListsNestedBeyondTheDepthLimitAreRefused) {
    auto nested = [](std::size_t depth) {
        json value = json::parse(R"({"vertices": [[0,0,0]], "triangles": []})");
        for (std::size_t i = 0; i < depth; ++i) value = json::array({std::move(value)});
        return value;
    };
    EXPECT_EQ(read(nested(velkor::json_depth_limit)).size(), 1u);
    try {
        read(nested(40000));
        ADD_FAILURE() << "a list nested 40000 deep was read";
    } catch (velkor::VelkorError const& e) {
        EXPECT_EQ(e.message, "The list of convex parts is nested deeper than the limit of 128 levels.");
    }
}

// A mesh's JSON names its file as the project has it, relative to the base
// path, whatever the base path became since; for a copy of it in this process
// (a pickle) it names the file it was read from, also after another project's
// folder (with a file of the same name) has become the base path and after
// the working folder has changed under a relative base path.
TEST_F(MeshFiles, AFileReferenceNamesItsOwnFileForACopy) {
    write("first/meshes/tool.stl", ascii_stl(cube_facets(0.02f)));
    write("second/meshes/tool.stl", ascii_stl(cube_facets(0.5f)));
    auto const largest = [](std::vector<Convex> const& parts) {
        double x = 0.0;
        for (auto const& v : parts.at(0).vertices) x = std::max(x, v[0]);
        return x;
    };
    auto const written_path = [](std::vector<Convex> const& parts) {
        return velkor::convex_list_to_json(parts).at(0).at("file_path").get<std::string>();
    };
    json const entry = json::parse(R"([{"file_path": "meshes/tool.stl"}])");
    auto const working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Convex::base_path = "first";
    auto const parts = read(entry);
    Convex::base_path = dir / "second";
    std::filesystem::current_path(dir / "second");
    std::string const as_project = written_path(parts);
    std::string for_copy;
    {
        velkor::AbsoluteFileReferences const absolute;
        for_copy = written_path(parts);
    }
    std::string const after_copy = written_path(parts);
    std::filesystem::current_path(working);

    ASSERT_NEAR(largest(parts), 0.02, 1e-6);
    EXPECT_EQ(as_project, "meshes/tool.stl");
    EXPECT_EQ(after_copy, "meshes/tool.stl");
    EXPECT_EQ(std::filesystem::path(for_copy), (std::filesystem::weakly_canonical(dir) / "first/meshes/tool.stl"));
    EXPECT_NEAR(largest(read(json::array({{{"file_path", for_copy}}}))), 0.02, 1e-6)
        << "the first folder's file, not the second's";
}
