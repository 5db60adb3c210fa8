/*
 * Covers Obstacle as a value and its JSON form: default names, copies with a new origin, round
 * trips, accepted document shapes and refusals. Reading starts from json::parse and goes through
 * velkor::from_json into an Obstacle; writing is the conversion to json. Errors come in two kinds
 * that the tests keep apart: a value that is present but unusable raises VelkorError with a
 * message naming the obstacle, while a missing or wrongly typed key mostly surfaces as the JSON
 * library's exception. The last test adds mesh files on disk, which a document names relative to
 * Convex::base_path.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/obstacle.hpp>

#include "mesh_fixture.hpp"

using nlohmann::json;
using velkor::Frame;
using velkor::Obstacle;

TEST(Obstacle, DefaultsAndDefaultNames) {
    Obstacle const plain;
    EXPECT_EQ(plain.color, "");
    // Position in the collision variant. Lists of convex parts are at 3, which the tests below use
    // to tell them from a single shape.
    EXPECT_EQ(plain.collision.index(), 0u);
    EXPECT_TRUE(plain.for_visual && plain.for_collision);
    EXPECT_EQ(plain.robot, nullptr);

    Frame const o = Frame::Identity();
    // The test writes no such file: a Convex made from a path is enough for naming, and the name
    // is the file's stem.
    velkor::Convex const meshed("meshes/gripper.obj", std::nullopt);
    EXPECT_EQ(Obstacle(velkor::Box{1, 2, 3}, o, "000000", 0).name, "box");
    EXPECT_EQ(Obstacle(velkor::Capsule{1, 2}, o, "000000", 0).name, "capsule");
    EXPECT_EQ(Obstacle(velkor::Cylinder{1, 2}, o, "000000", 0).name, "cylinder");
    EXPECT_EQ(Obstacle(velkor::DepthMap{}, o, "000000", 0).name, "depth-map");
    EXPECT_EQ(Obstacle(velkor::Sphere{1}, o, "000000", 0).name, "sphere");
    EXPECT_EQ(Obstacle(meshed, o, "000000", 0).name, "gripper");
    // With neither a file nor a name to go by, the shape's own kind is used.
    EXPECT_EQ(Obstacle(velkor::Convex(), o, "000000", 0).name, "convex");
    Obstacle const list(std::vector<velkor::Convex>{meshed}, o, "000000", 0);
    EXPECT_EQ(list.name, "gripper");
    EXPECT_EQ(list.collision.index(), 3u);
    // Without a name argument the name has to come from a part, and an empty list has none. The
    // next line passes a name, so the same empty list is accepted.
    EXPECT_THROW(Obstacle(std::vector<velkor::Convex>{}, o, "000000", 0), std::out_of_range);
    EXPECT_NO_THROW(Obstacle("parts", std::vector<velkor::Convex>{}, o, "000000", 0));
}

TEST(Obstacle, WithOriginKeepsEverythingElse) {
    Obstacle link("link", velkor::Sphere{0.1f}, Frame::Identity(), "ff0000", 0.01f);
    // Any address that is not null will do, since the pointer is just compared. It does not point
    // to a RobotArm and must not be dereferenced.
    link.robot = reinterpret_cast<velkor::RobotArm const*>(&link);
    Obstacle const moved = link.with_origin(Frame::x(1.0));
    EXPECT_EQ(moved.robot, link.robot);
    EXPECT_EQ(moved.name, "link");
    EXPECT_EQ(moved.origin.translation().x(), 1.0);
}

TEST(ObstacleJson, ShapesRoundTripWithTagsAndFlags) {
    Frame const origin = Frame::from_euler(1, 2, 3, 0.1, 0.2, 0.3);
    // Both the translation and the rotation differ from zero, so losing or mixing up either would
    // show in the comparison.
    std::vector<Obstacle> const cases{
        Obstacle("b", velkor::Box{0.1f, 0.2f, 0.3f}, origin, "00ff00", 0.02f),
        Obstacle("c", velkor::Capsule{0.1f, 0.5f}, origin, "000000", 0),
        Obstacle("y", velkor::Cylinder{0.2f, 0.4f}, origin, "000000", 0),
        Obstacle("d", velkor::DepthMap{{{1, 2}, {3, 4}}, 1.0f, 2.0f, 5.0f}, origin, "000000", 0),
        Obstacle("s", velkor::Sphere{0.25f}, origin, "000000", 0),
        Obstacle("m", velkor::Convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 2, 3}}), origin, "", 0),
    };
    // Taken by value: the changes below stay in the copy, and cases[0] is still untagged and
    // visible when it is written out after the loop.
    for (auto c : cases) {
        c.tags = {"fragile", "speed=0.5"};
        c.for_visual = false;
        json const j = c;
        Obstacle back;
        velkor::from_json(j, back);
        // The obstacle read back is written once more and the two documents are compared, which
        // covers the fields that are written. Tags, shape kind and the visual flag are then
        // checked on the object itself, because a value lost on writing would be missing from both
        // documents.
        EXPECT_EQ(json(back), j) << j.dump();
        EXPECT_EQ(back.tags, c.tags);
        EXPECT_EQ(back.collision.index(), c.collision.index());
        EXPECT_FALSE(back.for_visual);
    }
    json const box = cases[0];
    // Sizes are floats, and 0.1f widened to double is exactly this number. The writer does not
    // shorten it to 0.1.
    EXPECT_EQ(box["visual"]["x"], 0.10000000149011612);
    EXPECT_EQ(box["type"], "box");
    // No key is written for an empty tag list.
    EXPECT_FALSE(box.contains("tags"));
    std::vector<std::string> keys;
    for (auto const& [key, value] : box.items()) keys.push_back(key);
    // nlohmann::json keeps object keys sorted, so this order is alphabetical and says nothing
    // about the order of writing. Adding a key to the format means extending this list.
    EXPECT_EQ(keys, (std::vector<std::string>{"class", "color", "for_collision", "for_visual", "name", "origin",
                                             "safety_margin", "type", "visual"}));
    // The type is spelled with an underscore, while the default name of the same shape is
    // "depth-map".
    EXPECT_EQ(json(cases[3])["type"], "depth_map");
}

TEST(ObstacleJson, ReaderFormsAndDefaults) {
    Obstacle flat;
    // The smallest form: size keys directly in the obstacle, without a "visual" or "collision"
    // object, and without name, colour, flags or margin, which then take their defaults.
    velkor::from_json(json::parse(R"({"type": "sphere", "radius": 0.2, "origin": )" + json(Frame()).dump() + "}"),
                      flat);
    EXPECT_EQ(std::get<velkor::Sphere>(flat.collision).radius, 0.2f);
    EXPECT_EQ(flat.color, "000000");
    EXPECT_TRUE(flat.for_visual && flat.for_collision);
    EXPECT_EQ(flat.safety_margin, 0.0f);

    Obstacle both;
    velkor::from_json(json::parse(R"({"type": "box", "collision": {"x": 1, "y": 2, "z": 3},
        "visual": {"x": 9, "y": 9, "z": 9}, "origin": )" + json(Frame()).dump() + "}"),
                      both);
    // When both objects are present, the shape comes from "collision": x is 1, not the 9 of
    // "visual".
    EXPECT_EQ(std::get<velkor::Box>(both.collision).x, 1.0f);

    // A list under "collision" becomes a list of parts even with a single entry. The file named
    // under "visual" is kept beside it as a reference and written back with the same path.
    json const list = json::parse(R"({"type": "convex", "collision": [{"vertices": [[0,0,0]], "triangles": []}],
        "visual": {"file_path": "meshes/v.obj", "url": "v.obj"}, "origin": )" + json(Frame()).dump() + "}");
    Obstacle parts;
    velkor::from_json(list, parts);
    EXPECT_EQ(parts.collision.index(), 3u);
    ASSERT_TRUE(parts.visual);
    EXPECT_EQ(parts.visual->path, "meshes/v.obj");
    EXPECT_EQ(json(parts)["visual"]["file_path"], "meshes/v.obj");
}

TEST(ObstacleJson, BadDocumentsGiveClearErrors) {
    std::string const origin = json(Frame()).dump();
    std::string const far = json(Frame::from_translation(8.9e50, 0, 0)).dump();
    auto scaled_values = Frame().to_matrix();
    // Stretches one axis to length 2, so the matrix is no longer a rotation, although its numbers
    // are finite and small.
    scaled_values[0] = 2.0;
    std::string const scaled = json(Frame::from_matrix(scaled_values)).dump();
    // Builds a valid depth map document around the four values under test. std::to_string writes
    // the numbers with six decimals, which is exact for the whole metres used here.
    auto const depth_map = [&](std::string const& depths, double x, double y, double max_depth) {
        return R"({"name": "d", "type": "depth_map", "depths": )" + depths + R"(, "x": )" + std::to_string(x) +
               R"(, "y": )" + std::to_string(y) + R"(, "max_depth": )" + std::to_string(max_depth) +
               R"(, "origin": )" + origin + "}";
    };

    struct Case {
        std::string text;
        std::string message;
    };
    // An empty message marks a document that must load. Several limits are tried from both sides:
    // 3.4e38 lies just below the largest float, about 3.4028e38, and 3.5e38 just above; depths,
    // extents and maximum depth of exactly 1000 pass. The first case shows that type names are
    // case-sensitive, and the second that a missing type is reported as 'unknown'.
    std::vector<Case> const cases{
        {R"({"type": "Box", "x": 1, "y": 1, "z": 1, "origin": )" + origin + "}",
         "Could not deserialize object of type 'Box'"},
        {R"({"x": 1, "origin": )" + origin + "}", "Could not deserialize object of type 'unknown'"},
        {R"({"name": "b", "type": "box", "x": 1, "y": 1, "z": 1})", "Missing key 'origin' in obstacle 'b'."},
        {R"({"name": "b", "type": "box", "x": -1, "y": 1, "z": 1, "origin": )" + origin + "}",
         "The size 'x' of obstacle 'b' must be a finite number that is not negative."},
        // Sizes and margins are kept as floats: beyond their range they would be infinite.
        {R"({"name": "b", "type": "box", "x": 1, "y": 1e39, "z": 1, "origin": )" + origin + "}",
         "The size 'y' of obstacle 'b' must be a finite number that is not negative."},
        {R"({"name": "s", "type": "sphere", "radius": 3.5e38, "origin": )" + origin + "}",
         "The size 'radius' of obstacle 's' must be a finite number that is not negative."},
        {R"({"name": "c", "type": "cylinder", "radius": 1, "length": -1e300, "origin": )" + origin + "}",
         "The size 'length' of obstacle 'c' must be a finite number that is not negative."},
        {R"({"name": "b", "safety_margin": -1e39, "type": "sphere", "radius": 1, "origin": )" + origin + "}",
         "The key 'safety_margin' of obstacle 'b' must be a finite number."},
        {R"({"name": "b", "safety_margin": 3.4e38, "type": "sphere", "radius": 3.4e38, "origin": )" + origin + "}",
         ""},
        {R"({"name": "d", "type": "depth_map", "depths": [[1, 2], [3]], "x": 1, "y": 1, "max_depth": 2, "origin": )" +
             origin + "}",
         "The depth map of obstacle 'd' has rows of different lengths."},
        {R"({"type": "convex", "vertices": [[0,0,0]], "triangles": [[0,0,1]], "origin": )" + origin + "}",
         "The mesh of convex geometry has a triangle index outside its 1 vertices."},
        // Origins place the geometry: only rigid transforms near the world are taken.
        {R"({"name": "b", "type": "box", "x": 1, "y": 1, "z": 1, "origin": )" + far + "}",
         "The origin of obstacle 'b' must be a rigid transform (an orthonormal rotation and a translation within "
         "10000 m of the origin)."},
        {R"({"name": "b", "type": "box", "x": 1, "y": 1, "z": 1, "origin": )" + scaled + "}",
         "The origin of obstacle 'b' must be a rigid transform (an orthonormal rotation and a translation within "
         "10000 m of the origin)."},
        // Depth maps hold depths, a maximum depth and extents within 1000 m.
        {depth_map("[[-9.2e19, 0], [0, 0]]", 1, 1, 2), "The depth map of obstacle 'd' has a depth beyond 1000 m."},
        {depth_map("[[1000, -1000], [0, 0]]", 1000, 1000, 1000), ""},
        {depth_map("[[0, 0], [0, 0]]", 1, 1, 5000), "The depth map of obstacle 'd' needs a maximum depth within 1000 m."},
        {depth_map("[[0, 0], [0, 0]]", 2000, 1, 2),
         "The depth map of obstacle 'd' needs a positive size along x and y of at most 1000 m."},
    };
    for (auto const& c : cases) {
        Obstacle o;
        try {
            velkor::from_json(json::parse(c.text), o);
            // Reached when the document loaded, so it fails for a case that names a message. In
            // the other direction, a refusal of a case with an empty message fails in the handler
            // below.
            EXPECT_EQ("", c.message) << c.text.substr(0, 200);
        } catch (velkor::VelkorError const& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }

    // The cell count follows from the grid's shape: that of a 2048 × 2048
    // depth image passes, one more row is refused.
    auto const grid = [](std::size_t rows, std::size_t columns) {
        // The depths of 0.5, the extents of 1 and the maximum depth of 2 are all within their
        // limits, so the grid's shape alone decides.
        return velkor::DepthMap{std::vector<std::vector<double>>(rows, std::vector<double>(columns, 0.5)), 1, 1, 2};
    };
    EXPECT_NO_THROW(velkor::validate_depth_map(grid(2048, 2048), "of obstacle 'd'"));
    try {
        velkor::validate_depth_map(grid(2049, 2048), "of obstacle 'd'");
        ADD_FAILURE() << "a depth map of 2049 rows was taken";
    } catch (velkor::VelkorError const& e) {
        // The limit equals 2 * 2047 * 2047, two for each square between neighbouring samples of a
        // 2048 × 2048 grid. By the same count 2049 rows give 2 * 2048 * 2047 = 8384512.
        EXPECT_EQ(e.message, "The depth map of obstacle 'd' has more than 8380418 cells.");
    }
    Obstacle broken;
    broken.collision = velkor::Sphere{1};
    // Writing makes no demands on the other fields: a default obstacle with just its shape
    // replaced converts and dumps without an exception.
    EXPECT_NO_THROW(json(broken).dump());
}

// A missing key or a value of the wrong JSON type is the JSON library's own
// error (out-of-range 4xx, type 3xx), as its checked accesses raise it; a
// boolean counts as no number.
TEST(ObstacleJson, MissingKeysAndWrongTypesAreTheJsonLibrarysErrors) {
    std::string const origin = json(Frame()).dump();
    // The keys under test are added to a document that is otherwise complete, so the error can
    // come from them alone. The helpers below do the same for depth maps and meshes.
    auto const sphere = [&](std::string const& keys) {
        return R"({"type": "sphere", "radius": 1, "origin": )" + origin + ", " + keys + "}";
    };
    auto const depth_map = [&](std::string const& depths, std::string const& max_depth) {
        return R"({"name": "d", "type": "depth_map", "depths": )" + depths + R"(, "x": 1, "y": 1, "max_depth": )" +
               max_depth + R"(, "origin": )" + origin + "}";
    };
    auto const mesh = [&](std::string const& visual) {
        return R"({"type": "convex", "visual": )" + visual + R"(, "origin": )" + origin + "}";
    };
    // Here the empty collision list supplies the shape, so "visual" is read purely as a file
    // reference. That is why an array fails with 306 here, while a plain number given to the mesh
    // helper fails with 304.
    auto const parts = [&](std::string const& visual) {
        return R"({"name": "c", "type": "convex", "collision": [], "visual": )" + visual + R"(, "origin": )" +
               origin + "}";
    };
    struct Case {
        std::string text;
        int id;  // of the JSON library's error
    };
    // The id tells which access failed: 403 is a missing key, 401 an index past the end, 304 a
    // checked lookup in a value of the wrong type, 306 a lookup with a default in something that
    // is no object, and 302 a failed conversion. For example, "visual": [1, 1, 1] gives 304
    // because a key is looked up in an array. Changing how the reader accesses a key can change
    // the id even if the document is still refused.
    std::vector<Case> const cases{
        // Shape keys: missing, or no number.
        {R"({"type": "box", "x": 1, "y": 1, "origin": )" + origin + "}", 403},
        {R"({"type": "box", "visual": {"x": 1, "y": 1}, "origin": )" + origin + "}", 403},
        {R"({"type": "box", "visual": {"x": 1, "y": 1, "z": "1"}, "origin": )" + origin + "}", 302},
        {R"({"type": "box", "visual": {"x": 1, "y": 1, "z": true}, "origin": )" + origin + "}", 302},
        {R"({"type": "box", "visual": [1, 1, 1], "origin": )" + origin + "}", 304},
        {R"({"type": "sphere", "collision": {"radius": null}, "origin": )" + origin + "}", 302},
        {R"({"type": "capsule", "radius": 1, "origin": )" + origin + "}", 403},
        {R"({"type": "cylinder", "radius": 1, "length": "2", "origin": )" + origin + "}", 302},
        {depth_map(R"("x")", "2"), 302},
        {depth_map(R"([[0, "a"], [0, 0]])", "2"), 302},
        {depth_map("[[0, false], [0, 0]]", "2"), 302},
        {depth_map("[[0, 0], [0, 0]]", R"("2")"), 302},
        // The obstacle's own keys.
        {R"({"name": "b", "type": 1, "origin": )" + origin + "}", 302},
        {sphere(R"("name": 5)"), 302},
        {sphere(R"("tags": ["a", 1])"), 302},
        {sphere(R"("color": 5)"), 302},
        {sphere(R"("for_visual": "yes")"), 302},
        {sphere(R"("for_collision": 0)"), 302},
        {sphere(R"("safety_margin": "a")"), 302},
        {sphere(R"("safety_margin": true)"), 302},
        {R"({"name": "b", "type": "sphere", "radius": 1, "origin": [1, 2]})", 401},
        {"5", 306},
        {"null", 306},
        // Meshes and their file references.
        {mesh(R"({"vertices": [["a", 0, 0]], "triangles": []})"), 302},
        {mesh(R"({"vertices": [[0, 0]], "triangles": []})"), 401},
        {mesh(R"({"vertices": [5], "triangles": []})"), 304},
        {mesh(R"({"vertices": {"a": [0, 0, 0]}, "triangles": []})"), 302},
        {mesh(R"({"vertices": [[0, 0, 0]], "triangles": [[0, 0]]})"), 401},
        {mesh(R"({"vertices": [[0, 0, 0]], "triangles": [[0, "0", 0]]})"), 302},
        {mesh(R"({"vertices": [[0, 0, 0]], "triangles": {"a": [0, 0, 0]}})"), 302},
        {mesh(R"({"file_path": 5})"), 302},
        {mesh(R"({"file_path": "a.obj", "scale": "2"})"), 302},
        {mesh("5"), 304},
        {parts(R"([{"file_path": "a.obj"}])"), 306},
        {parts(R"({"file_path": 5})"), 302},
    };
    for (auto const& c : cases) {
        Obstacle o;
        try {
            velkor::from_json(json::parse(c.text), o);
            ADD_FAILURE() << "read: " << c.text;
        } catch (json::exception const& e) {
            // Parsing happens inside the try as well, but syntax errors have ids in the 100s, so a
            // typo in a case fails here instead of passing as the expected error.
            EXPECT_EQ(e.id, c.id) << c.text << "\n" << e.what();
        } catch (velkor::VelkorError const& e) {
            // The library's own error must come through: a VelkorError would mean that the reader
            // had checked or translated the problem first.
            ADD_FAILURE() << c.text << "\n" << e.what();
        }
    }
}

TEST_F(MeshFiles, ObstacleWithMeshFileRoundTripsToTheSameParts) {
    write("meshes/two.obj",
          "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\no b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 5 0 1\nf 5 6 7\n");
    // The document names its file relative to this folder, so it has to be set before the first
    // read.
    velkor::Convex::base_path = dir;
    json document = json::parse(R"({"type": "convex", "visual": {"file_path": "meshes/two.obj"}, "name": "t"})");
    document["origin"] = Frame();
    Obstacle first;
    velkor::from_json(document, first);
    // One file reference gives two parts, one for each "o" line in the file.
    ASSERT_EQ(std::get<std::vector<velkor::Convex>>(first.collision).size(), 2u);
    json const written = first;
    Obstacle second;
    velkor::from_json(written, second);
    ASSERT_EQ(std::get<std::vector<velkor::Convex>>(second.collision).size(), 2u);
    // Reading and writing again must change nothing, or a document would drift each time it is
    // saved.
    EXPECT_EQ(json(second), written);

    // The same two-object file listed twice in a row reads 4 parts, and still
    // 4 after any number of round trips.
    json twice = json::parse(R"({"type": "convex", "collision": [{"file_path": "meshes/two.obj"},
                                                                 {"file_path": "meshes/two.obj"}]})");
    // Two references to a file of two parts make 2 * 2 = 4. If each part were written as a
    // reference of its own, the next read would give 4 * 2 = 8, then 16, so a single trip could
    // hide little but several make the growth plain.
    twice["origin"] = Frame();
    Obstacle round_trip;
    velkor::from_json(twice, round_trip);
    for (int trip = 0; trip < 4; ++trip) {
        // Checked before the trip, so the first pass tests the document as first read.
        ASSERT_EQ(std::get<std::vector<velkor::Convex>>(round_trip.collision).size(), 4u) << "round trip " << trip;
        // A fresh target on each pass, so that the count comes from the document alone and not
        // from parts left by an earlier read.
        Obstacle next;
        velkor::from_json(json(round_trip), next);
        round_trip = next;
    }
}
