// Depth maps in the collision world against a brute-force reference: the
// measured surface, piecewise linear over the grid, is solid down to max_depth.

#include <algorithm>
#include <random>
#include <vector>

#include <fcl/geometry/shape/convex.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>
#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <velkor/collision/collision_object.hpp>
#include <velkor/collision/contact_proofs.hpp>
#include <velkor/collision/height_field_cells.hpp>
#include <velkor/convex.hpp>

#include "robots/collision/reference_distances.hpp"

using velkor::CollisionObject;
using velkor::Frame;
using velkor::Obstacle;
using velkor::testing::point_segment;
using velkor::testing::point_triangle;

namespace {

// Distance from a point (map frame) to the prism of three top corners reaching down to `bottom`.
double point_prism(Eigen::Vector3d const& p, std::array<Eigen::Vector3d, 3> const& top, double bottom) {
    std::array<Eigen::Vector3d, 6> v;
    for (int i = 0; i < 3; ++i) {
        v[i] = top[i];
        v[i + 3] = Eigen::Vector3d(top[i].x(), top[i].y(), bottom);
    }
    std::vector<std::array<int, 3>> const faces{{0, 1, 2}, {3, 4, 5}, {0, 1, 4}, {0, 4, 3}, {1, 2, 5},
                                                {1, 5, 4}, {2, 0, 3}, {2, 3, 5}};
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (auto const& x : v) centre += x / 6.0;
    bool inside = true;
    double best = std::numeric_limits<double>::max();
    for (auto const& f : faces) {
        Eigen::Vector3d n = (v[f[1]] - v[f[0]]).cross(v[f[2]] - v[f[0]]);
        if (n.norm() < 1e-12) continue;
        if (n.dot(centre - v[f[0]]) > 0) n = -n;
        if (n.dot(p - v[f[0]]) > 0) inside = false;
        best = std::min(best, point_triangle(p, v[f[0]], v[f[1]], v[f[2]]));
    }
    return inside ? 0.0 : best;
}

}  // namespace

TEST(DepthMap, HeightMatrixReversesRowsAndNegates) {
    Eigen::MatrixXd expected(2, 2);
    expected << -3, -4, -1, -2;
    EXPECT_EQ(velkor::transform_depths({{1, 2}, {3, 4}}), expected);
}

TEST(DepthMap, SpheresAgainstBruteForceOverTheGrid) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> depth(1.0, 1.6);
    velkor::DepthMap map;
    map.x = 1.2f;
    map.y = 0.9f;
    map.max_depth = 1.8f;
    std::size_t const rows = 7;
    std::size_t const columns = 9;
    map.depths.assign(rows, std::vector<double>(columns));
    for (auto& row : map.depths)
        for (auto& d : row) d = depth(rng);
    map.depths[3][4] = 2.5;  // deeper than max_depth: clamped
    Frame const pose = Frame::from_euler(0.3, -0.2, 2.0, M_PI + 0.2, 0.1, 0.4);
    Obstacle const field(map, pose, "000000", 0);
    auto const parts = CollisionObject::parts_of(field);
    ASSERT_EQ(parts.size(), 1u);

    auto const corner = [&](std::size_t k, std::size_t j) {
        return Eigen::Vector3d(-map.x / 2.0 + j * map.x / (columns - 1.0), map.y / 2.0 - k * map.y / (rows - 1.0),
                               std::min(map.depths[k][j], double(map.max_depth)));
    };
    int counts[2] = {0, 0};
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    for (int round = 0; round < 600; ++round) {
        float const radius = 0.03f;
        double const margin = round % 3 == 0 ? 0.02 : 0.0;
        Eigen::Vector3d const local(u(rng), u(rng), 0.8 + u(rng));
        Eigen::Vector3d const world = pose * local;
        double distance = std::numeric_limits<double>::max();
        for (std::size_t k = 0; k + 1 < rows; ++k) {
            for (std::size_t j = 0; j + 1 < columns; ++j) {
                distance = std::min(distance, point_prism(local, {corner(k, j), corner(k, j + 1), corner(k + 1, j + 1)},
                                                          map.max_depth));
                distance = std::min(distance, point_prism(local, {corner(k, j), corner(k + 1, j + 1), corner(k + 1, j)},
                                                          map.max_depth));
            }
        }
        double const gap = distance - radius;
        if (std::abs(gap - margin) < 1e-3) continue;
        Obstacle const probe(velkor::Sphere{radius}, Frame::from_translation(world.x(), world.y(), world.z()), "000000", 0);
        auto const sphere = CollisionObject::parts_of(probe);
        velkor::CollisionRequest request;
        request.security_margin = margin;
        bool const answer = velkor::boxes_overlap(sphere[0].aabb(), parts[0].aabb(), margin) &&
                            velkor::parts_in_contact(sphere[0], parts[0], request, nullptr);
        bool const expected = gap < margin;
        EXPECT_EQ(answer, expected) << "gap " << gap << " at " << local.transpose();
        ++counts[expected];
    }
    EXPECT_GT(counts[0], 50);
    EXPECT_GT(counts[1], 50);
}

