// Start and goal positions exactly on joint limits: the generator reaches a
// limit by integrating its phases, which may land a few ulps beyond it.
// Such a motion must still be planned, and no returned sample may leave the
// limits, while a real overshoot still fails. A start already outside them is
// planned back inside.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/tervak/calculator.hpp>

#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;

enum class Bound { Min, Max };

// A joint put on one of its limits.
struct OnLimit {
    // Counted from zero, so the sixth joint in a case name is index 5 here.
    std::size_t joint;
    Bound bound;
};

// The start and goal are base positions; the joints in the two lists are moved onto limits only
// when the case runs.
struct Case {
    std::string name;
    std::shared_ptr<Robot> robot;
    Joints start;
    std::vector<OnLimit> start_on_limit;
    Joints goal;
    std::vector<OnLimit> goal_on_limit;
};

// Works on its own copy of the position and leaves unlisted joints as they are. The limits are
// copied bit for bit from the robot, so the joint sits exactly on the bound; a rounded literal
// could fall slightly inside or outside and miss the edge being tested.
Joints on_limits(Robot const& robot, Joints q, std::vector<OnLimit> const& joints) {
    auto const min = robot.get_min_position();
    auto const max = robot.get_max_position();
    for (auto const& [joint, bound] : joints) q[joint] = bound == Bound::Min ? min[joint] : max[joint];
    return q;
}

// Each call makes a new robot, so cases share no state through it.
std::shared_ptr<Robot> panda() { return std::make_shared<robots::FrankaPanda>(); }
std::shared_ptr<Robot> ur5e() { return std::make_shared<robots::UniversalUR5e>(); }

Joints const panda_home{0.0, -0.3, 0.0, -2.2, 0.0, 2.0, 0.785};
Joints const ur5e_home{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};

