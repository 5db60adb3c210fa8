// Invariants of the generated link hull tables of every catalogue model.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hulls/all.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"
#include "velkor/robots/kuka_iiwa7.hpp"

namespace {

using velkor::robots::catalogue::HullTable;
using velkor::robots::catalogue::hulls::all_models;

// Holds the static link hull tables in all_models to rules of geometry and to figures written out
// here. One group of tests needs the tables alone: closed and convex surfaces, bases above their
// mounting plane. Another compares them with names, vertex counts, extents and first entries,
// finding the model by its key and then going through its links by index, so the order of the rows
// is the order of the chain. The last reads mesh files, brings their points into the link's frame
// and measures how far they stand out of the hull. The small helpers turn table entries into Eigen
// vectors in metres for the tests.
Eigen::Vector3d vertex(HullTable const& hull, std::uint64_t number) {
    // Triangles number their vertices from 1, so number 1 is vertices[0]. Number 0 would wrap
    // around in the unsigned subtraction, which is why the closed surface test asserts the range
    // of the numbers before it computes a normal.
    auto const& v = hull.vertices[number - 1];
    return {v[0], v[1], v[2]};
}

// The mean of the vertices lies strictly inside a convex body that has volume, so it serves as the
// inner point from which outward is judged. An empty table would divide by zero.
Eigen::Vector3d centroid(HullTable const& hull) {
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    for (auto const& v : hull.vertices) c += Eigen::Vector3d(v[0], v[1], v[2]);
    return c / static_cast<double>(hull.vertices.size());
}

// Largest distance of any point outside the planes of the hull's triangles.
double largest_protrusion(HullTable const& hull, std::vector<Eigen::Vector3d> const& points) {
    // The result is the largest signed distance over all pairs of plane and point, and nothing
    // below -1 is reported. With no points it stays at -1 and meets any positive tolerance, so
    // callers must make sure that they have some.
    double worst = -1.0;
    for (auto const& t : hull.triangles) {
        Eigen::Vector3d a = vertex(hull, t[0]);
        // Corners running counter-clockwise seen from outside make this normal point outwards, and
        // unit length makes the dot product below a distance in metres.
        Eigen::Vector3d n = (vertex(hull, t[1]) - a).cross(vertex(hull, t[2]) - a).normalized();
        // Distance to a plane can be less than distance to the hull: a point 1 mm beyond a cube's
        // corner along each of the three axes counts as 1 mm, though it is about 1.7 mm away.
        for (auto const& p : points) worst = std::max(worst, n.dot(p - a));
    }
    return worst;
}

// Runs from 1 up to and including the size, since vertex() takes the tables' own numbering. The
// points come out in table order.
std::vector<Eigen::Vector3d> hull_points(HullTable const& hull) {
    std::vector<Eigen::Vector3d> points;
    for (std::uint64_t i = 1; i <= hull.vertices.size(); ++i) points.push_back(vertex(hull, i));
    return points;
}

// The order of the checks matters: the vertex numbers are proved to be in range first, and only
// then used to look up corners. A failed ASSERT ends the whole test, so tables after a broken one
// are not reached, while a failed EXPECT lets the loop go on.
TEST(HullTables, EveryTableIsAClosedConvexSurfaceOrientedOutwards) {
    for (auto const& model : all_models) {
        for (auto const& hull : model.links) {
            SCOPED_TRACE(std::string(model.model) + " " + hull.name);
            std::size_t const V = hull.vertices.size();
            // Euler's formula V - E + F = 2 for a closed surface without holes, with 3F = 2E
            // because a triangle has three edges and each edge two triangles, gives F = 2V - 4. A
            // hull of 72 vertices thus has 140 triangles.
            ASSERT_EQ(hull.triangles.size(), 2 * V - 4);

            std::set<std::uint64_t> used;
            // Keyed by direction: 1-2 and 2-1 are separate entries, which lets the map show
            // orientation as well as closure.
            std::map<std::pair<std::uint64_t, std::uint64_t>, int> edges;
            for (auto const& t : hull.triangles) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GE(t[k], 1u);
                    ASSERT_LE(t[k], V);
                    used.insert(t[k]);
                    // The modulo closes the loop: triangle 1 2 3 adds 1-2, 2-3 and, for k = 2,
                    // 3-1.
                    ++edges[{t[k], t[(k + 1) % 3]}];
                }
                ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[2] != t[0]);
            }
            // The numbers collected all lie in 1 to V, so a set of V of them leaves none out. A
            // vertex that no triangle uses would be missing here.
            EXPECT_EQ(used.size(), V) << "every vertex is used";
            // On a closed surface with one orientation, two neighbouring triangles run their
            // shared edge in opposite directions, so a direction occurs once and its reverse once.
            // A count of 2 means a flipped triangle or an edge shared by too many; a missing
            // reverse means a hole or a flipped neighbour.
            for (auto const& [edge, count] : edges) {
                EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " runs twice one way";
                auto twin = edges.find({edge.second, edge.first});
                EXPECT_TRUE(twin != edges.end() && twin->second == 1)
                    << "edge " << edge.first << "-" << edge.second << " has no opposite";
            }