namespace {

// A bumpy map: a floor with a few walls and ramps on it, some squares
// reaching down to max_depth (no volume) and some deeper than it.
velkor::DepthMap bumpy_map(std::mt19937& rng, std::size_t rows, std::size_t columns) {
    velkor::DepthMap map;
    map.x = 1.0f;
    map.y = 0.8f;
    map.max_depth = 1.5f;
    map.depths.assign(rows, std::vector<double>(columns, 1.2));
    std::uniform_int_distribution<std::size_t> row(0, rows - 1), column(0, columns - 1);
    std::uniform_real_distribution<double> height(0.7, 1.15);
    for (int wall = 0; wall < 6; ++wall) {
        std::size_t const k0 = row(rng), j0 = column(rng);
        std::size_t const k1 = std::min(rows, k0 + 1 + row(rng) / 3), j1 = std::min(columns, j0 + 1 + column(rng) / 3);
        double const top = height(rng);
        bool const ramp = wall % 2 == 1;
        for (std::size_t k = k0; k < k1; ++k) {
            for (std::size_t j = j0; j < j1; ++j) {
                map.depths[k][j] = ramp ? top + 0.4 * double(j - j0) / double(columns) : top;
            }
        }
    }
    map.depths[row(rng)][column(rng)] = 2.0;  // below max_depth: no volume there
    return map;
}

// The hull of points on an ellipsoid, like a robot link's (over 32
// vertices its extreme vertex is walked to), or of a dozen random points.
velkor::Convex link_like_hull(std::mt19937& rng, bool fine) {
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> radius(0.02, 0.15);
    Eigen::Vector3d const radii(radius(rng), radius(rng), 2.0 * radius(rng));
    velkor::Convex mesh;
    for (int i = 0; i < (fine ? 150 : 12); ++i) {
        Eigen::Vector3d const p = Eigen::Vector3d(normal(rng), normal(rng), normal(rng)).normalized();
        mesh.vertices.push_back({p.x() * radii.x(), p.y() * radii.y(), p.z() * radii.z()});
    }
    velkor::convexify(mesh);
    return mesh;
}

// The collision library's distance of the hull and a cell's prism (0 when they overlap).
double cell_distance(CollisionObject const& hull, velkor::HeightFieldCells const& cells, std::size_t index,
                     Frame const& pose) {
    auto const prism = cells.cell_shape(index);
    fcl::CollisionRequest<double> request;
    fcl::CollisionResult<double> result;
    fcl::collide(hull.geometry(), hull.pose(), prism.get(), pose, request, result);
    if (result.isCollision()) return 0.0;
    fcl::DistanceRequest<double> distance_request;
    distance_request.distance_tolerance = 1e-9;
    fcl::DistanceResult<double> distance_result;
    return fcl::distance(hull.geometry(), hull.pose(), prism.get(), pose, distance_request, distance_result);
}

}  // namespace

