// Stored policies in the point-to-point pipeline: a collision-free proposal is
// the result at once unless the caller asks for a longer calculation; any
// other proposal seeds the search.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>
#include <velkor/policy.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "planner/offset_policy.hpp"
#include "support/env_guard.hpp"
#include "support/log_capture.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using velkor::testing::EnvGuard;
using velkor::testing::constant_offset;
using velkor::testing::LogCapture;

bool contains(std::vector<std::string> const& lines, std::string const& start) {
    return std::any_of(lines.begin(), lines.end(), [&](auto const& line) { return line.rfind(start, 0) == 0; });
}

// A UR5e on a table whose base turns from -1 rad to 1 rad with the arm
// folded forward, past a post that stands in the straight way.
struct PostScene {
    std::shared_ptr<robots::UniversalUR5e> arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Robot> robot = arm;
    std::shared_ptr<Environment> environment = std::make_shared<Environment>(robot);
    Joints left{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints right{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};

    PostScene() {
        environment->add_obstacle("table", Box{1.6f, 1.6f, 0.05f}, Frame::from_translation(0.0, 0.0, -0.03), "888888",
                                  0.0f);
        environment->add_obstacle("post", Box{0.12f, 0.12f, 0.5f}, Frame::from_translation(0.62, 0.15, 0.25), "ff0000",
                                  0.0f);
    }
};

TEST(PolicyPipeline, AFreeProposalIsTheResultUnlessALongerCalculationIsAsked) {
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    // The midpoint lies in the post, the midpoint with the shoulder lifted
    // by 0.4 rad clears it.
    PostScene const scene;
    auto const& [arm, robot, environment, left, right] = scene;
    Joints const lifted{0.0, -1.6, 1.5, -1.9, -1.57, 0.0};

    struct Case {
        char const* name;
        double lift;
        std::optional<float> min_duration;
        std::optional<float> max_duration;
        bool at_once;
    };
    for (auto const& c : {Case{"free", -0.4, std::nullopt, std::nullopt, true},
                          Case{"free, at least 10 ms", -0.4, 10.0f, std::nullopt, false},
                          Case{"free, at least 10 ms, at most 4 ms", -0.4, 10.0f, 4.0f, true},
                          Case{"in the post", 0.0, std::nullopt, std::nullopt, false}}) {
        Planner planner(environment);
        planner.set_seed(7);
        planner.min_calculation_duration = c.min_duration;
        planner.max_calculation_duration = c.max_duration;
        planner.add_motion(Motion("sweep", nullptr, left, right));
        planner.policies["sweep"] = constant_offset({0.0, c.lift, 0.0, 0.0, 0.0, 0.0});
        arm->joint_position = left;

        LogCapture capture(1);
        auto const result = planner.plan(left, right);
        auto const lines = capture.lines();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(contains(lines, "[velkor.planner] Time-optimized solution in "), c.at_once) << c.name;
        EXPECT_EQ(contains(lines, "[velkor.planner] Init path from policy."), !c.at_once) << c.name;
        if (c.at_once) {
            ASSERT_EQ(planner.last_intermediate_positions.size(), 1u) << c.name;
            for (std::size_t j = 0; j < lifted.size(); ++j) {
                EXPECT_NEAR(planner.last_intermediate_positions[0][j], lifted[j], 1e-6) << c.name << " joint " << j;
            }
        }
        for (std::size_t j = 0; j < right.size(); ++j) EXPECT_NEAR(result->positions.back()[j], right[j], 1e-6) << c.name;
        for (auto const& q : result->positions) ASSERT_FALSE(environment->check_collision(robot, q)) << c.name;
    }
}

// A policy's proposal is a first guess: one beyond the joint limits (which
// the generator never passes) is pulled in onto them, so that a motion the
// planner finds without the policy is found with it too, and within the limits.
TEST(PolicyPipeline, AProposalBeyondTheLimitsIsPulledInOntoThem) {
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    PostScene const scene;
    auto const& [arm, robot, environment, left, right] = scene;
    auto const low = robot->get_min_position();
    auto const high = robot->get_max_position();

    struct Case {
        char const* name;
        Joints offset;
    };
    // The elbow's midpoint is 1.5 rad; its limit lies at pi.
    for (auto const& c : {Case{"the elbow just beyond its limit", {0.0, -0.4, 1.8, 0.0, 0.0, 0.0}},
                          Case{"every joint far beyond", {40.0, -40.0, 40.0, -40.0, 40.0, -40.0}}}) {
        Planner planner(environment);
        planner.set_seed(7);
        planner.add_motion(Motion("sweep", nullptr, left, right));
        planner.policies["sweep"] = constant_offset(c.offset);
        arm->joint_position = left;

        auto const result = planner.plan(left, right);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(planner.last_calculation_result, 0) << c.name;
        for (auto const& q : result->positions) {
            ASSERT_FALSE(environment->check_collision(robot, q)) << c.name;
            for (std::size_t j = 0; j < q.size(); ++j) {
                ASSERT_GE(q[j], low[j] - 1e-9) << c.name << " joint " << j;
                ASSERT_LE(q[j], high[j] + 1e-9) << c.name << " joint " << j;
            }
        }
        for (std::size_t j = 0; j < right.size(); ++j) EXPECT_NEAR(result->positions.back()[j], right[j], 1e-6) << c.name;
    }
}

}  // namespace
}  // namespace velkor