            Eigen::Vector3d const c = centroid(hull);
            for (auto const& t : hull.triangles) {
                Eigen::Vector3d a = vertex(hull, t[0]);
                // Left unnormalised on purpose of the next check: its length is twice the
                // triangle's area, so the bound of 1e-10 stands for an area of 5e-11 square
                // metres. A sliver below that has no dependable direction for the sign test.
                Eigen::Vector3d n = (vertex(hull, t[1]) - a).cross(vertex(hull, t[2]) - a);
                ASSERT_GT(n.norm(), 1e-10) << "degenerate triangle";
                // The vector from the inner point to a corner leads outwards through the
                // triangle's plane, so a positive product means that the normal does too. Only the
                // sign counts, not the length of n.
                EXPECT_GT(n.dot(a - c), 0.0) << "triangle " << t[0] << " " << t[1] << " " << t[2]
                                             << " is clockwise seen from outside";
            }
            // Measured against its own vertices, a convex hull gives about 0, since a triangle's
            // corners lie in its own plane, and a dent gives a positive value. The micrometre
            // allowed covers float coordinates, whose rounding keeps the corners of a flat face
            // from lying exactly in one plane.
            EXPECT_LE(largest_protrusion(hull, hull_points(hull)), 1e-6) << "surface is not convex";
        }
    }
}

// Expected names and sizes of one model's hulls, base first. It is a different type from the
// ModelRow that factory_test.cpp uses, which also carries a make function and a control rate.
struct ModelRow {
    std::string_view model;
    std::vector<std::pair<std::string, std::size_t>> links;  // name, vertex count
};

// Names are compared by position, so swapping two links fails even if both names are still there.
// The list is a selection: abb_irb1600_6_12, for one, has tables but no row here.
TEST(HullTables, NamesAndSizesOfEachModel) {
    std::vector<ModelRow> const rows{
        {"abb_irb1200_5_90",
         {{"base_link", 72}, {"link_1", 72}, {"link_2", 72}, {"link_3", 72}, {"link_4", 72}, {"link_5", 72},
          {"link_6", 72}}},
        {"kuka_kr6_r700_sixx",
         {{"base_link", 72}, {"link_1", 72}, {"link_2", 72}, {"link_3", 72}, {"link_4", 72}, {"link_5", 72},
          {"link_6", 72}}},
        {"universal_ur5e",
         {{"base", 72}, {"shoulder", 72}, {"upperarm", 72}, {"forearm", 72}, {"wrist1", 72}, {"wrist2", 72},
          {"wrist3", 72}}},
        {"franka_panda",
         {{"link0", 102}, {"link1", 152}, {"link2", 152}, {"link3", 152}, {"link4", 76}, {"link5", 53},
          {"link6", 191}, {"link7", 48}}},
        {"universal_ur10",
         {{"link_0", 61}, {"link_1", 87}, {"link_2", 59}, {"link_3", 53}, {"link_4", 84}, {"link_5", 97},
          {"link_6", 98}}},
        {"universal_ur10e",
         {{"base", 72}, {"shoulder", 72}, {"upperarm", 72}, {"forearm", 72}, {"wrist1", 72}, {"wrist2", 72},
          {"wrist3", 71}}},
        {"universal_ur20",
         {{"base", 72}, {"shoulder", 72}, {"upperarm", 72}, {"forearm", 72}, {"wrist1", 72}, {"wrist2", 72},
          {"wrist3", 72}}},
        {"yaskawa_hc10",
         {{"base_link", 72}, {"link_1_s", 72}, {"link_2_l", 72}, {"link_3_u", 72}, {"link_4_r", 72}, {"link_5_b", 72},
          {"link_6_t", 72}}},
        {"ufactory_xarm7",
         {{"link_base", 72}, {"link1", 72}, {"link2", 72}, {"link3", 72}, {"link4", 72}, {"link5", 72},
          {"link6", 72}, {"link7", 72}}},
        {"kinova_gen3_7dof",
         {{"base_link", 72}, {"shoulder_link", 72}, {"half_arm_1_link", 72}, {"half_arm_2_link", 72},
          {"forearm_link", 72}, {"spherical_wrist_1_link", 72}, {"spherical_wrist_2_link", 72},
          {"bracelet_no_vision_link", 72}}},
        {"kuka_iiwa7",
         {{"link_0", 41}, {"link_1", 82}, {"link_2", 72}, {"link_3", 58}, {"link_4", 84}, {"link_5", 67},
          {"link_6", 84}, {"link_7", 53}}},
        {"abb_yumi_irb14000_arm",
         {{"body", 72}, {"link_1", 72}, {"link_2", 72}, {"link_3", 72}, {"link_4", 72}, {"link_5", 72},
          {"link_6", 72}, {"link_7", 72}}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.model));
        auto it = std::find_if(all_models.begin(), all_models.end(),
                               [&](auto const& m) { return m.model == row.model; });
        // Must be fatal: for an unknown key the iterator is the end of all_models and may not be
        // dereferenced. The size check after it protects the indexing in the loop in the same way.
        ASSERT_NE(it, all_models.end());
        ASSERT_EQ(it->links.size(), row.links.size());
        for (std::size_t i = 0; i < row.links.size(); ++i) {
            EXPECT_EQ(it->links[i].name, row.links[i].first);
            EXPECT_EQ(it->links[i].vertices.size(), row.links[i].second);
        }
    }
}