// The cells a hull's query leaves out are those of blocks proven apart from
// it; no cell within the margin of the hull may be among them, and the
// query's answer is that of testing every cell near the hull's box.
TEST(DepthMap, CellsLeftOutByProofsAreApartFromTheHull) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> across(-0.55, 0.55), gap(-0.08, 0.06);
    std::normal_distribution<double> normal;
    std::size_t left_out = 0, kept = 0, contacts = 0, near_misses = 0;
    for (int round = 0; round < 240; ++round) {
        std::size_t const rows = 20 + rng() % 50, columns = 20 + rng() % 60;
        Obstacle const field(bumpy_map(rng, rows, columns), Frame::from_euler(0.2, 0.1, 1.3, M_PI + 0.1, -0.05, 0.3),
                             "000000", 0);
        auto const map_parts = CollisionObject::parts_of(field);
        auto const& cells = *map_parts[0].height_field();
        double const margin = round % 3 == 0 ? 0.01 : 0.0;
        // Over the map, with its lowest point (along the map's +z) near a depth of 1.0 to 1.2.
        Frame pose;
        pose.linear() =
            Eigen::Quaterniond(normal(rng), normal(rng), normal(rng), normal(rng)).normalized().toRotationMatrix();
        Obstacle hull_obstacle(link_like_hull(rng, round % 2 == 0), pose, "000000", 0);
        auto hull_parts = CollisionObject::parts_of(hull_obstacle);
        auto& hull = hull_parts[0];
        Frame const& map_pose = field.origin;
        double deepest = -1e9;
        for (auto const& v : *hull.hull_vertices())
            deepest = std::max(deepest, (map_pose.linear().transpose() * pose.linear() * v).z());
        Eigen::Vector3d const local(across(rng), 0.8 * across(rng), 1.1 + gap(rng) - deepest);
        pose.translation() = map_pose * local;
        hull.set_pose(pose);

        Eigen::AlignedBox3d box = hull.tight_aabb();
        box.min().array() -= margin;
        box.max().array() += margin;
        std::vector<std::size_t> all, proven;
        cells.cells_near(box, all);
        cells.cells_near(box, proven, [&](Eigen::AlignedBox3d const& solid) {
            return velkor::hull_apart_from_box(hull, solid, map_pose, margin);
        });
        std::sort(all.begin(), all.end());
        std::sort(proven.begin(), proven.end());
        ASSERT_TRUE(std::includes(all.begin(), all.end(), proven.begin(), proven.end()));
        double closest = 1e9;
        for (auto const index : all) {
            double const distance = cell_distance(hull, cells, index, map_pose);
            bool const within = distance < margin + 1e-9;
            closest = std::min(closest, distance);
            if (std::binary_search(proven.begin(), proven.end(), index)) {
                ++kept;
                continue;
            }
            ++left_out;
            EXPECT_FALSE(within) << "cell " << index << " at " << distance << " in round " << round;
            if (distance < margin + 0.002) ++near_misses;
        }
        // The whole query (yes or no) agrees with testing every cell; pairs within a hair of the margin aside.
        bool const touches = closest < margin + 1e-9;
        velkor::CollisionRequest request;
        request.security_margin = margin;
        if (std::abs(closest - margin) > 1e-6) {
            EXPECT_EQ(velkor::shapes_in_contact(hull, map_parts[0], request, nullptr), touches) << "round " << round;
        }
        contacts += touches;
    }
    // Most cells near the hulls' boxes are left out, some within 2 mm of the margin; a fair share of hulls touch.
    EXPECT_GT(left_out, kept);
    EXPECT_GT(near_misses, 20u);
    EXPECT_GT(contacts, 40u);
    EXPECT_LT(contacts, 200u);
}
