/*
 * Builds small scenes from test arms and checks how an Environment numbers and finds its robots,
 * keeps its obstacles in step with the collision data, and looks up waypoints. Robots are passed
 * as shared pointers and the environment writes ids into them, so building a second environment
 * can change a robot that the first still holds. Several cases rest on that, and there the order
 * of construction matters. Refusals are mostly checked through expect_error with the exact text,
 * so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>

#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/two_arm_robot.hpp"

using velkor::Environment;
using velkor::Frame;
using velkor::Obstacle;
using velkor::testing::expect_error;
using velkor::testing::test_arm;
using velkor::testing::TestArm;
using velkor::testing::TwoArmRobot;

namespace {

}  // namespace

TEST(Environment, RobotLookupsAndIds) {
    auto const single = test_arm("solo");
    Environment const one(single);
    // The id is read from the robot, not from the environment: construction has written it there,
    // and numbering starts at 1024.
    EXPECT_EQ(single->id, 1024u);
    EXPECT_EQ(one.get_robot(), single);
    EXPECT_EQ(one.get_safety_margin(), 0.0f);
    expect_error([&] { one.get_robot("nobody"); }, "environment", "Could not find robot with name 'nobody'.");
    expect_error([&] { one.get_camera(); }, "environment",
                 "Please specify the camera, as there are '0' in the environment.");
    expect_error([&] { one.get_camera("top"); }, "environment", "Could not find camera with name 'top'.");

    auto const b = test_arm("b");
    auto const a = test_arm("a");
    Environment const two({b, a}, 0.01f);
    // The robots are listed as b, a and reach the environment as a set of pointers, so neither the
    // list nor the addresses would reliably put a first.
    EXPECT_EQ(two.get_robots().front(), a);
    expect_error([&] { two.get_robot(); }, "environment",
                 "Please specify the robot, as there are '2' in the environment.");
    // These are two separate objects, so the set keeps both and only the name check can refuse
    // them.
    expect_error([&] { Environment({test_arm("x"), test_arm("x")}); },
                 "environment", "Two robots have the same name 'x'.");
}

TEST(Environment, ArmIdsStayDistinctWithRobotsOfSeveralArms) {
    for (int round = 0; round < 8; ++round) {  // set order follows addresses; try several
        auto const dual = std::make_shared<TwoArmRobot>();
        auto const single = test_arm("single");
        auto const other = test_arm("other");
        Environment env({dual, single, other});
        std::set<std::size_t> ids{dual->left->id, dual->right->id, single->id, other->id};
        EXPECT_EQ(ids.size(), 4u);
        // A robot with two arms takes two consecutive ids and shares the first with its left arm.
        // If it is numbered first, left is 1024, right is 1025 and the next robot must start at
        // 1026, or its links would collide with the right arm's key.
        EXPECT_EQ(dual->left->id, dual->id);
        EXPECT_EQ(dual->right->id, dual->id + 1);
        // The map is keyed by arm, not by robot: three robots give four entries.
        EXPECT_EQ(env.collision->link_objects.size(), 4u);
        for (auto const id : ids) EXPECT_TRUE(env.collision->link_objects.contains(id)) << id;
    }
}

// A robot of a scene that another environment numbers anew (a planner made
// for it alone) carries the id of another robot of the scene: posing it
// there posed the other robot's parts, and collisions were missed or made
// up. The scene refuses it; its other robots go on as before.
TEST(Environment, ARobotNumberedAnewElsewhereIsRefused) {
    auto const a = test_arm("a");
    auto const b = test_arm("b");
    Environment scene({a, b});
    std::vector<double> const upright(a->get_degrees_of_freedom(), 0.0);
    // Which robot got 1024 is not fixed, so the test picks the other one. Alone in a new
    // environment it drops from 1025 to 1024, the id that kept still has in the scene.
    auto const renumbered = b->id == 1024u ? a : b;
    auto const kept = renumbered == a ? b : a;
    Environment const alone(renumbered);
    ASSERT_EQ(renumbered->id, kept->id);
    std::string const message = "The robot '" + renumbered->name +
                                "' was numbered anew by another environment (id 1024); in this one its ids would "
                                "name the parts of another robot.";
    expect_error([&] { scene.update_joint_position(renumbered, upright); }, "environment", message);
    expect_error([&] { scene.check_collision(renumbered, upright); }, "environment", message);
    EXPECT_NO_THROW(scene.check_collision(kept, upright));
}

// An arm is one part of the scene: a set that holds it twice (a robot of two
// arms and one of its arms, or two such robots built on one arm) is refused
// before any id changes.
TEST(Environment, AnArmOfTwoRobotsIsRefused) {
    auto const dual = std::make_shared<TwoArmRobot>();
    auto const other = std::make_shared<TwoArmRobot>();
    other->name = "other";
    other->left = dual->left;
    // The first set pairs a robot with its own right arm, the second pairs two robots that share a
    // left arm.
    for (auto const& robots : {std::set<std::shared_ptr<velkor::Robot>>{dual, dual->right},
                               std::set<std::shared_ptr<velkor::Robot>>{dual, other}}) {
        std::string const arm = robots.contains(dual->right) ? "two Right" : "two Left";
        expect_error([&] { Environment{robots}; }, "environment",
                     "The arm '" + arm + "' belongs to more than one robot of the environment.");
        // Both constructions throw, so the right arm must still have the id it had before them.
        EXPECT_EQ(dual->right->id, 1025u);
    }
}

TEST(Environment, ObstacleMaintenance) {
    Environment env(test_arm("r"));
    EXPECT_EQ(env.obstacles_to_json(), nlohmann::json::array());
    auto const first = env.add_obstacle(velkor::Box{0.1f, 0.1f, 0.1f}, Frame::x(2), "000000", 0);
    auto const second = env.add_obstacle("box", velkor::Sphere{0.1f}, Frame::x(3), "000000", 0);
    second->tags = {"Fixture"};
    // The first obstacle was added without a name and is found as "box". The second has the same
    // name, which is allowed, and the lookup returns the earlier one.
    EXPECT_EQ(env.get_obstacle("box"), first);
    // The tag was set through the returned pointer after adding and is still found, whatever its
    // case.
    EXPECT_EQ(env.get_obstacles_by_tag("fixture"), std::vector{second});
    expect_error([&] { env.get_obstacle("none"); }, "environment", "Could not find obstacle with name 'none'.");

    velkor::Convex mesh({{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}}, {{1, 2, 3}});
    velkor::convexify(mesh);
    auto const single = env.add_obstacle(std::vector<velkor::Convex>{mesh}, Frame::x(4), "000000", 0);
    EXPECT_EQ(single->collision.index(), 2u) << "one mesh is stored as a mesh, not as a list";
    auto const empty = env.add_obstacle("nothing", std::vector<velkor::Convex>{}, Frame::Identity(), "000000", 0);
    // Box, sphere and mesh give three collision parts, while the empty list is still listed as a
    // fourth obstacle.
    EXPECT_EQ(env.collision->obstacle_objects.size(), 3u) << "an empty list adds no part";
    EXPECT_EQ(env.get_obstacles().size(), 4u);

    env.remove_obstacle(first);
    // Removing an obstacle that was never added does nothing: the counts fall by one only, from 4
    // to 3 and from 3 to 2.
    env.remove_obstacle(std::make_shared<Obstacle>());
    EXPECT_EQ(env.get_obstacles().size(), 3u);
    EXPECT_EQ(env.collision->obstacle_objects.size(), 2u);
    // Each link holds one request per obstacle part, so a removal has to shrink these lists too.
    for (auto const& [id, list] : env.collision->link_objects)
        for (auto const& link : list) EXPECT_EQ(link.obstacle_requests.size(), 2u);

    auto const before = env.get_obstacles().size();
    EXPECT_THROW(env.add_obstacle(velkor::Box{-1, 1, 1}, Frame::Identity(), "000000", 0), velkor::VelkorError);
    EXPECT_EQ(env.get_obstacles().size(), before) << "rejected geometry is not listed";

    nlohmann::json const document = nlohmann::json::parse(R"([
        {"type": "sphere", "radius": 0.1, "for_collision": false, "name": "ghost"},
        {"type": "sphere", "radius": 0.1, "name": "real"}])");
    nlohmann::json with_origins = document;
    // The entries above carry no origin, so each gets one here before loading.
    for (auto& o : with_origins) o["origin"] = Frame::x(5);
    env.add_obstacles(with_origins);
    EXPECT_EQ(env.get_obstacle("real")->name, "real");
    // An entry with for_collision false is skipped without an error, so its name cannot be found
    // afterwards.
    EXPECT_THROW(env.get_obstacle("ghost"), velkor::VelkorError);
    EXPECT_EQ(env.obstacles_to_json().size(), env.get_obstacles().size());
}

// What the obstacle reader refuses as malformed is the JSON library's type
// error, and nothing is added.
TEST(Environment, MalformedObstacleDocumentsAreTheJsonLibrarysTypeErrors) {
    Environment env(test_arm("r"));
    nlohmann::json const origin = Frame::x(5);
    // In turn: a number where an object is expected, a string where a boolean is expected, and a
    // box whose z is a string.
    std::vector<nlohmann::json> const documents{
        5,
        {{"name", "t"}, {"type", "sphere"}, {"radius", 0.1}, {"for_collision", "yes"}, {"origin", origin}},
        {{"name", "t"}, {"type", "box"}, {"visual", {{"x", 1}, {"y", 1}, {"z", "1"}}}, {"origin", origin}},
    };
    for (auto const& document : documents) {
        EXPECT_THROW(env.add_obstacles(nlohmann::json::array({document})), nlohmann::json::type_error)
            << document.dump();
    }
    // All three attempts used the same environment, so one leftover from any of them would show
    // here.
    EXPECT_TRUE(env.get_obstacles().empty());
}

TEST(Environment, WaypointsByNameAndTag) {
    Environment env(test_arm("r"));
    // With no match the result is empty and tests as false, whereas get_waypoint throws for an
    // unknown name.
    EXPECT_FALSE(env.get_waypoint_by_tag("pick"));
    velkor::Waypoint tagged;
    tagged.tags = {"Pick"};
    env.waypoints["a"] = std::vector<double>(6, 0.0);
    env.waypoints["b"] = tagged;
    env.waypoints["c"] = velkor::CartesianWaypoint(Frame::x(1));
    ASSERT_TRUE(env.get_waypoint_by_tag("pick"));
    // The index tells which kind of waypoint is stored: 1 for the tagged Waypoint, 2 for the
    // Cartesian one below.
    EXPECT_EQ(env.get_waypoint_by_tag("pick")->index(), 1u);
    EXPECT_EQ(env.get_waypoints_by_tag("PICK").size(), 1u);
    EXPECT_EQ(env.get_waypoints().size(), 3u);
    EXPECT_EQ(env.get_waypoint("c").index(), 2u);
    expect_error([&] { env.get_waypoint("d"); }, "environment", "Could not find waypoint with name 'd'.");
}