// The mounting plane is z = 0 in the frame of link 0. The comparison has no tolerance, yet a
// stored -0.0f passes, because negative zero compares equal to 0.0f.
TEST(HullTables, BasesStayAboveTheirMountingPlane) {
    for (auto const& model : all_models) {
        // The YuMi arm's link 0 is the robot's body, which reaches all around the arm's mount.
        if (model.model == "abb_yumi_irb14000_arm") continue;
        for (auto const& v : model.links[0].vertices) EXPECT_GE(v[2], 0.0f) << model.model;
    }
}

// The extents of each link hull in its frame, as the model's data sheet gives
// them: minimum x, y, z, then maximum x, y, z (metres, to 0.1 mm).
TEST(HullTables, ExtentsOfTheDataSheets) {
    using Extents = std::vector<std::array<double, 6>>;
    // A model needs one box per link, base included: seven for universal_ur5e, eight for
    // ufactory_xarm7 and yaskawa_hc20. A box need not hold its frame's origin: the last link of
    // yaskawa_gp12 runs from x = 0.094 to 0.1, wholly in front of it.
    std::vector<std::pair<std::string_view, Extents>> const rows{
        {"universal_ur5e",
         {{-0.075, -0.0753, 0.0, 0.0753, 0.0753, 0.0991},
          {-0.0597, -0.0595, -0.0639, 0.0601, 0.0744, 0.0713},
          {-0.0601, -0.0778, -0.0597, 0.0601, 0.0717, 0.4843},
          {-0.0577, -0.0564, -0.0575, 0.0578, 0.0532, 0.4298},
          {-0.0392, 0.0534, -0.0563, 0.0393, 0.165, 0.0536},
          {-0.0393, -0.0567, 0.0536, 0.0394, 0.0529, 0.1385},
          {-0.0375, 0.0531, -0.038, 0.0376, 0.099, 0.0435}}},
        {"universal_ur10",
         {{-0.0745, -0.092, 0.0, 0.0744, 0.0743, 0.038},
          {-0.0748, -0.0749, -0.089, 0.0752, 0.086, 0.0878},
          {-0.074, -0.135, -0.0745, 0.0749, 0.0367, 0.6709},
          {-0.0574, -0.0619, -0.0566, 0.0572, 0.0673, 0.6184},
          {-0.0448, 0.0609, -0.0563, 0.044, 0.1598, 0.062},
          {-0.0448, -0.0573, 0.062, 0.0448, 0.0616, 0.1609},
          {-0.045, 0.0616, -0.0441, 0.045, 0.0921, 0.0458}}},
        {"universal_ur10e",
         {{-0.0944, -0.0948, 0.0, 0.0944, 0.0945, 0.0993},
          {-0.0764, -0.076, -0.0817, 0.0761, 0.0946, 0.0928},
          {-0.0761, -0.0814, -0.0764, 0.0762, 0.093, 0.6722},
          {-0.0579, -0.0578, -0.0578, 0.058, 0.0667, 0.6173},
          {-0.047, 0.0667, -0.0569, 0.0468, 0.1819, 0.0664},
          {-0.0466, -0.0563, 0.0666, 0.047, 0.0679, 0.1664},
          {-0.0445, 0.0679, -0.0458, 0.0443, 0.1167, 0.0516}}},
        {"universal_ur20",
         {{-0.122, -0.1245, 0.0, 0.122, 0.1215, 0.1074},
          {-0.0903, -0.0897, -0.1289, 0.0906, 0.134, 0.0968},
          {-0.09, -0.1289, -0.0894, 0.09, 0.0934, 0.9388},
          {-0.0755, -0.0782, -0.0769, 0.0755, 0.1075, 0.78},
          {-0.05, 0.0814, -0.0523, 0.05, 0.2095, 0.0829},
          {-0.0503, -0.0529, 0.0829, 0.0503, 0.0829, 0.2092},
          {-0.05, 0.0829, -0.0499, 0.05, 0.1543, 0.0499}}},
        {"yaskawa_hc10",
         {{-0.152, -0.1222, 0.0, 0.1155, 0.1222, 0.161},
          {-0.1093, -0.158, -0.158, 0.1087, 0.1028, 0.103},
          {-0.096, -0.301, -0.0945, 0.096, -0.104, 0.777},
          {-0.0909, -0.1395, -0.1115, 0.136, 0.0901, 0.0864},
          {-0.385, -0.0699, -0.0639, 0.0637, 0.064, 0.0639},
          {-0.1541, -0.127, -0.081, 0.0665, 0.0773, 0.081},
          {0.049, -0.0693, -0.0643, 0.17, 0.0659, 0.0658}}},
        {"ufactory_xarm7",
         {{-0.0923, -0.063, 0.0, 0.0629, 0.0627, 0.1548},
          {-0.0483, -0.0557, -0.112, 0.0484, 0.0753, 0.0475},
          {-0.0474, -0.1918, -0.0418, 0.0474, 0.0472, 0.1182},
          {-0.0422, -0.0672, -0.1011, 0.0942, 0.0675, 0.0424},
          {-0.0427, -0.1692, -0.0423, 0.1199, 0.0421, 0.1066},
          {-0.0421, -0.0418, -0.173, 0.0424, 0.0853, 0.0371},
          {-0.0375, -0.0375, -0.0372, 0.1132, 0.0685, 0.0574},
          {-0.0373, -0.0516, -0.028, 0.0374, 0.0374, 0.0}}},
        {"kuka_kr70_r2100",
         {{-0.4612, -0.2396, 0.0, 0.2396, 0.2396, 0.2545},
          {-0.2679, -0.3938, -0.5175, 0.3533, 0.2169, 0.066},
          {-0.1397, -0.1829, -0.2755, 0.9934, 0.1433, -0.025},
          {-0.2028, -0.162, -0.0512, 0.3468, 0.1588, 0.3969},
          {-0.093, -0.087, -0.8191, 0.093, 0.1432, -0.0322},
          {-0.0917, -0.0911, -0.1713, 0.1765, 0.0907, 0.0283},
          {-0.0642, -0.0643, -0.036, 0.0643, 0.0643, 0.004}}},
        {"mecademic_meca500",
         {{-0.086, -0.045, 0.0, 0.045, 0.045, 0.091},
          {-0.0423, -0.0514, 0.0001, 0.0423, 0.05, 0.0766},
          {-0.04, -0.0514, -0.0313, 0.032, 0.05, 0.1629},
          {-0.0275, -0.032, -0.0397, 0.0623, 0.036, 0.061},
          {0.0614, -0.0365, -0.0219, 0.1424, 0.033, 0.0231},
          {-0.022, -0.0235, -0.0229, 0.0695, 0.0375, 0.0221},
          {-0.011, -0.01, -0.01, 0.0, 0.01, 0.01}}},
        {"yaskawa_gp12",
         {{-0.2854, -0.153, 0.0, 0.153, 0.15, 0.1745},
          {-0.2224, -0.1852, -0.297, 0.2421, 0.1865, 0.114},
          {-0.1061, -0.197, -0.0913, 0.0903, -0.0395, 0.6898},
          {-0.075, -0.1879, -0.11, 0.265, 0.1475, 0.281},
          {-0.375, -0.0835, -0.078, 0.065, 0.0936, 0.078},
          {-0.0548, -0.064, -0.064, 0.094, 0.064, 0.07},
          {0.094, -0.0309, -0.0309, 0.1, 0.0309, 0.0309}}},
        {"yaskawa_hc20",
         {{-0.2147, -0.158, 0.0, 0.153, 0.158, 0.2159},
          {-0.1581, -0.192, -0.183, 0.1599, 0.1487, 0.1489},
          {-0.1653, -0.3745, 0.2749, 0.1136, -0.1655, 0.9332},
          {-0.1581, -0.3808, -0.1316, 0.1283, -0.1711, 0.2778},
          {-0.1313, -0.1845, -0.1228, 0.168, 0.1102, 0.1229},
          {-0.731, -0.2171, -0.0951, 0.0778, 0.0939, 0.096},
          {-0.1293, -0.116, -0.1114, 0.088, 0.1043, 0.1062},
          {0.074, -0.079, -0.0788, 0.2, 0.0788, 0.0784}}},
    };
    for (auto const& [key, extents] : rows) {
        auto const model = std::find_if(all_models.begin(), all_models.end(),
                                        [&](auto const& m) { return m.model == key; });
        ASSERT_NE(model, all_models.end()) << key;
        ASSERT_EQ(model->links.size(), extents.size()) << key;
        for (std::size_t i = 0; i < extents.size(); ++i) {
            auto const& hull = model->links[i];
            SCOPED_TRACE(std::string(key) + " " + hull.name);
            for (int k = 0; k < 3; ++k) {
                // Both bounds start at the first vertex, not at 0, because a hull may lie on one
                // side of its origin; starting at 0 would give a minimum x of 0 where 0.094 is
                // expected.
                float lo = hull.vertices[0][k], hi = lo;
                for (auto const& v : hull.vertices) {
                    lo = std::min(lo, v[k]);
                    hi = std::max(hi, v[k]);
                }
                // Half of the last digit of the expected figures: a true height of 0.09912 is
                // listed as 0.0991 and differs by 0.00002, which passes. The maximum of axis k
                // stands three places after its minimum.
                EXPECT_NEAR(lo, extents[i][k], 5e-5);
                EXPECT_NEAR(hi, extents[i][k + 3], 5e-5);
            }
        }
    }
}

