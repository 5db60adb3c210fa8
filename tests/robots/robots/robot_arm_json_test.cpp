/*
 * Checks how a robot arm is written to JSON and read back. Reading works on an existing arm: keys
 * that are present are checked and applied, and absent keys leave the stored values alone. The
 * tests write an arm, pass the JSON through text into a second arm and compare the two, then feed
 * small hand-made documents to show which keys win, which are ignored and which are refused.
 * Refusals are compared by their whole message, so a change of wording in the reader must be
 * repeated here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/obstacle.hpp>

#include "support/test_arm.hpp"

using velkor::Frame;
using velkor::Obstacle;
using velkor::RobotArm;
using velkor::VelkorError;
using velkor::testing::JsonTestArm;

namespace {

// Only the first value varies, which is enough to tell the fields apart after a round trip. The
// other five are positive, so the result also passes as a rate limit, and they are equal in the
// minimum and maximum position, which is allowed because only a minimum above the maximum is
// refused.
std::vector<double> six(double first) { return {first, 0.1, 0.2, 0.3, 0.4, 0.5}; }

}  // namespace

TEST(RobotArmJson, RoundTripRestoresTheArm) {
    JsonTestArm arm;
    arm.model = "test_model";
    arm.name = "lefty";
    arm.min_position = six(-1.0);
    arm.max_position = six(1.0);
    arm.max_velocity = six(2.0);
    arm.max_acceleration = six(3.0);
    arm.max_jerk = six(4.0);
    arm.joint_position = six(0.7);
    // The parent of (5, 5, 5) is there to show that it is not saved: the copy's first link frame
    // must equal the base alone, without that shift.
    arm.set_base(Frame::from_euler(0.1, 0.2, 0.3, 0.0, 0.5, 1.0), Frame::from_translation(5, 5, 5));
    arm.flange_to_tcp = Frame::from_translation(0, 0, 0.12);
    arm.end_effector_obstacle = Obstacle("gripper", velkor::Box{0.1f, 0.1f, 0.05f}, Frame::z(0.02), "ff0000", 0.01f);
    arm.item_obstacle = Obstacle("part", velkor::Sphere{0.03f}, Frame(), "00ff00", 0.0f);

    nlohmann::json j;
    arm.to_json(j);
    EXPECT_EQ(j.at("class"), "robot");
    EXPECT_EQ(j.at("degrees_of_freedom"), 6);
    // The same frame is written under both keys, and the reader accepts either one.
    EXPECT_EQ(j.at("base"), j.at("origin"));

    JsonTestArm copy;
    // Going through text also tests the number formatting. The library prints doubles so that they
    // parse back to the same value, which is why the vectors below can be compared exactly.
    copy.from_json(nlohmann::json::parse(j.dump()));
    EXPECT_EQ(copy.model, "test_model");
    EXPECT_EQ(copy.name, "lefty");
    EXPECT_EQ(copy.min_position, arm.min_position);
    EXPECT_EQ(copy.max_position, arm.max_position);
    EXPECT_EQ(copy.max_velocity, arm.max_velocity);
    EXPECT_EQ(copy.max_acceleration, arm.max_acceleration);
    EXPECT_EQ(copy.max_jerk, arm.max_jerk);
    EXPECT_EQ(copy.joint_position, arm.joint_position);
    EXPECT_TRUE(copy.base.isApprox(arm.base));
    // Read with an identity parent.
    EXPECT_TRUE(copy.get_link_frame(0).isApprox(arm.base));
    EXPECT_TRUE(copy.flange_to_tcp.isApprox(arm.flange_to_tcp));
    // Fatal on purpose, since the next lines dereference both optionals.
    ASSERT_TRUE(copy.end_effector_obstacle && copy.item_obstacle);
    EXPECT_EQ(copy.end_effector_obstacle->name, "gripper");
    EXPECT_EQ(copy.item_obstacle->name, "part");
    nlohmann::json again;
    copy.to_json(again);
    // Writing the copy must give the same document, which also covers what is written but not
    // compared one by one above.
    EXPECT_EQ(again, j);
}

TEST(RobotArmJson, OriginWinsOverBase) {
    JsonTestArm arm;
    // With both keys present the arm moves along x, not y. The second read has only the base key,
    // which is then used.
    nlohmann::json j = {{"origin", Frame::x(1.0)}, {"base", Frame::y(1.0)}};
    arm.from_json(j);
    EXPECT_TRUE(arm.base.isApprox(Frame::x(1.0)));
    arm.from_json(nlohmann::json{{"base", Frame::y(1.0)}});
    EXPECT_TRUE(arm.base.isApprox(Frame::y(1.0)));
}

TEST(RobotArmJson, AbsentKeysKeepTheirValues) {
    JsonTestArm arm;
    auto const before = arm.max_velocity;
    // The class and the joint count are written by to_json but not taken over when read: 99 leaves
    // the arm at 6 joints.
    arm.from_json(nlohmann::json{{"name", "renamed"}, {"class", "other"}, {"degrees_of_freedom", 99}});
    EXPECT_EQ(arm.name, "renamed");
    EXPECT_EQ(arm.max_velocity, before);
    EXPECT_EQ(arm.degrees_of_freedom, 6u);
    arm.from_json(nlohmann::json::array({1, 2}));  // not an object: nothing happens
    EXPECT_EQ(arm.name, "renamed");
}

TEST(RobotArmJson, MalformedValuesGiveClearErrors) {
    // Shared ending of the messages for frames that do have 16 numbers but place nothing sensibly:
    // one 8.9e50 m away, one scaled by 2 and one with a stray 0.5 off the diagonal. Values that
    // are no frame at all, such as [1, 2, 3], get the message about the 16 numbers instead.
    std::string const rigid =
        "a rigid transform (an orthonormal rotation and a translation within 10000 m of the origin).";
    struct Case {
        nlohmann::json j;
        std::string message;
    };
    // Joints are counted from 1 in the messages: a minimum of 1 against a maximum of -1 at index 2
    // is reported as joint 3. If both position limits are given, the error names min_position; if
    // only max_position is given, it is compared with the stored minimum and is itself named. Zero
    // is refused as a rate limit just like a negative value.
    for (auto const& c : std::vector<Case>{
             {{{"max_velocity", {1, 2, 3}}},
              "The key 'max_velocity' of robot 'test' holds 3 values, but the robot has 6 degrees of freedom."},
             {{{"joint_position", std::vector<double>(7, 0.0)}},
              "The key 'joint_position' of robot 'test' holds 7 values, but the robot has 6 degrees of freedom."},
             {{{"min_position", "low"}}, "The key 'min_position' of robot 'test' must be an array of 6 numbers."},
             {{{"max_jerk", {1, 2, "x", 4, 5, 6}}},
              "The key 'max_jerk' of robot 'test' must be an array of 6 numbers."},
             // Rate limits that leave nothing to plan.
             {{{"max_velocity", {1, 0, 1, 1, 1, 1}}},
              "The key 'max_velocity' of robot 'test' must be an array of positive numbers."},
             {{{"max_acceleration", {1, 1, 1, 1, 1, -2}}},
              "The key 'max_acceleration' of robot 'test' must be an array of positive numbers."},
             // Position limits that leave no position to plan (the other one
             // given or stored).
             {{{"min_position", {0, 0, 1, 0, 0, 0}}, {"max_position", {1, 1, -1, 1, 1, 1}}},
              "The key 'min_position' of robot 'test' must be no higher than 'max_position' at every joint (joint 3 "
              "is not)."},
             {{{"max_position", {1, 1, 1, 1, 1, -100}}},
              "The key 'max_position' of robot 'test' must be no lower than 'min_position' at every joint (joint 6 "
              "is not)."},
             {{{"name", 5}}, "The key 'name' of robot 'test' must be a string."},
             {{{"origin", {1, 2, 3}}}, "The key 'origin' of robot 'test' must be a frame (an array of 16 numbers)."},
             {{{"flange_to_tcp", nullptr}},
              "The key 'flange_to_tcp' of robot 'test' must be a frame (an array of 16 numbers)."},
             {{{"item_obstacle", 3}}, "The key 'item_obstacle' of robot 'test' must be an obstacle (a JSON object)."},
             // A base places the whole robot: it must be a rigid transform near the world.
             {{{"origin", Frame::from_translation(8.9e50, 0, 0)}}, "The key 'origin' of robot 'test' must be " + rigid},
             {{{"base", Frame::from_matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})}},
              "The key 'base' of robot 'test' must be " + rigid},
             {{{"flange_to_tcp", Frame::from_matrix({1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})}},
              "The key 'flange_to_tcp' of robot 'test' must be " + rigid},
         }) {
        // A new arm for each case, so a lone limit is judged against the default values and the
        // name in the messages is still 'test'.
        JsonTestArm arm;
        try {
            arm.from_json(c.j);
            ADD_FAILURE() << "no error for " << c.j.dump();
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "robot");
            EXPECT_EQ(e.message, c.message);
        }
    }
}
