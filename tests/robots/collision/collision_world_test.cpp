#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <velkor/collision/sphere_filter.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>

#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/two_arm_robot.hpp"

using velkor::Environment;
using velkor::Frame;
using velkor::Obstacle;
using velkor::testing::error_of;
using velkor::testing::expect_error;
using velkor::testing::TestArm;
using velkor::testing::TwoArmRobot;

namespace {

std::vector<double> const upright(6, 0.0);
std::vector<double> const leaning{0, 1.0, 0, 0, 0, 0};  // link 2 reaches (0.42, 0, 0.67)

// One test arm (capsules of radius 0.05, standing upright at zero) and the
// environment around it.
class World : public ::testing::Test {
protected:
    std::shared_ptr<TestArm> arm = std::make_shared<TestArm>();
    std::shared_ptr<velkor::Robot> robot = arm;

    Obstacle const& link(std::size_t index) const { return arm->link_obstacles[index]; }
};

// A placement whose rotation is sheared: no rigid transform.
Frame sheared_at(double x, double y, double z) {
    auto frame = Frame::from_translation(x, y, z);
    frame.matrix()(0, 1) = 0.5;
    return frame;
}

// The refusal of an obstacle placed by no rigid transform (of the category "environment").
std::string not_rigid(std::string const& obstacle) {
    return "The origin of obstacle '" + obstacle +
           "' must be a rigid transform (an orthonormal rotation and a translation within 10000 m of the origin).";
}

}  // namespace

TEST_F(World, FreeAndCollidingConfigurationsNameTheParties) {
    Environment env(robot);
    auto const box = env.add_obstacle("box", velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(0.5, 0, 0.7),
                                      "000000", 0);
    EXPECT_FALSE(env.check_collision(robot, upright));
    EXPECT_EQ(env.collision->last_collision.robot_obstacle, nullptr);
    EXPECT_EQ(env.get_collision_free_joint_position_nearby(upright, robot), upright);

    velkor::CollisionDetail detail;
    EXPECT_TRUE(env.check_collision(robot, leaning, detail));
    EXPECT_EQ(detail.robot_obstacle, &link(3)) << "distal links are tested first";
    EXPECT_EQ(detail.other_obstacle, box.get());
    EXPECT_TRUE(env.check_collision(leaning));

    expect_error([&] { env.check_collision(robot, std::vector<double>(5, 0.0)); }, "environment",
                 "Joint position has different degrees of freedom (5) than the robot (6).");
}

TEST_F(World, SafetyMarginsWidenTheBoxTest) {
    // A sphere of radius 0.1 at x = 0.25 is 0.1 from the surface of link 2
    // (its world box is 0.1 away from the link's); at x = 0.14 it overlaps
    // the link by 0.01. A margin may lower the other one, but what is left
    // below zero counts as zero: overlapping parts collide whatever the margins.
    struct Case {
        float global, own;
        double x;
        bool colliding;
    };
    for (auto const& c : std::vector<Case>{{0, 0, 0.25, false},
                                           {0, 0.09f, 0.25, false},
                                           {0, 0.11f, 0.25, true},
                                           {0.06f, 0.05f, 0.25, true},
                                           {0.05f, 0.04f, 0.25, false},
                                           {0.15f, -0.04f, 0.25, true},
                                           {0.15f, -0.06f, 0.25, false},
                                           {-0.5f, 0, 0.14, true},
                                           {0, -0.5f, 0.14, true}}) {
        auto const fresh = std::make_shared<TestArm>();
        Environment env(fresh, c.global);
        env.add_obstacle(velkor::Sphere{0.1f}, Frame::from_translation(c.x, 0, 0.65), "000000", c.own);
        EXPECT_EQ(env.check_collision(fresh, upright), c.colliding) << c.global << " + " << c.own << " at " << c.x;
    }
}

