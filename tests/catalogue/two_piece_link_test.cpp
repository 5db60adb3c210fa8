// The HC20's lower arm is one link obstacle of two convex pieces, placed at
// one link frame: the collision world, clones and JSON treat it like any link.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/convex.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"

namespace velkor {
namespace {

std::vector<Convex> const& pieces_of(Obstacle const& obstacle) { return std::get<std::vector<Convex>>(obstacle.collision); }

// Points of the world that, at the zero position, lie inside the elbow-end
// piece only, inside the shoulder-end piece only, and beside the arm.
Frame const in_elbow_piece = Frame::from_translation(0.0, -0.27, 0.38 + 0.7);
Frame const in_shoulder_piece = Frame::from_translation(0.0, -0.27, 0.38);
Frame const beside = Frame::from_translation(0.0, -0.5, 0.8);

TEST(YaskawaHC20, LowerArmIsOneObstacleOfTwoPieces) {
    auto const arm = std::make_shared<robots::YaskawaHC20>();
    auto const& link = arm->link_obstacles[2];
    EXPECT_EQ(link.name, "link_2_l_002");
    ASSERT_TRUE(std::holds_alternative<std::vector<Convex>>(link.collision));
    auto const& pieces = pieces_of(link);
    ASSERT_EQ(pieces.size(), 2u);
    // The elbow end first, then the shoulder end.
    EXPECT_GT(pieces[0].vertices[0][2], 0.27);
    EXPECT_LT(pieces[1].vertices[0][2], 0.28);
    for (std::size_t k = 0; k < arm->link_obstacles.size(); ++k) {
        if (k != 2) EXPECT_TRUE(std::holds_alternative<Convex>(arm->link_obstacles[k].collision)) << k;
    }
}

TEST(YaskawaHC20, CollisionWorldTestsBothPiecesAtTheLinkFrame) {
    auto const arm = std::make_shared<robots::YaskawaHC20>();
    std::vector<double> const zero(6, 0.0);
    for (auto const& [where, colliding] :
         std::vector<std::pair<Frame, bool>>{{in_elbow_piece, true}, {in_shoulder_piece, true}, {beside, false}}) {
        Environment environment(arm);
        auto const box = environment.add_obstacle("probe", Box{0.02f, 0.02f, 0.02f}, where, "ff0000", 0.0f);
        CollisionDetail detail;
        EXPECT_EQ(environment.check_collision(arm, zero, detail), colliding) << where.translation().transpose();
        if (colliding) {
            ASSERT_NE(detail.robot_obstacle, nullptr);
            EXPECT_EQ(detail.robot_obstacle->name, "link_2_l_002");
            EXPECT_EQ(detail.other_obstacle, box.get());
        }
    }
    // Both pieces move with the link: a turn of joint 2 carries the arm away from either point.
    Environment environment(arm);
    environment.add_obstacle("elbow", Box{0.02f, 0.02f, 0.02f}, in_elbow_piece, "ff0000", 0.0f);
    EXPECT_TRUE(environment.check_collision(arm, zero));
    EXPECT_FALSE(environment.check_collision(arm, {0.0, 0.8, 0.0, 0.0, 0.0, 0.0}));
}

TEST(YaskawaHC20, ClonesAndJsonKeepTheTwoPieces) {
    auto const arm = std::make_shared<robots::YaskawaHC20>();
    auto const copy = std::dynamic_pointer_cast<RobotArm>(arm->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->link_obstacles[2].robot, copy.get());
    ASSERT_EQ(pieces_of(copy->link_obstacles[2]).size(), 2u);
    EXPECT_EQ(pieces_of(copy->link_obstacles[2])[1].vertices, pieces_of(arm->link_obstacles[2])[1].vertices);
    Environment environment(copy);
    environment.add_obstacle("shoulder", Box{0.02f, 0.02f, 0.02f}, in_shoulder_piece, "ff0000", 0.0f);
    EXPECT_TRUE(environment.check_collision(copy, std::vector<double>(6, 0.0)));

    nlohmann::json description;
    arm->to_json(description);
    auto const loaded = std::dynamic_pointer_cast<RobotArm>(Robot::load_from_json(description, "."));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->model, "yaskawa_hc20");
    ASSERT_EQ(pieces_of(loaded->link_obstacles[2]).size(), 2u);

    nlohmann::json const written = arm->link_obstacles[2];
    Obstacle const read = written.get<Obstacle>();
    EXPECT_EQ(read.name, "link_2_l_002");
    ASSERT_TRUE(std::holds_alternative<std::vector<Convex>>(read.collision));
    auto const& pieces = pieces_of(read);
    ASSERT_EQ(pieces.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(pieces[p].vertices, pieces_of(arm->link_obstacles[2])[p].vertices) << p;
        EXPECT_EQ(pieces[p].triangles, pieces_of(arm->link_obstacles[2])[p].triangles) << p;
    }
}

}  // namespace
}  // namespace velkor