// Returns three points per triangle, so corners shared by triangles are repeated, which does no
// harm to a search for the largest distance. A file that cannot be opened gives an empty list, and
// the caller has to check for it. The bytes are copied straight into the variables, which assumes
// a little-endian machine, the byte order of binary STL.
std::vector<Eigen::Vector3d> read_binary_stl(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Eigen::Vector3d> points;
    if (!in) return points;
    char header[80];
    std::uint32_t count = 0;
    in.read(header, 80);
    in.read(reinterpret_cast<char*>(&count), 4);
    for (std::uint32_t i = 0; i < count && in; ++i) {
        // A record takes 50 bytes: twelve floats and a two-byte attribute. They are read apart
        // because a struct of both would usually be padded to 52 bytes and put every later record
        // out of step.
        float record[12];
        std::uint16_t attribute = 0;
        in.read(reinterpret_cast<char*>(record), sizeof record);
        in.read(reinterpret_cast<char*>(&attribute), 2);
        // The first three floats are the facet's normal and are skipped: k = 1 takes floats 3 to
        // 5, k = 2 takes 6 to 8 and k = 3 takes 9 to 11.
        for (int k = 1; k < 4; ++k) points.emplace_back(record[3 * k], record[3 * k + 1], record[3 * k + 2]);
    }
    return points;
}