// A margin or a joint position that is no number would make every test of
// the pairs concerned answer "free".
TEST_F(World, MarginsAndPositionsThatAreNoNumbersAreRefused) {
    expect_error([&] { Environment(robot, NAN); }, "environment",
                 "The safety margin of the environment must be a finite number.");

    Environment env(robot);
    expect_error([&] { env.add_obstacle("nan", velkor::Sphere{0.1f}, Frame(), "000000", NAN); }, "obstacle",
                 "The safety margin of obstacle 'nan' must be a finite number.");
    EXPECT_TRUE(env.obstacles.empty());
    EXPECT_TRUE(env.collision->obstacle_objects.empty());
    // Set after the obstacle was added: refused when the world next takes the margins.
    auto const ball =
        env.add_obstacle("ball", velkor::Sphere{0.1f}, Frame::from_translation(0.14, 0, 0.65), "000000", 0);
    ball->safety_margin = INFINITY;
    expect_error([&] { env.collision->update_robot(robot); }, "obstacle",
                 "The safety margin of obstacle 'ball' must be a finite number.");
    ball->safety_margin = 0.0f;  // and the world was left whole
    EXPECT_TRUE(env.check_collision(robot, upright));
    ball->safety_margin = NAN;  // an obstacle that is leaving may
    env.remove_obstacle(ball);
    EXPECT_FALSE(env.check_collision(robot, upright));

    std::vector<double> q = upright;
    q[2] = NAN;
    std::string const not_finite = "Joint position [0, 0, nan, 0, 0, 0] is not finite.";
    expect_error([&] { env.check_collision(robot, q); }, "environment", not_finite);
    expect_error([&] { env.get_collision_free_joint_position_nearby(q, robot); }, "environment", not_finite);
    // Posed so, the robot would be free of everything, for every later test
    // of another robot of the scene against it.
    expect_error([&] { env.update_joint_position(robot, q); }, "environment", not_finite);
    expect_error([&] { env.check_collision(robot, arm->calculate_tcp(upright), q); }, "environment",
                 "Reference configuration [0, 0, nan, 0, 0, 0] is not finite.");
}

TEST_F(World, ObstaclesOutsideCollisionCheckingNeverCollide) {
    Environment env(robot);
    Obstacle ghost("ghost", velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(0.5, 0, 0.7), "000000", 0);
    ghost.for_collision = false;
    auto const stored = env.add_obstacle(ghost);
    EXPECT_EQ(env.get_obstacles().size(), 1u);
    EXPECT_FALSE(env.check_collision(robot, leaning));
    auto const solid = env.add_obstacle("solid", velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(0.5, 0, 0.7),
                                        "000000", 0);
    EXPECT_TRUE(env.check_collision(robot, leaning));
    solid->for_collision = false;  // switched off after it was added
    EXPECT_FALSE(env.check_collision(robot, leaning));
    // Switched on after it was added without collision checking: the world
    // held no parts of it, and it never collided.
    env.remove_obstacle(solid);
    stored->for_collision = true;
    EXPECT_TRUE(env.check_collision(robot, leaning));
    stored->for_collision = false;
    EXPECT_FALSE(env.check_collision(robot, leaning));
}

// A mesh stands for the hull of all its vertices. Triangles that leave a
// vertex out do not bound it: such a corner was dropped, and the arm reaching
// into it did not collide.
TEST_F(World, AMeshIsTheHullOfAllItsVertices) {
    // A tall pyramid: its base far above the arm, its apex where the leaning
    // arm's second link passes; the triangles cover the base alone.
    velkor::Convex pyramid;
    pyramid.vertices = {{-0.2, -0.2, 5.0}, {0.2, -0.2, 5.0}, {0.2, 0.2, 5.0}, {-0.2, 0.2, 5.0}, {0.42, 0.0, 0.67}};
    pyramid.triangles = {{0, 1, 2}, {0, 2, 3}};
    for (bool const with_triangles : {true, false}) {
        Environment env(robot);
        velkor::Convex mesh = pyramid;
        if (!with_triangles) mesh.triangles.clear();
        env.add_obstacle("pyramid", mesh, Frame::Identity(), "000000", 0);
        EXPECT_TRUE(env.check_collision(robot, leaning)) << with_triangles;
        EXPECT_FALSE(env.check_collision(robot, upright)) << with_triangles;
    }
}

