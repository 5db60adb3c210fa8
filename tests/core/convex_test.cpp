/*
 * Checks the convex hull builder and the basics of the mesh type it works on. The hull tests fill
 * in bare vertices, let convexify replace the triangles in place, and judge the result by geometry
 * rather than by a fixed triangle list, since a flat face can be split in more than one way. The
 * remaining tests cover construction from tables and raw memory, bounding boxes, and file
 * references, whose stored path depends on the static base path at the time of construction.
 */
#include <random>

#include <gtest/gtest.h>
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <map>

#include <velkor/convex.hpp>

#include "mesh_fixture.hpp"

using velkor::Convex;

namespace {

Eigen::Vector3d at(Convex const& c, std::uint64_t i) { return {c.vertices[i][0], c.vertices[i][1], c.vertices[i][2]}; }

// Every vertex lies inside or on every face plane, and every face points away
// from the centroid of the vertices.
void expect_outward_hull(Convex const& c, double tolerance = 1e-9) {
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next
    // statement.
    ASSERT_FALSE(c.triangles.empty());
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < c.vertices.size(); ++i) centre += at(c, i);
    centre /= double(c.vertices.size());
    for (auto const& t : c.triangles) {
        Eigen::Vector3d const a = at(c, t[0]);
        // The normal follows the winding order of the triangle, so swapping two indices would flip
        // it. Its length is twice the triangle's area, hence zero means a degenerate face.
        Eigen::Vector3d const n = (at(c, t[1]) - a).cross(at(c, t[2]) - a);
        ASSERT_GT(n.norm(), 0.0);
        Eigen::Vector3d const unit = n.normalized();
        EXPECT_GT(unit.dot(a - centre), 0.0) << "face points inward";
        for (std::size_t i = 0; i < c.vertices.size(); ++i) {
            EXPECT_LE(unit.dot(at(c, i) - a), tolerance) << "vertex " << i << " outside the hull";
        }
    }
}

// The corners take indices 0 to 7 and the centre index 8, which the caller relies on.
Convex cube_with_centre() {
    Convex c;
    for (double x : {0.0, 1.0})
        for (double y : {0.0, 1.0})
            for (double z : {0.0, 1.0}) c.vertices.push_back({x, y, z});
    c.vertices.push_back({0.5, 0.5, 0.5});
    return c;
}

}  // namespace

TEST(Convexify, CubeWithCentreKeepsVerticesAndFacesOutward) {
    Convex c = cube_with_centre();
    auto const before = c.vertices;
    velkor::convexify(c);
    EXPECT_EQ(c.vertices, before);
    // Six square faces of two triangles each make 12.
    EXPECT_EQ(c.triangles.size(), 12u);
    for (auto const& t : c.triangles)
        for (int k = 0; k < 3; ++k) EXPECT_NE(t[k], 8u) << "the centre is no hull vertex";
    expect_outward_hull(c);
}

TEST(Convexify, RandomCloudsGiveClosedOutwardHulls) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2.0, 3.0);
    for (int round = 0; round < 20; ++round) {
        Convex c;
        int const n = 4 + round * 7;
        // Squeezing z to a tenth gives flat clouds, about 5 by 5 by 0.5, of 4 to 137 points.
        for (int i = 0; i < n; ++i) c.vertices.push_back({u(rng), u(rng), 0.1 * u(rng)});
        velkor::convexify(c);
        expect_outward_hull(c, 1e-9);
        // Closed surface: every edge is used once in each direction.
        std::map<std::pair<std::uint64_t, std::uint64_t>, int> edges;
        // Edges are counted with their direction: triangle (0, 1, 2) adds 0-1, 1-2 and 2-0, and
        // the neighbour across 0-1 must add 1-0. A hole leaves an edge without its reverse, and a
        // flipped face repeats a direction.
        for (auto const& t : c.triangles)
            for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
        for (auto const& [edge, count] : edges) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
        }
    }
}

TEST(Convexify, DegenerateInputKeepsVerticesAndGetsNoTriangles) {
    std::vector<std::vector<std::array<double, 3>>> const cases{
        {},
        {{0, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},              // collinear
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}},         // flat
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},                        // one point
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nan("")}},             // not a number
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (auto const& vertices : cases) {
        Convex c;
        c.vertices = vertices;
        // This stale triangle shows that convexify clears old triangles even when it finds no
        // hull.
        c.triangles.push_back({{0, 0, 0}});
        velkor::convexify(c);
        EXPECT_TRUE(c.triangles.empty()) << vertices.size();
        EXPECT_EQ(c.vertices.size(), vertices.size());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Convex, TableConstructorBoundingBoxAndRawVertices) {
    // The table's indices count from 1 and are stored from 0. Each bound is taken per axis, so the
    // minimum mixes x and z of the second vertex with y of the third.
    Convex const c({{-1.f, 2.f, 3.f}, {-4.f, 5.f, -6.f}, {-0.5f, 0.f, 0.f}}, {{1, 2, 3}});
    EXPECT_EQ(c.triangles.at(0), (Convex::Triangle{{0, 1, 2}}));
    EXPECT_FALSE(c.file_reference);
    EXPECT_EQ(c.get_bounding_box_minimum(), (std::array<double, 3>{-4, 0, -6}));
    EXPECT_EQ(c.get_bounding_box_maximum(), (std::array<double, 3>{-0.5, 5, 3}));

    Convex const empty;
    double const big = std::numeric_limits<double>::max();
    // With no vertices the box is inverted, minimum above maximum.
    EXPECT_EQ(empty.get_bounding_box_minimum(), (std::array<double, 3>{big, big, big}));
    EXPECT_EQ(empty.get_bounding_box_maximum(), (std::array<double, 3>{-big, -big, -big}));

    float const raw[] = {1, 2, 3, 4, 5, 6, 7};
    // The count is in floats, not vertices: 7 floats hold two whole triples.
    Convex const from_memory(reinterpret_cast<std::uintptr_t>(raw), 7);
    ASSERT_EQ(from_memory.vertices.size(), 2u);  // the trailing float is ignored
    EXPECT_EQ(from_memory.vertices[1], (std::array<double, 3>{4, 5, 6}));
}

TEST_F(MeshFiles, ReferencesAreRelativeToTheBasePath) {
    // No mesh is written here: building a reference only records the path and leaves the vertices
    // empty.
    Convex::base_path = dir / "cell";
    Convex const plain(dir / "cell" / "meshes" / "gripper.stl", 0.001f);
    Convex const orlith = Convex::reference_orlith_file(dir / "parts" / "table.obj", std::nullopt);
    EXPECT_EQ(plain.file_reference->path, "meshes/gripper.stl");
    EXPECT_EQ(plain.file_reference->scale, 0.001f);
    EXPECT_FALSE(plain.file_reference->is_orlith_file);
    EXPECT_TRUE(plain.vertices.empty());
    EXPECT_EQ(orlith.file_reference->path, "../parts/table.obj");
    EXPECT_TRUE(orlith.file_reference->is_orlith_file);

    // With an empty base path, references are relative to the working directory. That is
    // process-wide, so it is put back straight after construction; the stored path no longer
    // depends on it.
    Convex::base_path.clear();
    auto const cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Convex const relative_to_cwd(dir / "m" / "a.obj", std::nullopt);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative_to_cwd.file_reference->path, "m/a.obj");
}