// A maker's collision mesh of one link, brought into the link's frame.
struct MakersMesh {
    std::string file;  // under tests/data/urdf/
    // Applied to every point read from the file before anything is measured, since a hull's
    // vertices are given in the frame of its link.
    std::function<Eigen::Vector3d(Eigen::Vector3d const&)> into_link;
};

// What one model's hulls are held to. A row that names only model and links keeps the tight
// tolerance and is not clamped; setting beyond_box turns on the clamping step, and then the
// tolerance applies to the clamped points.
struct MakersMeshes {
    std::string_view model;
    std::vector<std::vector<MakersMesh>> links;  // per link, every mesh its hull must hold
    double tolerance = 5e-5;                     // how far a mesh may stand out of its hull
    // Where the data sheet fixes each hull's box (extents), the hull holds the
    // mesh only within that box: the mesh is first clamped into the box, which
    // it may overreach by this much.
    std::optional<double> beyond_box = std::nullopt;
};

// The identity, for meshes whose file already uses the link's frame, so that the test can call
// into_link without asking whether one is set.
Eigen::Vector3d same(Eigen::Vector3d const& p) { return p; }

// Element 0 holds the three minima and element 1 the three maxima. Both start as the first vertex,
// so the table must not be empty.
std::array<std::array<float, 3>, 2> extent(HullTable const& hull) {
    std::array<std::array<float, 3>, 2> box{hull.vertices[0], hull.vertices[0]};
    for (auto const& v : hull.vertices) {
        for (int k = 0; k < 3; ++k) {
            box[0][k] = std::min(box[0][k], v[k]);
            box[1][k] = std::max(box[1][k], v[k]);
        }
    }
    return box;
}

// Clamps every point into `box`; returns the farthest any point lay beyond it.
double clamp_into(std::array<std::array<float, 3>, 2> const& box, std::vector<Eigen::Vector3d>& points) {
    double beyond = 0.0;
    for (auto& p : points) {
        for (int k = 0; k < 3; ++k) {
            // The float bounds are widened first because std::clamp takes its three arguments as
            // one type.
            double const clamped = std::clamp(p[k], double(box[0][k]), double(box[1][k]));
            // Overreach is taken axis by axis: a point 3 mm out in x and 4 mm out in y counts as 4
            // mm, not as the 5 mm of the straight distance. Points inside the box add 0 and stay
            // where they are.
            beyond = std::max(beyond, std::abs(p[k] - clamped));
            p[k] = clamped;
        }
    }
    return beyond;
}

// Gives each link a list of one mesh at folder + name + extension. The names must follow the order
// of the chain, since the test pairs entry k with hull k.
std::vector<std::vector<MakersMesh>> in_link_frames(std::string const& folder, std::vector<std::string> const& names,
                                                    std::string const& extension) {
    std::vector<std::vector<MakersMesh>> links;
    for (auto const& name : names) links.push_back({{folder + name + extension, same}});
    return links;
}