// A shape or a margin changed on the scene's obstacle takes effect with the
// update, as a move does. Before, the parts kept the shape from adding and
// the margins waited for the next added obstacle or plan: the world
// answered "free" inside the grown box (and half of some plans collided).
TEST_F(World, ChangedShapesAndMarginsFollowOnUpdate) {
    Environment env(robot);
    auto const obstacle =
        env.add_obstacle("changing", velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(2, 0, 0.7), "000000", 0);
    EXPECT_FALSE(env.check_collision(robot, leaning));
    struct Step {
        char const* name;
        std::function<void()> change;
        bool colliding;
    };
    std::vector<Step> const steps{
        {"grown to reach the arm",
         [&] {
             obstacle->collision = velkor::Box{3.2f, 0.2f, 0.2f};
         },
         true},
        {"shrunk again",
         [&] {
             obstacle->collision = velkor::Box{0.2f, 0.2f, 0.2f};
         },
         false},
        {"a margin that reaches the arm", [&] { obstacle->safety_margin = 1.5f; }, true},
        {"the margin taken back", [&] { obstacle->safety_margin = 0.0f; }, false},
        {"a sphere that reaches the arm", [&] { obstacle->collision = velkor::Sphere{1.6f}; }, true},
        {"two meshes, one of them at the arm",
         [&] {
             velkor::Convex far;
             for (double const x : {-0.1, 0.1}) {
                 for (double const y : {-0.1, 0.1}) {
                     for (double const z : {-0.1, 0.1}) far.vertices.push_back({x, y, z});
                 }
             }
             velkor::Convex near = far;
             for (auto& vertex : near.vertices) vertex[0] -= 1.5;
             obstacle->collision = std::vector<velkor::Convex>{far, near};
         },
         true},
        {"the near mesh moved away",
         [&] {
             auto& meshes = std::get<std::vector<velkor::Convex>>(obstacle->collision);
             for (auto& vertex : meshes[1].vertices) vertex[0] += 1.5;
         },
         false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        bool const before = env.check_collision(robot, leaning);
        step.change();
        EXPECT_EQ(env.check_collision(robot, leaning), before) << "changes count only on update";
        env.update_fixed_obstacles();
        EXPECT_EQ(env.check_collision(robot, leaning), step.colliding);
        Environment fresh(robot);
        fresh.add_obstacle(*obstacle);
        EXPECT_EQ(fresh.check_collision(robot, leaning), step.colliding) << "as a scene built anew";
    }
    // A shape that could not be added is refused as on adding; the world keeps the last one.
    obstacle->collision = velkor::Sphere{-1.0f};
    EXPECT_FALSE(error_of([&] { env.update_fixed_obstacles(); }).message.empty());
    EXPECT_FALSE(env.check_collision(robot, leaning));
    EXPECT_EQ(env.collision->obstacle_objects.size(), 2u);
}

TEST_F(World, MovedObstaclesFollowOnUpdate) {
    Environment env(robot);
    auto const box = env.add_obstacle(velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(2, 0, 0.7), "000000", 0);
    EXPECT_FALSE(env.check_collision(robot, leaning));
    box->origin = Frame::from_translation(0.5, 0, 0.7);
    EXPECT_FALSE(env.check_collision(robot, leaning)) << "poses change only on update";
    env.update_fixed_obstacles();
    EXPECT_TRUE(env.check_collision(robot, leaning));

    // Moved to where it could not have been added: refused as on adding, and
    // no part of the world moves.
    auto const floor = env.add_obstacle("floor", velkor::DepthMap{{{2, 2}, {2, 2}}, 1.0f, 1.0f, 3.0f},
                                        Frame::from_translation(3, 0, 0), "000000", 0);
    auto const sheared = sheared_at(0.5, 0, 0.7);
    struct Case {
        char const* name;
        std::shared_ptr<Obstacle> obstacle;
        Frame origin;
    };
    std::vector<Case> const cases{
        {"a sheared box", box, sheared},
        {"a box at NaN", box, Frame::from_translation(std::nan(""), 0, 0.7)},
        {"a depth map translated by 8.9e50", floor, Frame::from_translation(8.9e50, 0, 0)},
    };
    for (auto const& c : cases) {
        Frame const before = c.obstacle->origin;
        c.obstacle->origin = c.origin;
        floor->origin = floor == c.obstacle ? c.origin : Frame::from_translation(-3, 0, 0);
        SCOPED_TRACE(c.name);
        expect_error([&] { env.update_fixed_obstacles(); }, "environment", not_rigid(c.obstacle->name));
        EXPECT_NEAR(env.collision->obstacle_objects.at(1).aabb().center().x(), 3.0, 1e-9) << c.name;
        EXPECT_TRUE(env.check_collision(robot, leaning)) << c.name;
        c.obstacle->origin = before;
        floor->origin = Frame::from_translation(3, 0, 0);
    }
}

TEST_F(World, SelfCollisionSkipsNearbyPositions) {
    for (std::size_t i = 1; i <= 6; ++i) {
        arm->link_obstacles[i] = Obstacle("s" + std::to_string(i), velkor::Sphere{0.01f}, Frame::Identity(), "000000", 0);
    }
    // Link 4 (position 3) placed onto link 1 (position 0): never tested against it.
    arm->link_obstacles[4].origin = Frame::z(-1.0);
    Environment env(robot);
    EXPECT_FALSE(env.check_collision(robot, upright));
    // Link 5 (position 4) onto link 1: tested.
    arm->link_obstacles[5].origin = Frame::z(-1.1);
    env.collision->update_robot(robot);
    velkor::CollisionDetail detail;
    EXPECT_TRUE(env.check_collision(robot, upright, detail));
    EXPECT_EQ(detail.robot_obstacle, &link(5));
    EXPECT_EQ(detail.other_obstacle, &link(1));
    env.collision->self_collision_gap = 4;
    EXPECT_FALSE(env.check_collision(robot, upright));
}

TEST_F(World, ItemsCanBeSkippedAsTheMovingParty) {
    arm->item_obstacle = Obstacle("item", velkor::Sphere{0.05f}, Frame::Identity(), "000000", 0);
    arm->flange_to_tcp = Frame::z(0.2);
    Environment env(robot);
    EXPECT_EQ(env.collision->link_objects.at(arm->id).back().link_index, 8u);
    EXPECT_TRUE(env.collision->link_objects.at(arm->id).back().is_item);
    env.add_obstacle(velkor::Sphere{0.05f}, Frame::z(1.8), "000000", 0);  // at the item only
    env.update_joint_position(robot, upright);
    EXPECT_TRUE(env.collision->check_collision(robot, false));
    EXPECT_FALSE(env.collision->check_collision(robot, true));
}

TEST_F(World, ArmsOfOneWorldCollideWithEachOther) {
    auto const dual = std::make_shared<TwoArmRobot>();
    std::shared_ptr<velkor::Robot> const robot2 = dual;
    Environment env(robot2, 0.02f);
    std::vector<double> q(12, 0.0);
    EXPECT_FALSE(env.check_collision(robot2, q));
    q[0] = -M_PI / 2;  // the left arm turns toward the right one and lies down
    q[1] = M_PI / 2;
    velkor::CollisionDetail detail;
    EXPECT_TRUE(env.check_collision(robot2, q, detail));
    ASSERT_NE(detail.robot_obstacle, nullptr);
    EXPECT_EQ(detail.other_obstacle->robot, dual->right.get());
    EXPECT_EQ(env.collision->link_objects.at(dual->left->id).front().arm_requests.at(dual->right->id).front()
                  .security_margin,
              double(0.02f));
}

TEST_F(World, RenumberedArmsLeaveNoEntriesBehind) {
    Environment env(robot);
    auto const old_id = arm->id;
    arm->id = 4000;
    env.collision->update_robot(robot);
    EXPECT_FALSE(env.collision->link_objects.contains(old_id));
    EXPECT_TRUE(env.collision->link_objects.contains(4000u));
    EXPECT_FALSE(env.check_collision(robot, upright));

    // A second robot that claims an id in use is refused, not merged.
    auto const intruder = std::make_shared<TestArm>();
    intruder->id = 4000;
    EXPECT_THROW(env.collision->update_robot(intruder), velkor::VelkorError);
}

TEST_F(World, DepthMapsCollideAndFollowHeightUpdates) {
    Environment env(robot);
    // A camera 2 m up looking down: depth 2 is the floor at z = 0, solid down to z = −1.
    velkor::DepthMap map{{{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, 4.0f, 4.0f, 3.0f};
    auto const floor = env.add_obstacle(map, Frame(Frame::z(2) * Frame::Rx(M_PI)), "000000", 0);
    auto const& part = env.collision->obstacle_objects.at(0);
    EXPECT_NEAR(part.aabb().max().z(), 0.0, 1e-9);
    EXPECT_NEAR(part.aabb().min().z(), -1.0, 1e-9);
    EXPECT_FALSE(env.check_collision(robot, upright));

    std::get<velkor::DepthMap>(floor->collision).depths.assign(3, {1.7, 1.7, 1.7});  // floor raised to 0.3
    env.update_depth_map(floor);
    EXPECT_NEAR(env.collision->obstacle_objects.at(0).aabb().max().z(), 0.3, 1e-9);
    velkor::CollisionDetail detail;
    EXPECT_TRUE(env.check_collision(robot, upright, detail));
    EXPECT_EQ(detail.other_obstacle, floor.get());

    std::get<velkor::DepthMap>(floor->collision).depths.assign(2, {1.0, 1.0, 1.0});
    expect_error([&] { env.update_depth_map(floor); }, "environment",
                 "The depth map 'depth-map' must keep its 3 rows of 3 depths.");
    EXPECT_TRUE(env.check_collision(robot, upright)) << "the old heights stay";

    // One high point in the middle only: the cells around it reach up.
    velkor::DepthMap bump{{{2, 2, 2}, {2, 0.5, 2}, {2, 2, 2}}, 1.0f, 1.0f, 3.0f};
    Environment other(std::make_shared<TestArm>());
    other.add_obstacle(bump, Frame(Frame::from_translation(0.6, 0, 2) * Frame::Rx(M_PI)), "000000", 0);
    auto const probe = other.get_robot();
    EXPECT_FALSE(other.check_collision(probe, upright));
    EXPECT_TRUE(other.check_collision(probe, std::vector<double>{0, 1.2, 0, 0, 0, 0}));
}

TEST_F(World, ObstaclesThatWouldStallTheCollisionTestsAreRefused) {
    // Each would make a later collision check never return: refused when the
    // obstacle is added (or its depths updated), and the scene stays usable.
    Environment env(robot);
    velkor::DepthMap const map{{{2, 2}, {2, 2}}, 1.0f, 1.0f, 3.0f};
    auto const sheared = sheared_at(0.5, 0, 0);
    struct Case {
        char const* name;
        std::function<void()> add;
        std::string category;
        std::string message;
    };
    std::vector<Case> const cases{
        {"a depth map translated by 8.9e50",
         [&] { env.add_obstacle("far", map, Frame::from_translation(8.9e50, 0, 0), "000000", 0); }, "environment",
         not_rigid("far")},
        {"a sheared box",
         [&] {
             env.add_obstacle("shear", velkor::Box{1, 1, 1}, sheared, "000000", 0);
         },
         "environment", not_rigid("shear")},
        {"a depth of -9.2e19",
         [&] {
             env.add_obstacle("deep", velkor::DepthMap{{{-9.2e19, 2}, {2, 2}}, 1, 1, 3}, Frame(), "000000", 0);
         },
         "obstacle", "The depth map in the collision world has a depth beyond 1000 m."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(c.add, c.category, c.message);
    }
    EXPECT_TRUE(env.obstacles.empty());

    auto const floor = env.add_obstacle("floor", map, Frame::z(2), "000000", 0);
    std::get<velkor::DepthMap>(floor->collision).depths[0][0] = -9.2e19;
    expect_error([&] { env.update_depth_map(floor); }, "environment",
                 "The depth map 'floor' has a depth beyond 1000 m.");
    EXPECT_FALSE(env.check_collision(robot, upright));
}

TEST_F(World, DepthQueriesReportTheSignedDistance) {
    Environment env(robot);
    // Overlaps the surface of link 2 by 0.05.
    env.add_obstacle("deep", velkor::Sphere{0.1f}, Frame::from_translation(0.1, 0, 0.65), "000000", 0);
    env.update_joint_position(robot, upright);
    env.collision->enable_distance(true);
    float depth = std::numeric_limits<float>::max();
    EXPECT_TRUE(env.collision->check_collision_with_distance(robot, depth, false));
    EXPECT_NEAR(depth, -0.05, 1e-3);

    // A second, shallower contact at link 3 is found first (distal links come
    // first): the depth stays the deeper one and the later pair is named.
    env.add_obstacle("shallow", velkor::Sphere{0.1f}, Frame::from_translation(0.14, 0, 1.1), "000000", 0);
    depth = std::numeric_limits<float>::max();
    EXPECT_TRUE(env.collision->check_collision_with_distance(robot, depth, false));
    EXPECT_NEAR(depth, -0.05, 1e-3);
    EXPECT_EQ(env.collision->last_collision.robot_obstacle, &link(2));
    EXPECT_EQ(env.collision->last_collision.other_obstacle->name, "deep");
    // Without the deep one, the shallow contact is 0.01 deep.
    env.remove_obstacle(env.get_obstacle("deep"));
    depth = std::numeric_limits<float>::max();
    EXPECT_TRUE(env.collision->check_collision_with_distance(robot, depth, false));
    EXPECT_NEAR(depth, -0.01, 1e-3);
}

// A box without thickness (a plate carried by the arm) crossing a block:
// with contacts asked for, the collision library found no contact for it, so
// depth queries and the planner's sweeps let the plate pass through the
// block, and the nearby search answered the colliding position itself.
TEST_F(World, AFlatPlateCollidesWithContactsAskedForAsWithout) {
    arm->link_obstacles[2] =
        Obstacle("plate", velkor::Box{0.1f, 0.2f, 0.0f}, Frame::from_translation(0, 0.4, 0), "000000", 0);
    arm->link_obstacles[2].robot = arm.get();
    arm->forward_position(upright);
    Environment env(robot);
    // Overlaps the plate by 0.01 along y.
    env.add_obstacle("block", velkor::Box{0.4f, 0.4f, 0.4f},
                     Frame(arm->get_link_frame(2) * Frame::from_translation(0, 0.69, 0)), "000000", 0);
    EXPECT_TRUE(env.check_collision(robot, upright));
    env.update_joint_position(robot, upright);
    env.collision->enable_distance(true);
    EXPECT_TRUE(env.collision->check_collision(robot, false));
    float depth = std::numeric_limits<float>::max();
    EXPECT_TRUE(env.collision->check_collision_with_distance(robot, depth, false));
    EXPECT_NEAR(depth, -0.01, 1e-4);
    env.collision->enable_distance(false);
    // Whether a free position lies within its reach or not, the search never
    // answers a colliding one.
    auto const free = env.get_collision_free_joint_position_nearby(upright);
    if (free) EXPECT_FALSE(env.check_collision(robot, *free));
}

TEST_F(World, CartesianChecksUseFilteredInverseKinematics) {
    Environment env(robot);
    std::vector<double> const q{0.3, 0.5, 0.6, 0.2, 0.4, 0.1};
    Frame const reachable = arm->calculate_tcp(q);
    EXPECT_FALSE(env.check_collision(robot, reachable, q));
    EXPECT_TRUE(env.check_collision(robot, Frame::x(5.0), std::nullopt)) << "unreachable counts as colliding";
    // A pose whose rotation is no rotation is refused, not answered for the
    // configuration that matches it in position only.
    for (double const scale : {-1.0, 1.5}) {
        Frame wrong = reachable;
        wrong.linear().col(2) *= scale;
        for (bool const by_waypoint : {false, true}) {
            SCOPED_TRACE(::testing::Message() << scale << " " << by_waypoint);
            expect_error(
                [&] {
                    by_waypoint ? env.check_collision(velkor::CartesianWaypoint(wrong, q))
                                : env.check_collision(robot, wrong, q);
                },
                "environment",
                "The TCP pose must be a rigid transform (an orthonormal rotation and a translation within 10000 m of "
                "the origin).");
        }
    }
    env.add_obstacle(velkor::Sphere{0.05f}, Frame::from_translation(reachable.translation().x(),
                                                                    reachable.translation().y(),
                                                                    reachable.translation().z()),
                     "000000", 0);
    EXPECT_TRUE(env.check_collision(reachable, q));
    EXPECT_TRUE(env.check_collision(velkor::CartesianWaypoint(reachable, q)));
    EXPECT_TRUE(env.check_collision(robot, velkor::CartesianWaypoint(reachable, q)));
    EXPECT_EQ(arm->inverse_kinematics(velkor::CartesianWaypoint(reachable, q)).value().size(), 6u)
        << "inverse kinematics alone ignores obstacles";

    auto const dual = std::make_shared<TwoArmRobot>();
    Environment two(dual);
    expect_error([&] { two.check_collision(dual, reachable, std::nullopt); }, "planner",
                 "Cartesian waypoints are currently only supported for single arm robots.");
    expect_error([&] { env.check_collision(nullptr, reachable, std::nullopt); }, "planner",
                 "Cartesian waypoints are currently only supported for single arm robots.");
}

TEST_F(World, NearbySearchFindsAFreePositionCloseBy) {
    Environment env(robot);
    env.add_obstacle(velkor::Sphere{0.1f}, Frame::from_translation(0.14, 0, 0.65), "000000", 0);  // grazes link 2
    std::vector<double> const q = upright;
    ASSERT_TRUE(env.check_collision(robot, q));
    auto const free = env.get_collision_free_joint_position_nearby(q);
    ASSERT_TRUE(free);
    EXPECT_FALSE(env.check_collision(robot, *free));
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR((*free)[i], q[i], 0.2) << i;
    EXPECT_FALSE(env.collision->link_objects.at(arm->id).front().obstacle_requests.front().enable_contact);
    EXPECT_THROW(env.get_collision_free_joint_position_nearby({0, 0}), velkor::VelkorError);
}

TEST_F(World, BadLinkGeometryKeepsThePreviousEntriesAndUnknownRobotsAreRefused) {
    Environment env(robot);
    env.add_obstacle(velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(0.5, 0, 0.7), "000000", 0);
    Obstacle const link_two = arm->link_obstacles[2];
    auto const sheared = sheared_at(0.0, 0.0, 0.1);
    struct Case {
        char const* name;
        std::function<void()> spoil;
        std::string message;  // of the category "environment"; empty: any error
    };
    std::vector<Case> const cases{
        {"a link part of negative radius", [&] { arm->link_obstacles[2].collision = velkor::Sphere{-1.0f}; }, ""},
        {"a sheared link part", [&] { arm->link_obstacles[2].origin = sheared; },
         not_rigid(link_two.name)},
        {"a held item placed at NaN",
         [&] { arm->item_obstacle = Obstacle("held", velkor::Sphere{0.05f}, Frame::from_translation(std::nan(""), 0, 0), "000000", 0); },
         not_rigid("held")},
        {"a sheared end effector",
         [&] { arm->end_effector_obstacle = Obstacle("gripper", velkor::Box{0.1f, 0.1f, 0.1f}, sheared, "000000", 0); },
         not_rigid("gripper")},
    };
    for (auto const& c : cases) {
        c.spoil();
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            (void)error_of([&] { env.collision->update_robot(robot); });  // any error
        } else {
            expect_error([&] { env.collision->update_robot(robot); }, "environment", c.message);
        }
        EXPECT_TRUE(env.check_collision(robot, leaning)) << c.name << ": the arm is still in the world";
        arm->link_obstacles[2] = link_two;
        arm->item_obstacle.reset();
        arm->end_effector_obstacle.reset();
    }

    auto const stranger = std::make_shared<TestArm>();
    stranger->id = 5000;
    expect_error([&] { env.check_collision(stranger, upright); }, "environment",
                 "The arm 'test' of robot 'test' is not part of the collision world.");
    // A robot of other joints that bears the arm's id: it posed the arm's
    // parts by link frames it does not have (a silent "free", or reads past
    // its frames). A copy of the arm itself (a motion's robot) poses them.
    auto joints = TestArm::six_axis();
    joints.resize(3);
    auto const short_arm = std::make_shared<TestArm>(joints);
    short_arm->id = arm->id;
    expect_error([&] { env.check_collision(short_arm, {0.0, 0.0, 0.0}); },
                 "environment", "The arm 'test' of robot 'test' is not part of the collision world.");
    // Another model of the same joints bearing the id (every robot outside
    // an environment bears the first one) posed the arm's parts by its own
    // link frames: answers for neither robot.
    auto const other_model = std::make_shared<TestArm>();
    other_model->id = arm->id;
    other_model->model = "another_model";
    expect_error([&] { env.check_collision(other_model, leaning); }, "environment",
                 "The arm 'test' of robot 'test' is not part of the collision world.");
    expect_error([&] { (void)env.collision->sphere_filter(other_model); }, "environment",
                 "The arm 'test' of robot 'test' is not part of the collision world.");
    auto const copy = robot->clone();
    EXPECT_TRUE(env.check_collision(copy, leaning));
}

TEST_F(World, LinkPartsAreOnePositionEachAndTheBaseMeetsOnlyTheFarLinks) {
    velkor::Convex piece;
    for (double x : {0.0, 0.02})
        for (double y : {0.0, 0.02})
            for (double z : {0.0, 0.02}) piece.vertices.push_back({x, y, z});
    velkor::convexify(piece);
    arm->link_obstacles[0] = Obstacle("base", velkor::Sphere{1.0f}, Frame::Identity(), "000000", 0);
    arm->link_obstacles[2] = Obstacle("pieces", std::vector<velkor::Convex>{piece, piece, piece}, Frame::Identity(),
                                      "000000", 0);
    Environment env(robot);
    auto const& list = env.collision->link_objects.at(arm->id);
    ASSERT_EQ(list.size(), 9u);
    std::vector<std::uint64_t> indices;
    for (auto const& link : list) indices.push_back(link.link_index);
    EXPECT_EQ(indices, (std::vector<std::uint64_t>{0, 1, 2, 2, 2, 3, 4, 5, 6}));
    // Upright, links 1 to 3 lie inside the base's sphere and link 4 starts
    // above it; the base stands in a floor and beside a box that touches
    // nothing else.
    EXPECT_FALSE(env.check_collision(robot, upright)) << "links one to three joints from the base are not tested";
    env.add_obstacle(velkor::Box{3.0f, 3.0f, 0.2f}, Frame::z(-0.1), "000000", 0);
    env.add_obstacle(velkor::Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(0.0, 0.8, 0.1), "000000", 0);
    EXPECT_FALSE(env.check_collision(robot, upright)) << "the base meets no obstacle";
    // Folded at joint 3, the wrist comes down into the base.
    velkor::CollisionDetail detail;
    std::vector<double> const folded{0, 0, 2.6, 0, 0, 0};
    EXPECT_TRUE(env.check_collision(robot, folded, detail));
    EXPECT_EQ(detail.other_obstacle, &link(0));
    ASSERT_NE(detail.robot_obstacle, nullptr);
    EXPECT_NE(detail.robot_obstacle, &link(3));
    // The conservative filter before the exact test sees the base too.
    EXPECT_NE(env.collision->sphere_filter(robot), nullptr);
    EXPECT_TRUE(env.collision->sphere_filter(robot)->may_touch(folded));
    env.collision->self_collision_gap = 6;
    EXPECT_FALSE(env.check_collision(robot, folded)) << "no link lies more than six places after the base";
}
