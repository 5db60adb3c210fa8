// Link obstacles built from the constant hull tables.
#include <gtest/gtest.h>

#include "hulls/all.hpp"
#include "link_obstacles.hpp"
#include "velkor/convex.hpp"

namespace velkor::robots::catalogue {
namespace {

// Checks the obstacles made from the constant hull tables, walking over the link tables of all
// listed models rather than a sample. The fixed fields are compared first, then the collision
// shape is unpacked and matched with its table element by element. A second test builds the whole
// array for one model and reads the order back from the link names.
TEST(LinkObstacles, BuiltFromATableKeepVerticesAndTurnTrianglesZeroBased) {
    for (auto const& model : hulls::all_models) {
        for (auto const& table : model.links) {
            SCOPED_TRACE(std::string(model.model) + " " + table.name);
            Obstacle const obstacle = make_link_obstacle(table);
            EXPECT_EQ(obstacle.name, table.name);
            EXPECT_EQ(obstacle.color, "000000");
            EXPECT_EQ(obstacle.safety_margin, 0.0f);
            EXPECT_TRUE(obstacle.for_visual);
            EXPECT_TRUE(obstacle.for_collision);
            EXPECT_TRUE(obstacle.tags.empty());
            EXPECT_FALSE(obstacle.visual.has_value());
            EXPECT_EQ(obstacle.robot, nullptr);
            EXPECT_TRUE(obstacle.origin.isApprox(Frame::Identity()));
            auto const* convex = std::get_if<Convex>(&obstacle.collision);
            ASSERT_NE(convex, nullptr);
            EXPECT_FALSE(convex->file_reference.has_value());
            // These stop the test on a size mismatch, because the loops below index both
            // containers with the table's bounds.
            ASSERT_EQ(convex->vertices.size(), table.vertices.size());
            ASSERT_EQ(convex->triangles.size(), table.triangles.size());
            for (std::size_t i = 0; i < table.vertices.size(); ++i) {
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(convex->vertices[i][k], static_cast<double>(table.vertices[i][k]));
                }
            }
            for (std::size_t i = 0; i < table.triangles.size(); ++i) {
                // The tables count vertices from one and the shape from zero, so a table entry of
                // 1 must come out as 0.
                for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(convex->triangles[i][k] + 1, table.triangles[i][k]);
            }
        }
    }
}

TEST(LinkObstacles, ArrayFollowsTheTableOrder) {
    auto const obstacles = make_link_obstacles(hulls::franka_panda::links);
    ASSERT_EQ(obstacles.size(), 8u);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        EXPECT_EQ(obstacles[i].name, "link" + std::to_string(i));
    }
}

}  // namespace
}  // namespace velkor::robots::catalogue
