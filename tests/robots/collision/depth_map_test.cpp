// Depth maps in the collision world against a brute-force reference: the
// measured surface, piecewise linear over the grid, is solid down to max_depth.

#include <random>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <velkor/collision/collision_object.hpp>
#include <velkor/collision/height_field_cells.hpp>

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
