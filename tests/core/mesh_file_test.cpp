/*
 * Exercises Convex::load_from_file on OBJ and STL input: what parts, vertices and triangle counts
 * come out, and which error category and message a bad file, scale or path gives. Tests write
 * their input through the MeshFiles fixture, load it by the returned path and compare the result.
 * The two formats follow different rules: OBJ keeps file order and skips unusable vertex lines,
 * while STL merges equal corners, sorts them and refuses bad coordinates. Convex::base_path is
 * shared by the whole process, so a test that sets it relies on the fixture to put it back.
 */
#include <clocale>

#include <gtest/gtest.h>

#include <velkor/convex.hpp>
#include <velkor/error.hpp>

#include "mesh_fixture.hpp"
#include "support/error_of.hpp"
#include "support/locale_guard.hpp"

using velkor::Convex;
using velkor::VelkorError;
using velkor::testing::expect_error;

namespace {

// Face indices count from 1. The six quads make 6 * 2 = 12 triangles. The text ends in a line
// break, so a test can append one more face line directly.
std::string const obj_cube = R"(# a cube
o cube
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vn 0 0 1
f 1 4 3 2
f 5 6 7 8
f 1 2 6 5
f 2 3 7 6
f 3 4 8 7
f 4 1 5 8
)";

// Two tetrahedra, each its own object; the second uses indices 5 to 8.
std::string two_objects(std::string const& bad_face = "") {
    // Indices run on through the whole file, so the second object's first vertex is 5. bad_face
    // comes after the last face and therefore belongs to the second object.
    return "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n"
           "o second\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 5 0 1\nf 5 6 7\nf 5 6 8\nf 5 7 8\nf 6 7 8\n" +
           bad_face;
}

}  // namespace

TEST_F(MeshFiles, ObjCubeGivesOnePartWithItsVerticesInFileOrder) {
    // With base_path set to the scratch folder, the full path passed to the loader must come back
    // in file_reference as the path below that folder.
    Convex::base_path = dir;
    auto const parts = Convex::load_from_file(write("meshes/cube.OBJ", obj_cube), 2.0f);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].vertices.size(), 8u);
    // The seventh vertex line is "v 1 1 1", doubled by the scale. Sorted vertices, as STL gives
    // them, would have {2, 2, 0} at this place, so this also pins the file order.
    EXPECT_EQ(parts[0].vertices[6], (std::array<double, 3>{2, 2, 2}));
    EXPECT_EQ(parts[0].triangles.size(), 12u);
    EXPECT_EQ(parts[0].file_reference->path, "meshes/cube.OBJ");
    EXPECT_EQ(parts[0].file_reference->scale, 2.0f);
}

TEST_F(MeshFiles, ObjObjectsSplitIntoPartsWithLocalIndices) {
    auto const parts = Convex::load_from_file(write("two.obj", two_objects()), std::nullopt);
    ASSERT_EQ(parts.size(), 2u);
    // File index 5 has become local index 0 of the second part.
    EXPECT_EQ(parts[1].vertices[0], (std::array<double, 3>{5, 0, 0}));
    EXPECT_EQ(parts[1].triangles.size(), 4u);

    // Vertex 1 exists in the file but belongs to the first object. A face of the second object
    // that reaches back to it is refused, because its part holds vertices 5 to 8 alone.
    expect_error([&] { Convex::load_from_file(write("bad.obj", two_objects("f 1 6 7\n")), {}); }, "obstacle",
                 "illformed *.obj data");
    // Indices start at 1, so 0 names nothing. Negative indices, which the OBJ format counts back
    // from the latest vertex, are refused too, and 99 lies beyond the cube's 8 vertices.
    for (auto const* face : {"f 0 1 2\n", "f -1 1 2\n", "f 1 2 99\n"}) {
        SCOPED_TRACE(face);
        expect_error([&] { Convex::load_from_file(write("bad.obj", obj_cube + face), {}); }, "obstacle",
                     "illformed *.obj data");
    }
}