// The IRB 1600-6/1.2 shares the meshes of its family but for its own link 2.
std::vector<std::vector<MakersMesh>> irb1600_meshes() {
    std::string const folder = "abb_irb1600_6_12/abb_irb1600_support/meshes/";
    std::vector<std::vector<MakersMesh>> links;
    for (std::string const name : {"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}) {
        // So link_2 comes from irb1600_6_12/collision/link_2.stl, and the other six from
        // irb1600/collision/.
        std::string const sub = name == "link_2" ? "irb1600_6_12" : "irb1600";
        links.push_back({{folder + sub + "/collision/" + name + ".stl", same}});
    }
    return links;
}

// The maker's base frame of the Meca500 lies 0.012498 m behind axis 1, where
// the chain's base frame is.
std::vector<std::vector<MakersMesh>> meca500_meshes() {
    std::string const folder = "meca500/mecademic_description/meshes/meca_500_r3_";
    auto links = in_link_frames(folder, {"base", "j1", "j2", "j3", "j4", "j5", "j6"}, "_collision.stl");
    // Only the base is moved: a mesh point at x = 0.012498, on axis 1 in the maker's frame, lands
    // at x = 0. The other six links keep the identity.
    links[0][0].into_link = [](Eigen::Vector3d const& p) { return Eigen::Vector3d(p.x() - 0.012498, p.y(), p.z()); };
    return links;
}

// The iiwa's meshes are given in the base frame of the stretched arm; the
// chain's shoulder, elbow and wrist sit 2.5, 3.2 and 3.9 mm below the maker's,
// and each link's mesh moves with the joint it turns about.
std::vector<std::vector<MakersMesh>> iiwa7_meshes() {
    // Built once, on the first call. The joints must be set to 0 before the link frames are read,
    // because the meshes are drawn for the stretched arm and the inverses below undo exactly that
    // pose.
    static auto const arm = [] {
        auto a = std::make_shared<velkor::robots::KukaIiwa7>();
        a->forward_position(std::vector<double>(7, 0.0));
        return a;
    }();
    // Metres along the base frame's z, by link number: 0 for the base, then links 1 and 2 with the
    // shoulder, 3 and 4 with the elbow, 5 to 7 with the wrist.
    std::array<double, 8> const shift{0.0, -0.0025, -0.0025, -0.0032, -0.0032, -0.0039, -0.0039, -0.0039};
    std::vector<std::vector<MakersMesh>> links;
    for (std::size_t k = 0; k < 8; ++k) {
        Eigen::Isometry3d const to_link = arm->link_frames[k].inverse(Eigen::Isometry);
        // The lambda holds its own copies of the transform and the shift, so it stays valid after
        // this loop and the function have ended.
        links.push_back({{"kuka_iiwa7/lbr_description/meshes/iiwa7/collision/link_" + std::to_string(k) + ".stl",
                          [to_link, dz = shift[k]](Eigen::Vector3d const& p) {
                              // The shift comes first, while the point is still in the base frame:
                              // for link 3, z = 0.5 becomes 0.4968 before to_link is applied. The
                              // explicit Vector3d evaluates the result here; returning the bare
                              // Eigen expression would leave it referring to temporaries that are
                              // gone.
                              return Eigen::Vector3d(to_link * (p + Eigen::Vector3d(0, 0, dz)));
                          }}});
    }
    return links;
}

// Both YuMi arms carry one body hull in their mount frame: it holds the body
// as seen from either mount.
std::vector<std::vector<MakersMesh>> yumi_meshes() {
    std::string const folder = "abb_yumi_irb14000/yumi_description/meshes/coarse/";
    auto links = in_link_frames(folder, {"body", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6", "link_7"},
                                ".stl");
    // The single entry for the body is replaced by two, both reading body.stl, one for each mount.
    // The one hull of link 0 must therefore hold the body in both placements.
    links[0].clear();
    for (auto const& mount : {velkor::robots::ABBYuMiIRB14000::left_mount(), velkor::robots::ABBYuMiIRB14000::right_mount()}) {
        Eigen::Matrix4d const inverse = mount.matrix().inverse();
        // The mesh is in the robot's frame and the hull in the mount's, so the inverse of the
        // mount leads from one to the other. homogeneous() appends the 1 that makes the 4 by 4
        // matrix apply its translation, and head<3>() drops it again.
        links[0].push_back({folder + "body.stl", [inverse](Eigen::Vector3d const& p) {
                                return Eigen::Vector3d((inverse * p.homogeneous()).head<3>());
                            }});
    }
    return links;
}

// Where a maker's collision mesh exists, the hull holds it (the base may rest
// on its mounting plane, which the mesh touches within a few micrometres).
// The Meca500's data sheet fixes each hull's extents, and the maker's meshes
// reach up to 4.2 mm beyond some of them: within its box, every hull holds its
// mesh to 1.5 mm (72 vertices inside the box cannot follow the mesh's rounded
// edges closer).
TEST(HullTables, HullsEncloseTheMakersCollisionMeshes) {
    std::string const data = std::string(VELKOR_SOURCE_DIR) + "/tests/data/urdf/";
    std::vector<MakersMeshes> const rows{
        {"franka_panda", in_link_frames("franka_panda/moveit_resources_panda_description/meshes/collision/",
                                        {"link0", "link1", "link2", "link3", "link4", "link5", "link6", "link7"}, ".stl")},
        {"kinova_gen3_7dof",
         in_link_frames("kinova_gen3_7dof/kortex_description/arms/gen3/7dof/meshes/",
                        {"base_link", "shoulder_link", "half_arm_1_link", "half_arm_2_link", "forearm_link",
                         "spherical_wrist_1_link", "spherical_wrist_2_link", "bracelet_no_vision_link"},
                        ".STL")},
        {"kuka_iiwa7", iiwa7_meshes()},
        {"abb_yumi_irb14000_arm", yumi_meshes()},
        {"abb_irb1600_6_12", irb1600_meshes()},
        {"mecademic_meca500", meca500_meshes(), 1.5e-3, 4.5e-3},
    };
    for (auto const& row : rows) {
        auto const model = std::find_if(all_models.begin(), all_models.end(),
                                        [&](auto const& m) { return m.model == row.model; });
        ASSERT_NE(model, all_models.end()) << row.model;
        ASSERT_EQ(model->links.size(), row.links.size());
        for (std::size_t k = 0; k < row.links.size(); ++k) {
            auto const& hull = model->links[k];
            SCOPED_TRACE(std::string(row.model) + " " + hull.name);
            for (auto const& mesh : row.links[k]) {
                auto points = read_binary_stl(data + mesh.file);
                // An unreadable file must stop the test here: without points largest_protrusion
                // returns -1, and a missing mesh would count as enclosed.
                ASSERT_FALSE(points.empty()) << "missing " << mesh.file;
                for (auto& p : points) p = mesh.into_link(p);
                // Checks and changes at once: the call moves the points onto the box, so it has to
                // come after into_link and before the next line. For mecademic_meca500 a point 4.2
                // mm beyond a face passes the 4.5 mm limit and is then measured from that face.
                if (row.beyond_box) EXPECT_LE(clamp_into(extent(hull), points), *row.beyond_box);
                // Testing the corners is enough for whole mesh triangles: a triangle whose three
                // corners lie behind a plane lies behind it altogether.
                EXPECT_LE(largest_protrusion(hull, points), row.tolerance);
            }
        }
    }
}

// The tables of a model (none for an unknown key).
std::span<HullTable const> tables_of(std::string_view model) {
    auto it = std::find_if(all_models.begin(), all_models.end(), [&](auto const& m) { return m.model == model; });
    // The span only views the tables inside all_models and copies nothing. For an unknown key it
    // is empty, so the caller's size check fails with the model's name instead of an end iterator
    // being dereferenced.
    return it == all_models.end() ? std::span<HullTable const>() : it->links;
}

// The first vertex and first triangle of each table, as the data sheets give them.
TEST(HullTables, FirstVerticesAndTrianglesOfTheDataSheets) {
    // Coordinates are in metres; the triangle holds vertex numbers counted from 1, as in the
    // tables.
    struct Row {
        std::array<float, 3> vertex;
        std::array<std::uint64_t, 3> triangle;
    };
    struct ModelRows {
        std::string_view model;
        std::vector<Row> links;
    };
    std::vector<ModelRows> const models{
        {"abb_irb1200_5_90",
         {{
             {{0.10121189f, 0.0940379f, 0.01600013f}, {60, 15, 28}},
             {{-0.09713989f, -0.06855892f, -0.179f}, {38, 42, 39}},
             {{-0.00060411f, 0.06f, -0.06486879f}, {60, 23, 59}},
             {{0.18618466f, -0.0544107f, 0.11619771f}, {52, 21, 53}},
             {{0.49792823f, 0.03979171f, 0.01321639f}, {14, 72, 60}},
             {{-0.01538372f, 0.0225698f, 0.04524963f}, {63, 22, 38}},
             {{-1e-08f, 0.00540765f, -0.01856935f}, {65, 26, 25}},
         }}},
        {"abb_irb4600_60_205",
         {{
             {{0.15103303f, -0.17486054f, 0.01f}, {60, 25, 48}},
             {{0.33773953f, -0.0475f, -0.07595789f}, {25, 38, 26}},
             {{-0.10140709f, -0.1712f, 0.90434194f}, {68, 2, 42}},
             {{-0.17721635f, 0.01654469f, 0.20412515f}, {42, 13, 41}},
             {{0.96f, 0.117f, -0.04099996f}, {16, 5, 47}},
             {{0.07788058f, -0.02925f, 0.01548602f}, {57, 58, 18}},
             {{-0.02112688f, 0.03223888f, -0.04496676f}, {14, 4, 42}},
         }}},
        {"abb_irb6700_150_320",
         {{
             {{-0.24792784f, -0.35507303f, -0.0f}, {45, 31, 15}},
             {{0.03610081f, 0.2615f, -0.48478726f}, {10, 9, 16}},
             {{-0.14653103f, -0.30873382f, 0.07817715f}, {19, 26, 2}},
             {{0.23344696f, 0.08586032f, 0.2723676f}, {42, 62, 6}},
             {{1.4905f, -0.16362764f, 0.14110518f}, {7, 8, 4}},
             {{-0.15292239f, -0.065f, -0.03800011f}, {39, 37, 36}},
             {{-0.023785f, 0.0238247f, -0.09719777f}, {4, 44, 3}},
         }}},
        {"fanuc_lr_10ia10",
         {{
             {{-0.1442f, 0.0665f, 0.1745f}, {9, 10, 7}},
             {{-0.07f, 0.09845722f, 0.00961061f}, {34, 1, 18}},
             {{-0.0668f, 0.09875528f, 0.5615451f}, {44, 1, 12}},
             {{-0.07012371f, 0.066f, -0.06327173f}, {39, 1, 26}},
             {{0.49848074f, -0.0657f, -0.0298022f}, {30, 26, 31}},
             {{0.006f, 0.00095079f, 0.04230171f}, {33, 52, 18}},
             {{0.0f, -0.00232577f, -0.01894758f}, {44, 62, 45}},
         }}},
        {"fanuc_lrmate200id7l",
         {{
             {{-0.09500001f, 0.08799996f, 0.00000006f}, {20, 23, 21}},
             {{-0.03753326f, -0.075153f, -0.16000003f}, {31, 30, 62}},
             {{-0.00781349f, -0.07700005f, -0.06299061f}, {38, 53, 52}},
             {{-0.05322596f, -0.05016429f, -0.05239379f}, {17, 19, 16}},
             {{0.09000028f, -0.04885019f, -0.00000012f}, {69, 21, 6}},
             {{-0.00860339f, -0.02850006f, -0.03497639f}, {65, 44, 49}},
             {{-0.00449979f, -0.03371317f, -0.01494607f}, {57, 70, 60}},
         }}},
        {"fanuc_m_20ib25",
         {{
             {{-0.20783567f, -0.15153462f, 0.003632f}, {66, 2, 69}},
             {{-0.18147856f, 0.06697939f, -0.27481624f}, {46, 42, 39}},
             {{-0.11472035f, 0.16771571f, 0.97029346f}, {51, 39, 55}},
             {{-0.08213156f, -0.13649999f, 0.10298971f}, {13, 9, 44}},
             {{0.875f, -0.05861309f, -0.05903944f}, {41, 43, 54}},
             {{0.0935f, -0.00528325f, 0.03420477f}, {42, 16, 46}},
             {{-0.012f, 0.00078391f, 0.02937466f}, {56, 51, 55}},
         }}},
        {"fanuc_m_710ic45m",
         {{
             {{-0.309f, -0.045f, 0.2645f}, {4, 5, 6}},
             {{-0.10138269f, 0.0685f, 0.05000001f}, {25, 26, 30}},
             {{-0.1579102f, 0.0635f, 0.00532097f}, {8, 6, 9}},
             {{-0.1313802f, 0.093f, 0.25240195f}, {7, 8, 9}},
             {{0.89549506f, 0.0325f, 0.06599689f}, {9, 11, 10}},
             {{0.00884831f, -0.05f, -0.08934379f}, {65, 66, 64}},
             {{-0.00224996f, -0.03292801f, 0.05282813f}, {23, 61, 24}},
         }}},
    };
    for (auto const& model : models) {
        auto const tables = tables_of(model.model);
        // Stops before the loop indexes model.links by the number of tables, and also catches a
        // key that is not in all_models.
        ASSERT_EQ(tables.size(), model.links.size()) << model.model;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            SCOPED_TRACE(std::string(model.model) + " " + tables[i].name);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(tables[i].vertices[0][k], model.links[i].vertex[k], 5e-5);
            // Compared exactly and in order: 15, 28, 60 is the same triangle as 60, 15, 28, turned
            // by one corner, but would fail. Renumbering the vertices or sorting the triangles of
            // a table therefore shows up here even when its shape is unchanged.
            EXPECT_EQ(tables[i].triangles[0], model.links[i].triangle);
        }
    }
}

}  // namespace
