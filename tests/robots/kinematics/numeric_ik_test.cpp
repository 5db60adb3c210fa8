/*
 * Runs the iterative inverse kinematics on simulated arms, from the first minimisation to the
 * returned result. A solve starts at the reference clamped to the limits, restarts from random
 * points, if allowed, when a run fails or a filter rejects its answer, and on a redundant arm
 * pulls the answer closer to the reference. Targets mostly come from the forward kinematics of
 * known joints, and answers are judged by the pose they reach, since other joints can reach the
 * same one. Start points and restart draws are observed through a recording arm and the global
 * std::rand sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <velkor/error.hpp>
#include <velkor/kinematics/ik.hpp>
#include <velkor/kinematics/numeric_ik.hpp>

#include "support/test_arm.hpp"

using velkor::CollisionDetail;
using velkor::Frame;
using velkor::kinematics::IK;
using velkor::kinematics::IKResult;
using velkor::kinematics::NumericIK;
using velkor::testing::JointSpec;
using velkor::testing::TestArm;

namespace {

// A redundant arm with alternating turning and bending joints.
std::vector<JointSpec> seven_axis() {
    // Seven joints face the six values of a pose, so one degree of freedom is left over and a
    // target usually has a continuous family of answers. The refinement test depends on that.
    return {{{0, 0, 0.34}, 2}, {{0, 0, 0.0}, 1}, {{0, 0, 0.2}, 2}, {{0, 0, 0.2}, 1},
            {{0, 0, 0.2}, 2},  {{0, 0, 0.19}, 1}, {{0, 0, 0.08}, 2}};
}

// Records every configuration the solver evaluates.
class SpyArm : public TestArm {
public:
    using TestArm::TestArm;
    std::vector<std::vector<double>> evaluated;
    void forward_position(std::vector<double> const& q) override {
        // Records first and then passes on to the base, so the solver sees the same results as
        // with a plain arm. A test that uses the arm before solving has to clear the list.
        evaluated.push_back(q);
        TestArm::forward_position(q);
    }
};

std::shared_ptr<TestArm> make_arm(std::vector<JointSpec> joints) {
    auto arm = std::make_shared<TestArm>(std::move(joints));
    arm->flange_to_tcp = Frame::from_translation(0.0, 0.02, 0.1);
    return arm;
}

std::vector<double> random_within(TestArm const& arm, std::mt19937& rng, double margin = 0.0) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> q(arm.degrees_of_freedom);
    for (std::size_t j = 0; j < q.size(); ++j) {
        // Needs finite limits and a range wider than twice the margin; an infinite limit would
        // turn the interpolation below into NaN. Limits of ±3.0 with a margin of 0.2 give values
        // from -2.8 to 2.8.
        double const lo = arm.min_position[j] + margin;
        double const hi = arm.max_position[j] - margin;
        q[j] = lo + u(rng) * (hi - lo);
    }
    return q;
}

double squared_distance(std::vector<double> const& a, std::vector<double> const& b) {
    double d = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j) d += (a[j] - b[j]) * (a[j] - b[j]);
    return d;
}

// Within the minimiser's tolerance: squared position and rotation errors
// summing to less than 1e-6.
::testing::AssertionResult reaches(TestArm& arm, std::vector<double> const& q, Frame const& target) {
    Frame const tcp = arm.calculate_tcp(q);
    double const dp = tcp.translational_distance(target);
    double const dr = tcp.angular_distance(target);
    // Metres and radians are added as plain numbers. Errors of 0.0006 m and 0.0007 rad give 8.5e-7
    // and pass, while 0.0008 in both gives 1.28e-6 and fails.
    if (dp * dp + dr * dr < 1e-6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "TCP misses the target by " << dp << " m and " << dr << " rad";
}

}  // namespace

TEST(NumericIK, SolvesRandomPosesOfASevenAxisArm) {
    std::mt19937 rng(17);
    NumericIK const ik;
    auto arm = make_arm(seven_axis());
    int solved = 0;
    for (int n = 0; n < 40; ++n) {
        // Taking the target from joints at least 0.2 inside the limits guarantees that a solution
        // exists; the reference below may lie anywhere in the range, so a run can start far away.
        std::vector<double> const q = random_within(*arm, rng, 0.2);
        Frame const target = arm->calculate_tcp(q);
        std::vector<double> const reference = random_within(*arm, rng);
        IKResult const r = ik.solve(arm.get(), target, reference, true, arm->min_position, arm->max_position);
        ASSERT_TRUE(r.solution) << "pose " << n;
        EXPECT_TRUE(r.solution->is_valid);
        EXPECT_TRUE(r.candidates.empty());
        EXPECT_TRUE(reaches(*arm, r.solution->joint_position, target)) << "pose " << n;
        for (std::size_t j = 0; j < q.size(); ++j) {
            EXPECT_GE(r.solution->joint_position[j], arm->min_position[j]);
            EXPECT_LE(r.solution->joint_position[j], arm->max_position[j]);
        }
        ++solved;
    }
    EXPECT_EQ(solved, 40);
}

// A joint with open limits (a URDF may give infinite ones): restarts drew
// their starts from the whole range, which made every restart start at NaN,
// so only the run from the reference counted. About half of these poses,
// reached from a reference far from their answer, were missed.
TEST(NumericIK, RestartsWorkWithOpenJointLimits) {
    std::mt19937 rng(41);
    NumericIK const ik;
    auto arm = make_arm(seven_axis());
    for (std::size_t j : {0u, 2u, 6u}) {
        arm->min_position[j] = -std::numeric_limits<double>::infinity();
        arm->max_position[j] = std::numeric_limits<double>::infinity();
    }
    std::uniform_real_distribution<double> turn(-3.0, 3.0);
    for (int n = 0; n < 30; ++n) {
        std::vector<double> q(7), reference(7);
        for (std::size_t j = 0; j < 7; ++j) {
            // Infinite limits cannot be interpolated, so an open joint is sampled between -3 and 3
            // instead. The draw from [-3, 3) is mapped to [0, 1): a draw of 0 gives the middle of
            // the range.
            bool const open = !std::isfinite(arm->min_position[j]);
            double const lo = open ? -3.0 : arm->min_position[j] + 0.2;
            double const hi = open ? 3.0 : arm->max_position[j] - 0.2;
            q[j] = lo + (hi - lo) * (turn(rng) + 3.0) / 6.0;
            reference[j] = lo + (hi - lo) * (turn(rng) + 3.0) / 6.0;
        }
        Frame const target = arm->calculate_tcp(q);
        IKResult const r = ik.solve(arm.get(), target, reference, true, arm->min_position, arm->max_position);
        ASSERT_TRUE(r.solution) << "pose " << n;
        EXPECT_TRUE(reaches(*arm, r.solution->joint_position, target)) << "pose " << n;
    }
}

TEST(NumericIK, RefinementMovesARedundantAnswerTowardTheReference) {
    std::mt19937 rng(23);
    NumericIK const ik;
    int improved = 0;
    for (int n = 0; n < 20; ++n) {
        auto arm = make_arm(seven_axis());
        std::vector<double> const q = random_within(*arm, rng, 0.2);
        Frame const target = arm->calculate_tcp(q);
        std::vector<double> const reference = random_within(*arm, rng, 0.2);

        // The first run alone, as the solver makes it.
        Eigen::VectorXd x = Eigen::Map<Eigen::VectorXd const>(reference.data(), 7);
        Eigen::VectorXd const lower = Eigen::Map<Eigen::VectorXd const>(arm->min_position.data(), 7);
        Eigen::VectorXd const upper = Eigen::Map<Eigen::VectorXd const>(arm->max_position.data(), 7);
        // A pose where this run fails is skipped: solve without restarts would start the same way
        // and have no answer to compare.
        if (!ik.solve_ik_as_lma(arm.get(), target, x, lower, upper)) continue;
        std::vector<double> first(x.data(), x.data() + 7);
        // The six-axis test shows that solve applies this step too, so the two distances differ
        // only by the refinement.
        IK::harmonize_toward_reference(first, reference, arm->min_position, arm->max_position);

        IKResult const r = ik.solve(arm.get(), target, reference, false, arm->min_position, arm->max_position);
        ASSERT_TRUE(r.solution);
        EXPECT_TRUE(reaches(*arm, r.solution->joint_position, target));
        double const refined = squared_distance(r.solution->joint_position, reference);
        double const unrefined = squared_distance(first, reference);
        // The refined answer may not be farther away than the unrefined one; 1e-12 only absorbs
        // rounding. A gain has to exceed 1e-6 before it counts, so rounding cannot pass for an
        // improvement.
        EXPECT_LE(refined, unrefined + 1e-12);
        if (refined < unrefined - 1e-6) ++improved;
    }
    // Skipped poses and poses without a gain both count against this, so a refinement that did
    // nothing would fail here even though the check in the loop would pass.
    EXPECT_GT(improved, 5);
}

TEST(NumericIK, SixAxisArmIsNotRefined) {
    auto arm = make_arm(TestArm::six_axis());
    NumericIK const ik;
    std::vector<double> const q{0.4, -0.6, 1.0, 0.3, 0.8, -0.5};
    Frame const target = arm->calculate_tcp(q);
    std::vector<double> const reference{0.1, 0.1, 0.1, 0.1, 0.1, 0.1};

    Eigen::VectorXd x = Eigen::Map<Eigen::VectorXd const>(reference.data(), 6);
    ASSERT_TRUE(ik.solve_ik_as_lma(arm.get(), target, x, Eigen::VectorXd::Constant(6, -3.0),
                                   Eigen::VectorXd::Constant(6, 3.0)));
    std::vector<double> first(x.data(), x.data() + 6);
    IK::harmonize_toward_reference(first, reference, arm->min_position, arm->max_position);

    IKResult const r = ik.solve(arm.get(), target, reference, true, arm->min_position, arm->max_position);
    ASSERT_TRUE(r.solution);
    // Six joints generally leave no freedom to move while holding the pose, so the result has to
    // equal the harmonised first run exactly, not just nearly.
    EXPECT_EQ(r.solution->joint_position, first);
    EXPECT_FALSE(r.restarted);
}

TEST(NumericIK, ReferenceOutsideTheLimitsStartsFromItsClampedValue) {
    auto arm = std::make_shared<SpyArm>(seven_axis());
    NumericIK const ik;
    Frame const target = arm->calculate_tcp({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7});
    // The target was computed with the same arm; without this the first recorded point could be
    // the target's joints and not the start of the run.
    arm->evaluated.clear();
    std::vector<double> const reference{5.0, -4.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    ik.solve(arm.get(), target, reference, false, arm->min_position, arm->max_position);
    ASSERT_FALSE(arm->evaluated.empty());
    EXPECT_EQ(arm->evaluated.front(), (std::vector<double>{3.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(NumericIK, RestartPointsWidenFromAQuarterToTheWholeRange) {
    auto arm = std::make_shared<SpyArm>(seven_axis());
    arm->min_position = {-3.0, -2.0, -1.0, -3.0, -2.0, -1.0, -0.5};
    arm->max_position = {3.0, 1.0, 2.0, 0.5, 2.0, 1.0, 0.5};
    NumericIK ik;
    ik.max_attempts = 6;
    ik.lma.max_iterations = 0;  // one evaluation per run: the evaluated points are the start points
    std::vector<double> const reference{1.0, -1.0, 0.5, 0.0, 1.5, -0.5, 0.0};
    // The joint offsets add up to 1.21 m, so a target 5 m away cannot be reached and every attempt
    // fails.
    Frame const unreachable = Frame::from_translation(5.0, 0.0, 0.0);

    std::srand(77);
    IKResult const r = ik.solve(arm.get(), unreachable, reference, true, arm->min_position, arm->max_position);
    EXPECT_FALSE(r.solution);
    EXPECT_TRUE(r.restarted);
    ASSERT_EQ(arm->evaluated.size(), 6u);
    EXPECT_EQ(arm->evaluated[0], reference);
    for (std::size_t k = 1; k < 6; ++k) {
        // The first restart goes a quarter of the way to each limit and the fourth the whole way;
        // the fifth is held at 1. For joint 0 with reference 1.0 and limits ±3.0, restart 1 draws
        // from 1 - 0.25 · 4 = 0 to 1 + 0.25 · 2 = 1.5.
        double const blend = std::min(1.0, 0.25 * static_cast<double>(k));
        for (std::size_t j = 0; j < 7; ++j) {
            double const lo = reference[j] - blend * (reference[j] - arm->min_position[j]);
            double const hi = reference[j] + blend * (arm->max_position[j] - reference[j]);
            EXPECT_GE(arm->evaluated[k][j], lo - 1e-12) << "restart " << k << " joint " << j;
            EXPECT_LE(arm->evaluated[k][j], hi + 1e-12) << "restart " << k << " joint " << j;
        }
    }
    // Six restart points were drawn, the last after the sixth run: 42 draws.
    std::srand(77);
    // Replays the draws of one solve, 6 points of 7 joints each, to learn the number that must
    // come next. An extra or missing draw would shift the sequence and change later results under
    // the same seed.
    for (int k = 0; k < 42; ++k) std::rand();
    int const expected_next = std::rand();
    std::srand(77);
    ik.solve(arm.get(), unreachable, reference, true, arm->min_position, arm->max_position);
    EXPECT_EQ(std::rand(), expected_next);
}

TEST(NumericIK, WithoutRestartsRunsOnce) {
    auto arm = make_arm(seven_axis());
    NumericIK const ik;
    std::vector<double> const reference(7, 0.0);
    IKResult const r = ik.solve(arm.get(), Frame::from_translation(5.0, 0.0, 0.0), reference, false,
                                arm->min_position, arm->max_position);
    EXPECT_FALSE(r.solution);
    EXPECT_FALSE(r.restarted);
    EXPECT_LE(arm->forward_calls, 101);
}

TEST(NumericIK, NoAttemptsEvaluatesNothing) {
    auto arm = make_arm(seven_axis());
    NumericIK ik;
    ik.max_attempts = 0;
    arm->forward_calls = 0;
    IKResult const r = ik.solve(arm.get(), Frame(), std::vector<double>(7, 0.0), true, arm->min_position,
                                arm->max_position);
    EXPECT_FALSE(r.solution);
    // Restarts are allowed here, yet the flag stays false because no run was made at all.
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(arm->forward_calls, 0);
}

TEST(NumericIK, FilterRejectionsKeepTheFirstUntilOneIsAccepted) {
    auto arm = make_arm(TestArm::six_axis());
    NumericIK const ik;
    Frame const target = arm->calculate_tcp({0.4, -0.6, 1.0, 0.3, 0.8, -0.5});
    std::vector<double> const reference(6, 0.0);
    char const storage[2] = {};
    auto const* first_pair = reinterpret_cast<velkor::Obstacle const*>(&storage[0]);
    auto const* later_pair = reinterpret_cast<velkor::Obstacle const*>(&storage[1]);

    struct Case {
        int accept_at;  // the call that accepts; 0 for none
        bool valid;
    };
    for (auto const& c : std::vector<Case>{{0, false}, {3, true}}) {
        int calls = 0;
        std::vector<double> first_offered;
        IKResult const r = ik.solve(arm.get(), target, reference, true, arm->min_position, arm->max_position,
                                    [&](std::vector<double> const& q, CollisionDetail& detail) {
                                        ++calls;
                                        if (calls == 1) first_offered = q;
                                        if (calls == c.accept_at) return true;
                                        // The first rejection names a different pair than the
                                        // later ones, so the kept fallback reveals whether its
                                        // pair was overwritten.
                                        detail.robot_obstacle = calls == 1 ? first_pair : later_pair;
                                        return false;
                                    });
        ASSERT_TRUE(r.solution);
        EXPECT_EQ(r.solution->is_valid, c.valid);
        // A rejection sends the solver to another start even though the pose was solved, so both
        // cases report a restart.
        EXPECT_TRUE(r.restarted);
        EXPECT_TRUE(reaches(*arm, r.solution->joint_position, target));
        if (c.valid) {
            EXPECT_EQ(calls, c.accept_at);
            EXPECT_EQ(r.solution->collision.robot_obstacle, nullptr);
        } else {
            EXPECT_EQ(r.solution->joint_position, first_offered);
            EXPECT_EQ(r.solution->collision.robot_obstacle, first_pair);
            // Only a lower bound, because a run that does not converge has nothing to offer the
            // filter.
            EXPECT_GE(calls, 2);
        }
    }
}

TEST(NumericIK, ShortVectorsAreRejectedClearly) {
    auto arm = make_arm(seven_axis());
    NumericIK const ik;
    std::vector<double> const short_reference(3, 0.0);
    try {
        ik.solve(arm.get(), Frame(), short_reference, true, arm->min_position, arm->max_position);
        FAIL() << "expected a VelkorError";
    } catch (velkor::VelkorError const& e) {
        EXPECT_EQ(e.category, "robot");
        EXPECT_EQ(e.message,
                  "The reference configuration of the inverse kinematics holds 3 values, but the robot has 7 "
                  "degrees of freedom.");
    }
    EXPECT_THROW(ik.solve(arm.get(), Frame(), std::vector<double>(7, 0.0), true, {0.0}, arm->max_position),
                 velkor::VelkorError);
    // As with find_best, nullptr is an empty function that throws when called, not a request to
    // solve without a filter.
    EXPECT_THROW(ik.solve(arm.get(), Frame(), std::vector<double>(7, 0.0), true, arm->min_position, arm->max_position,
                          nullptr),
                 std::bad_function_call);
}