TEST_F(MeshFiles, ObjFaceFormsAndSkippedLines) {
    struct Case {
        std::string faces;
        std::size_t parts;
    };
    // Vertex lines without three numbers take no index: "inf" and "nan" are no numbers.
    std::string const vertices =
        "  o top\nv 0 0 0\n\tv 1 0 0\nv 7 7\nv nan 0 1\nv 0 1 0\nv 1 inf 2\nv 0 0 1\nvt 0 0\n# f 1 2 3\n";
    // The polygon "1 2 3 4 1" returns to its first vertex, so one triangle of its fan has a
    // repeated corner; the file must load all the same.
    std::vector<Case> const cases{
        {"f 1/1/1 2/2/2 3/3/3\nf 1/1/1 2/2/2 4/4/4\n", 1},  // slash forms give their vertex index
        {"f 1//1 2//2 3//3\n", 1},
        {"f 1/2 2/3 4/4\n", 1},
        {"f 1 2 3 4 1\n", 1},                           // polygons are fanned out
        {"f 1 2\nl 1 2\ng group\ns 1\n", 0},            // nothing usable: no part
        {"", 0},
    };
    for (auto const& c : cases) {
        auto const parts = Convex::load_from_file(write("faces.obj", vertices + c.faces), std::nullopt);
        ASSERT_EQ(parts.size(), c.parts) << c.faces;
        // With no part there is no parts[0] to look at. Otherwise four vertex lines count, and the
        // triangles are those of their hull: "f 1//1 2//2 3//3" names three vertices, yet all four
        // stay and give the 4 faces of a tetrahedron.
        if (c.parts == 1) {
            EXPECT_EQ(parts[0].vertices.size(), 4u) << "a vertex line of fewer than three numbers takes no index";
            EXPECT_EQ(parts[0].triangles.size(), 4u) << "every vertex counts for the hull";
        }
    }
}

TEST_F(MeshFiles, ObjNumbersBelowEveryDoubleReadAsZeroAndIndicesMayCarryAPlus) {
    struct Case {
        std::string text;
        std::array<double, 3> first;  // the first vertex read
    };
    // A coordinate too small for a double is zero, not a reason to drop its
    // line (which would shift every later vertex under the face indices).
    std::string const rest = "v 1 0 0\nv 0 1 0\nv 0 0 1\n";
    // The smallest positive double is about 4.9e-324, so 1e-400 reads as zero, while 1e-310 can
    // still be held and must keep its value. A negative zero passes as well, since -0.0 == 0.0.
    std::vector<Case> const cases{
        {"v 1e-400 0 0\n" + rest + "f 1 2 3\n", {0, 0, 0}},
        {"v 0 -1e-400 +0.0000e-999\n" + rest + "f 1 2 3\n", {0, 0, 0}},
        {"v 1e-310 0 0\n" + rest + "f 1 2 3\n", {1e-310, 0, 0}},
        {"v 0 0 0\n" + rest + "f +1 +2 +3\n", {0, 0, 0}},
        {"v 0 0 0\n" + rest + "f +1/1 +2//2 +4\n", {0, 0, 0}},
    };
    for (auto const& c : cases) {
        auto const parts = Convex::load_from_file(write("small.obj", c.text), std::nullopt);
        ASSERT_EQ(parts.size(), 1u) << c.text;
        ASSERT_EQ(parts[0].vertices.size(), 4u) << c.text;
        EXPECT_EQ(parts[0].vertices[0], c.first) << c.text;
        // Had the first line been dropped, {0, 1, 0} would stand here.
        EXPECT_EQ(parts[0].vertices[1], (std::array<double, 3>{1, 0, 0})) << c.text;
    }
}

TEST_F(MeshFiles, ObjScaleIsTheSinglePrecisionFactor) {
    auto const path = write("s.obj", "v 4 0 -2\nv 1000 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n");
    EXPECT_EQ(Convex::load_from_file(path, 0.5f)[0].vertices[0], (std::array<double, 3>{2, 0, -1}));
    // 0.001f widened to double is 0.0010000000474974513, and times 1000 that gives the expected
    // digits. A factor kept as the double 0.001 would give 1.0.
    EXPECT_EQ(Convex::load_from_file(path, 0.001f)[0].vertices[1][0], 1.0000000474974513);
}

// A scale is a size: zero made a point of the mesh (which the collision
// world took), a factor that is no finite number a mesh of no numbers, and a
// negative one mirrored it; each is refused, as in a file reference's JSON.
TEST_F(MeshFiles, ScalesThatAreNoSizeAreRefused) {
    auto const obj = write("s.obj", "v 4 0 -2\nv 1000 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n");
    auto const stl = write("s.stl", ascii_stl(cube_facets()));
    float const infinity = std::numeric_limits<float>::infinity();
    // Both zeros are listed because -0.0f carries a sign yet compares equal to 0. NaN is false in
    // every ordered comparison, so a test for "scale <= 0" alone would let it through.
    for (float const scale : {0.0f, -0.0f, -1.0f, infinity, -infinity, std::numeric_limits<float>::quiet_NaN()}) {
        for (auto const& file : {obj, stl}) {
            SCOPED_TRACE(file.string() + " at " + std::to_string(scale));
            try {
                Convex::load_from_file(file, scale);
                ADD_FAILURE() << "loaded";
            } catch (velkor::VelkorError const& e) {
                EXPECT_EQ(e.category, "obstacle");
                // rfind with position 0 returns 0 exactly when the message starts with this text.
                // How the refused number is printed after "not " is left open.
                EXPECT_EQ(e.message.rfind(
                              "The scale of the mesh file '" + file.string() + "' must be a positive number, not ", 0),
                          0u)
                    << e.message;
            }
        }
    }
    // There is no lower limit above zero: a tiny positive scale still loads as one part.
    EXPECT_EQ(Convex::load_from_file(stl, 1e-30f).size(), 1u);
}