TEST(PositionLimits, StartsAndGoalsOnLimitsArePlannedWithinThem) {
    using B = Bound;
    // Start and goal share one base position, so just the listed joints have to move. In the last
    // Panda case, joint 0 crosses its full range while joint 6 goes from home to its minimum.
    std::vector<Case> const cases{
        {"Panda, second joint on its minimum", panda(), panda_home, {}, panda_home, {{1, B::Min}}},
        {"Panda, sixth joint on its maximum", panda(), panda_home, {}, panda_home, {{5, B::Max}}},
        {"Panda, several joints", panda(), panda_home, {}, panda_home,
         {{0, B::Max}, {2, B::Min}, {4, B::Max}, {6, B::Min}}},
        {"Panda, every joint but the fourth and sixth", panda(), panda_home, {}, panda_home,
         {{0, B::Min}, {1, B::Max}, {2, B::Max}, {4, B::Min}, {6, B::Max}}},
        {"Panda, start on limits", panda(), panda_home, {{1, B::Min}, {5, B::Max}, {6, B::Max}}, panda_home, {}},
        {"Panda, start and goal on limits", panda(), panda_home, {{0, B::Min}}, panda_home, {{0, B::Max}, {6, B::Min}}},
        {"UR5e, wrists", ur5e(), ur5e_home, {}, ur5e_home, {{3, B::Min}, {4, B::Max}, {5, B::Max}}},
        {"UR5e, base on both limits", ur5e(), ur5e_home, {{0, B::Min}}, ur5e_home, {{0, B::Max}, {5, B::Min}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = std::make_shared<Environment>(c.robot);
        Planner planner(environment);
        planner.set_seed(3);
        Joints const start = on_limits(*c.robot, c.start, c.start_on_limit);
        Joints const goal = on_limits(*c.robot, c.goal, c.goal_on_limit);
        auto const trajectory = planner.plan(start, goal);
        ASSERT_TRUE(trajectory.has_value());
        auto const faults = testing::check_trajectory_validity(*trajectory, *environment, c.robot, start, goal,
                                                               planner.delta_time);
        // GoogleTest evaluates the streamed message only when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(faults.empty()) << faults.front();
        // Not even by rounding: the robot is never sent beyond a limit.
        auto const min = c.robot->get_min_position();
        auto const max = c.robot->get_max_position();
        for (std::size_t k = 0; k < trajectory->positions.size(); ++k) {
            for (std::size_t j = 0; j < min.size(); ++j) {
                // Compared without a tolerance on purpose: a sample a single ulp past the limit
                // fails, even though the generator itself forgives such rounding.
                ASSERT_GE(trajectory->positions[k][j], min[j]) << "sample " << k << ", joint " << j;
                ASSERT_LE(trajectory->positions[k][j], max[j]) << "sample " << k << ", joint " << j;
            }
        }
    }
}

// A start beyond a limit (a robot stopped there by hand, say) is planned:
// the trajectory moves back inside and never goes farther out than it began.
TEST(PositionLimits, AStartOutsideTheLimitsOnlyMovesBack) {
    // The start is written out in full here, because a position beyond a limit cannot be made from
    // the limits alone as in the test above.
    struct Outside {
        std::string name;
        std::shared_ptr<Robot> robot;
        Joints start;
        Joints goal;
    };
    Joints const ur5e_goal{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    std::vector<Outside> const cases{
        {"UR5e, last joint above its maximum", ur5e(), {-1.0, -1.2, 1.5, -1.9, -1.57, 7.0}, ur5e_goal},
        {"UR5e, last joint below its minimum", ur5e(), {-1.0, -1.2, 1.5, -1.9, -1.57, -6.5}, ur5e_goal},
        {"UR5e, base and wrist outside", ur5e(), {-6.4, -1.2, 1.5, -1.9, 6.35, 0.0}, ur5e_goal},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Planner planner(std::make_shared<Environment>(c.robot));
        planner.set_seed(3);
        auto const trajectory = planner.plan(c.start, c.goal);
        ASSERT_TRUE(trajectory.has_value());
        ASSERT_FALSE(trajectory->positions.empty());
        // The first sample must equal the given start exactly; pulling the start onto the limit
        // would make the trajectory begin where the robot is not.
        EXPECT_EQ(trajectory->positions.front(), c.start);
        for (std::size_t j = 0; j < c.goal.size(); ++j) EXPECT_NEAR(trajectory->positions.back()[j], c.goal[j], 1e-9);
        auto const min = c.robot->get_min_position();
        auto const max = c.robot->get_max_position();
        // The distance beyond the nearer violated limit, or zero inside. If the maximum were 6.28,
        // a start at 7.0 would have an excess of 0.72, and a sample at 6.5 one of 0.22, which
        // passes.
        auto const excess = [&](double q, std::size_t j) { return std::max({0.0, q - max[j], min[j] - q}); };
        for (std::size_t k = 0; k < trajectory->positions.size(); ++k) {
            for (std::size_t j = 0; j < min.size(); ++j) {
                // A joint that starts inside has an excess of zero, so it may not leave its limits
                // at all. A joint that starts outside is held to its starting excess, not to a
                // steady return.
                ASSERT_LE(excess(trajectory->positions[k][j], j), excess(c.start[j], j))
                    << "sample " << k << ", joint " << j << " at " << trajectory->positions[k][j];
            }
        }
    }
}

// The generator forgives rounding at a limit, not an overshoot.
TEST(PositionLimits, GeneratorToleratesRoundingOnly) {
    tervak::InputParameter input(1);
    input.max_velocity = {1.0};
    input.max_acceleration = {1.0};
    input.max_jerk = {1.0};
    // Velocity cannot drop at once under a jerk limit. Starting with no acceleration, braking from
    // 0.9 takes 2 * sqrt(0.9), about 1.9, at a mean velocity of 0.45, and so covers about 0.85.
    input.current_velocity = {0.9};  // overshoots the target before coming back
    tervak::Trajectory trajectory(1);
    tervak::Calculator calculator(1);
    ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::Success);
    // Read before the calls below reuse the same trajectory. This run has no maximum position set,
    // so the value is the free turning point from which the limits are derived.
    double const reached = trajectory.get_position_extrema()[0].max;
    // Makes sure that there is a real overshoot; otherwise the limits below would not cut into the
    // motion.
    ASSERT_GT(reached, 0.1);
    // The limit is placed slightly below the turning point. Near 0.85 neighbouring doubles are
    // about 1.1e-16 apart, so these are some 9 and 900 steps, still counted as rounding.
    for (double const beyond : {1e-15, 1e-13}) {
        input.max_position = Joints{reached - beyond};
        EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::Success) << beyond;
    }
    // The tolerance must lie between 1e-13 and 1e-9; the test leaves open where.
    for (double const beyond : {1e-9, 1e-6}) {
        input.max_position = Joints{reached - beyond};
        EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::PositionLimitViolated) << beyond;
    }
    // The maximum left from the loop has to go, so that from here on the minimum alone decides.
    // The motion is then mirrored to test the other side.
    input.max_position.reset();
    input.min_position = Joints{-1.0};
    input.current_velocity = {-0.9};
    ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::Success);
    // The minimum of -1 was wide enough for this run to succeed, so the lowest point is again the
    // free turning point.
    double const lowest = trajectory.get_position_extrema()[0].min;
    // Raising the minimum above the lowest point is the mirror image of lowering the maximum:
    // 1e-14 passes as rounding, 1e-9 is a violation.
    input.min_position = Joints{lowest + 1e-14};
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::Success);
    input.min_position = Joints{lowest + 1e-9};
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), tervak::PositionLimitViolated);
}

}  // namespace
}  // namespace velkor
