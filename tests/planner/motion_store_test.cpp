/*
 * Checks how a planner keeps motions by name and what it reports when a name or a robot can't be
 * resolved. Motions go in through add_motion, or straight into the planner's map, and come back
 * through get_motion or are run by plan. Replacement is observed from two sides: the captured log
 * lines and the motion stored afterwards.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>

#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_arm.hpp"

namespace velkor {
namespace {

using velkor::testing::EnvGuard;
using velkor::testing::expect_error;
using velkor::testing::LogCapture;
using velkor::testing::test_arm;

// Each call builds an equal motion, so a second one counts as a change only after a test edits it.
// The robot is null, which the two-robot test relies on.
Motion pick() {
    return Motion("pick", nullptr, std::vector<double>{0, 0, 0, 0, 0, 0}, std::vector<double>{0.5, 0, 0, 0, 0, 0});
}

// Compared with whole log lines, so it must match character for character. The cases expecting no
// warning would still pass with a stale text; only those expecting one would expose it.
std::string const replaced_warning =
    "[velkor.planner] A __different__ motion with the name 'pick' and is already loaded and will be overwritten.";

class MotionStoreTest : public ::testing::Test {
protected:
    // Must stay declared before temporary_directory, whose initializer reads its path; destruction
    // then runs in reverse, ending the guard before the folder.
    velkor::testing::TempFolder temp;
    EnvGuard temporary_directory{"TMPDIR", temp.path().string()};
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
};

TEST_F(MotionStoreTest, ReplacingADifferentMotionWarnsOnce) {
    struct Case {
        char const* change;
        std::function<void(Motion&)> apply;
        bool warns;
    };
    std::vector<Case> const cases = {
        {"nothing", [](Motion&) {}, false},
        {"goal", [](Motion& m) { m.goal = std::vector<double>{0.7, 0, 0, 0, 0, 0}; }, true},
        {"soft collision at the start", [](Motion& m) { m.soft_collision_start = true; }, true},
        {"waypoints only", [](Motion& m) { m.waypoints.push_back(std::vector<double>{0.2, 0, 0, 0, 0, 0}); }, false},
    };
    for (auto const& c : cases) {
        Planner planner(test_arm("test"));
        planner.add_motion(pick());
        Motion changed = pick();
        c.apply(changed);

        // Starts after the first add, so only lines logged by the replacement are counted.
        LogCapture capture;
        planner.add_motion(changed);
        auto const lines = capture.lines();
        auto const warnings = std::count(lines.begin(), lines.end(), replaced_warning);
        EXPECT_EQ(warnings, c.warns ? 1 : 0) << c.change;

        // Replaced in every case: the stored motion is the one added last.
        ASSERT_EQ(planner.motions.size(), 1u);
        Motion const stored = std::get<Motion>(planner.get_motion("pick"));
        EXPECT_FALSE(stored != changed) << c.change;
        // Adding a waypoint is expected to give no warning, so this count is what shows that the
        // new motion was stored there too.
        EXPECT_EQ(stored.waypoints.size(), changed.waypoints.size()) << c.change;
    }
}

TEST_F(MotionStoreTest, AnotherKindOfMotionIsReplacedWithoutWarning) {
    Planner planner(test_arm("test"));
    // Written to the map directly, so that the name holds another alternative of the variant
    // before add_motion runs.
    planner.motions["pick"] = LowLevelMotion("pick");
    LogCapture capture;
    planner.add_motion(pick());
    auto const lines = capture.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), replaced_warning), 0);
    EXPECT_EQ(planner.get_motion("pick").index(), 0u);
}

TEST_F(MotionStoreTest, UnknownNamesAreErrors) {
    Planner planner(test_arm("test"));
    planner.add_motion(pick());
    struct Case {
        char const* call;
        std::function<void()> run;
        std::string message;
    };
    // 'Pick' differs from the stored 'pick' only in case and must not be found; an empty name
    // fails like any unknown one.
    std::vector<Case> const cases = {
        {"get_motion", [&] { planner.get_motion("place"); }, "Could not find motion with name 'place'."},
        {"get_motion, other case", [&] { planner.get_motion("Pick"); }, "Could not find motion with name 'Pick'."},
        {"plan", [&] { planner.plan("place"); }, "Couln't find motion with name: 'place'."},
        {"_plan", [&] { planner._plan("", std::nullopt, std::nullopt); }, "Couln't find motion with name: ''."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.call);
        expect_error(c.run, "planner", c.message);
    }
}

TEST_F(MotionStoreTest, WithTwoRobotsAMotionWithoutRobotGetsTheEnvironmentsError) {
    auto const environment = std::make_shared<Environment>(std::set<std::shared_ptr<Robot>>{test_arm("a"), test_arm("b")});
    Planner planner(environment, 0.01);
    // Adding succeeds without a robot; the error is expected only on planning, whether by joint
    // positions or by name.
    planner.add_motion(pick());
    std::vector<double> const start{0, 0, 0, 0, 0, 0};
    std::vector<double> const goal{0.5, 0, 0, 0, 0, 0};
    for (auto const& run : std::vector<std::function<void()>>{[&] { planner.plan(start, goal); },
                                                               [&] { planner.plan("pick"); }}) {
        expect_error(run, "environment", "Please specify the robot, as there are '2' in the environment.");
    }
}

}  // namespace
}  // namespace velkor