TEST_F(MeshFiles, StlAsciiAndBinaryCubesGiveTheSamePart) {
    auto const ascii = Convex::load_from_file(write("cube.stl", ascii_stl(cube_facets())), std::nullopt);
    // The default header of binary_stl begins with "solid", like an ASCII file, so the first word
    // cannot decide the format. The mixed-case extension must be accepted too.
    auto const binary = Convex::load_from_file(write("cube_bin.Stl", binary_stl(cube_facets())), std::nullopt);
    ASSERT_EQ(ascii.size(), 1u);
    ASSERT_EQ(binary.size(), 1u);
    EXPECT_EQ(ascii[0].vertices.size(), 8u);
    // The 12 * 3 = 36 corners merge into 8 vertices, ordered by x, then y, then z. Both encodings
    // can then be compared vertex by vertex.
    EXPECT_TRUE(std::is_sorted(ascii[0].vertices.begin(), ascii[0].vertices.end()));
    EXPECT_EQ(ascii[0].triangles.size(), 12u);
    EXPECT_EQ(binary[0].vertices, ascii[0].vertices);
    EXPECT_EQ(binary[0].triangles.size(), 12u);
}

TEST_F(MeshFiles, StlScaleAndSingleFacet) {
    auto const scaled = Convex::load_from_file(
        write("one.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1.5 0 -1\nvertex 0 1 0\n"
                         "vertex 0 0 0\nendloop\nendfacet\nendsolid\n"),
        2.0f);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].vertices.size(), 3u);
    // Sorting puts the file's first vertex last: {0, 0, 0}, {0, 2, 0}, {3, 0, -2}.
    EXPECT_EQ(scaled[0].vertices[2], (std::array<double, 3>{3, 0, -2}));
    EXPECT_TRUE(scaled[0].triangles.empty()) << "three points have no hull";
}

TEST_F(MeshFiles, StlAsciiErrorsNameTheLine) {
    std::string const head = "solid x\nfacet normal 0 0 1\n";
    std::string const loop = "outer loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
    struct Case {
        std::string text;
        std::string message;
    };
    std::vector<Case> const cases{
        {head + "vertex 1 2 \r\n", "vertex not specified correctly in line 3"},
        {head + loop + "vertex 0 0 1\nendloop\nendfacet\n", "bad number of vertices specified for face in line 9"},
        {"solid x\nfacet normals 0 0 1\n" + loop + "endloop\nendfacet\n", "missing normal specifier in line 2"},
        {head + "outer\n", "expecting outer loop in line 3"},
        {head + "facet normal 0 0\n", "triangle not specified correctly in line 3"},
    };
    for (auto const& c : cases) {
        auto const path = write("bad.stl", c.text);
        expect_error([&] { Convex::load_from_file(path, {}); }, "obstacle",
                     c.message + " in file '" + path.string() + "'");
    }
}

TEST_F(MeshFiles, StlBinaryTruncationsAndEmptyFiles) {
    std::string const full = binary_stl(cube_facets());
    struct Case {
        std::size_t size;
        std::string message;
    };
    // A binary file is an 80-byte header, a 4-byte count and 50 bytes per facet: 48 of floats and
    // 2 of extra data. Size 82 cuts the count in half. The last two sizes end inside the tenth
    // facet, one after 20 bytes of its floats, the other just before its extra two bytes.
    std::vector<Case> const cases{
        {0, "Error while parsing binary .stl header in file '"},
        {82, "Couldn't determine number of triangles in binary .stl file '"},
        {84 + 9 * 50 + 20, "Error while parsing triangle in binary .stl file '"},
        {84 + 9 * 50 + 48, "Could not parse additional triangle data in file '"},
    };
    for (auto const& c : cases) {
        auto const path = write("cut.stl", full.substr(0, c.size));
        expect_error([&] { Convex::load_from_file(path, {}); }, "obstacle", c.message + path.string() + "'");
    }
    // A declared count the bytes present cannot hold fails at the first missing record.
    std::string claims_billions = full.substr(0, 84 + 50);
    // The count sits at byte 80, and four 0xff bytes read as 4294967295 in either byte order. One
    // record follows, so the second is the first one missing.
    claims_billions.replace(80, 4, std::string("\xff\xff\xff\xff", 4));
    auto const billions = write("billions.stl", claims_billions);
    expect_error([&] { Convex::load_from_file(billions, {}); }, "obstacle",
                 "Error while parsing triangle in binary .stl file '" + billions.string() + "'");

    // This file is complete, with a count of 0, so the error is about its content and not about a
    // cut.
    auto const empty = write("empty.stl", binary_stl({}));
    expect_error([&] { Convex::load_from_file(empty, {}); }, "obstacle",
                 "No triangles found in .stl file '" + empty.string() + "'");
    // Coordinates that are no number, or beyond single precision or every double.
    for (std::string const coordinate : {"nan", "1e39", "1e400", "-1e400"}) {
        // The largest float is about 3.4e38, so 1e39 is refused although a double holds it. Unlike
        // the OBJ reader, which skips a vertex line with "nan", the STL reader rejects the whole
        // file.
        auto const file = write("far.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex " + coordinate +
                                               " 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\nendsolid x\n");
        SCOPED_TRACE(coordinate);
        expect_error([&] { Convex::load_from_file(file, {}); }, "obstacle",
                     "Vertex coordinate is not a finite number in .stl file '" + file.string() + "'");
    }
}

TEST_F(MeshFiles, MissingFilesAndUnknownFormats) {
    auto const ply = write("mesh.ply", "ply\n");
    expect_error([&] { Convex::load_from_file(ply, {}); }, "obstacle",
                 "Unknown file format of '" + ply.string() + "'.");
    // The extension is unknown here as well, so the "file" error shows that existence is checked
    // before the format.
    auto const missing = dir / "missing.ply";
    expect_error([&] { Convex::load_from_file(missing, {}); }, "file",
                 "Could not find an object file at '" + missing.string() + "'");
    // The extension runs from the name's last dot, so a file named ".obj" is an OBJ file.
    EXPECT_EQ(Convex::load_from_file(write(".obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n"), {}).size(), 1u);
    // The system would open the file named by the text before a NUL character.
    write("cube.stl", ascii_stl(cube_facets()));
    // The cut-off name would be the cube written just above, so a loader that passed the path on
    // unchecked would read that file without complaint.
    auto const cut = std::filesystem::path((dir / "cube.stl").string() + std::string(1, '\0') + "/../other.stl");
    expect_error([&] { Convex::load_from_file(cut, {}); }, "file",
                 "Could not find an object file at '" + cut.string() + "'");
    // A folder opens as a stream, but is no file to read.
    auto const folder = dir / "folder.stl";
    std::filesystem::create_directory(folder);
    expect_error([&] { Convex::load_from_file(folder, {}); }, "file",
                 "Could not find an object file at '" + folder.string() + "'");
}

TEST_F(MeshFiles, NumbersDoNotDependOnTheNumericLocale) {
    auto const obj = write("l.obj", "v 0.5 0 0\nv 0 1.25 0\nv 0 0 1\nv 0 0 0\nf 1 2 3\n");
    // std::to_string follows the C locale and would write "0,500000" after the switch, so both
    // files are written before it.
    auto const stl = write("l.stl", ascii_stl(cube_facets(0.5f)));
    auto const before_obj = Convex::load_from_file(obj, std::nullopt)[0].vertices;
    auto const before_stl = Convex::load_from_file(stl, std::nullopt)[0].vertices;
    bool switched = false;
    std::vector<std::array<double, 3>> after_obj;
    std::vector<std::array<double, 3>> after_stl;
    {
        // Under such a locale strtod stops at the point of "0.5" and returns 0.
        velkor::testing::LocaleGuard const comma(LC_NUMERIC, velkor::testing::decimal_comma_locales);
        switched = comma.switched();
        after_obj = Convex::load_from_file(obj, std::nullopt)[0].vertices;
        after_stl = Convex::load_from_file(stl, std::nullopt)[0].vertices;
    }
    EXPECT_EQ(after_obj, before_obj);
    EXPECT_EQ(after_stl, before_stl);
    // Before and after could agree on a wrong value, so one is checked against the file.
    EXPECT_EQ(before_obj[0][0], 0.5);
    // Without a switched locale the comparisons above prove nothing, so the test is reported as
    // skipped, not passed.
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
}
