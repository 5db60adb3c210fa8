/*
 * Checks how one answer is picked from the fixed set of six-joint candidates that an inverse
 * kinematics returns. Joint values are first shifted by full turns into the limits and toward a
 * reference, then ranked by squared distance from that reference. Without a filter the result
 * lists the valid candidates beside the chosen one; with a filter, candidates are offered nearest
 * first until one is accepted, and the list stays empty. Several tests overwrite rows of an
 * otherwise invalid set, so the expected answer can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <velkor/error.hpp>
#include <velkor/kinematics/ik.hpp>

#include "support/not_a_number.hpp"

#include "test_chains.hpp"

using velkor::CollisionDetail;
using velkor::kinematics::Candidates;
using velkor::kinematics::IK;
using velkor::kinematics::IKResult;
using namespace velkor::test;

namespace {

using velkor::testing::not_a_number;
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<double> const six_zeros(6, 0.0);
std::vector<double> const wide_lower(6, -2 * M_PI);
std::vector<double> const wide_upper(6, 2 * M_PI);

// Candidates that all lie far outside any limit, to be overwritten row by row.
Candidates unreachable() {
    Candidates c;
    // NaN stays NaN under a shift by full turns and fails a range check, so a row that a test
    // leaves untouched can be neither chosen nor listed.
    for (auto& row : c) row.fill(not_a_number);
    return c;
}

// Obstacles are only named by address in a CollisionDetail; these stand for two.
char const obstacle_storage[2] = {};
// Points at a plain byte, not at an obstacle, so it may be compared with other pointers but must
// not be dereferenced.
velkor::Obstacle const* const link_obstacle = reinterpret_cast<velkor::Obstacle const*>(&obstacle_storage[0]);
velkor::Obstacle const* const scene_obstacle = reinterpret_cast<velkor::Obstacle const*>(&obstacle_storage[1]);

}  // namespace

TEST(IKHarmonize, TurnsIntoTheLimitsThenNearestTheReference) {
    struct Case {
        double q, reference, lower, upper, expected;
    };
    // A row describes one joint. For q = 5.0, reference -3.0 and limits ±4.0, one turn down gives
    // 5.0 - 2π = -1.283, which is inside and 1.717 from the reference, less than half a turn, so
    // no further turn helps. For q = 2.0 the same turn would give -4.283, below -4.0, so the value
    // stays although it lies 5.0 from the reference.
    for (auto const& c : std::vector<Case>{
             {3 * M_PI / 2, 0.0, -2 * M_PI, 2 * M_PI, -M_PI / 2},  // inside, moved toward the reference
             {3.5, 0.0, -M_PI, M_PI, 3.5 - 2 * M_PI},               // above the limit
             {-3.5, 0.0, -M_PI, M_PI, -3.5 + 2 * M_PI},             // below the limit
             {10.0, 0.0, 0.0, 1.0, 10.0 - 2 * M_PI},                // no number of turns fits: not valid
             {6.44 - 4 * M_PI, 6.44, -7.0, 7.0, 6.44},               // two turns toward a wide joint's reference
             {-7.0 + 8 * M_PI, 0.0, -7.0, 7.0, -7.0 + 2 * M_PI},       // three turns into the limits, one toward it
             {-2.0, 3.0, -2 * M_PI, 2 * M_PI, -2.0 + 2 * M_PI},     // toward a distant reference
             {5.0, -3.0, -4.0, 4.0, 5.0 - 2 * M_PI},                // into the limits, then near enough
             {2.0, -3.0, -4.0, 4.0, 2.0},                           // a turn toward the reference would leave them
             {M_PI, 0.0, -M_PI, M_PI, M_PI},                        // exactly on the limit and π away
             {0.5, 0.0, -inf, inf, 0.5},
         }) {
        std::vector<double> q{c.q};
        IK::harmonize_toward_reference(q, {c.reference}, {c.lower}, {c.upper});
        EXPECT_DOUBLE_EQ(q[0], c.expected) << "q " << c.q << " reference " << c.reference;
    }
}

TEST(IKHarmonize, AppliesToEveryEntry) {
    std::vector<double> q{4.0, -4.0, 0.5, not_a_number};
    IK::harmonize_toward_reference(q, {0, 0, 0, 0}, {-M_PI, -M_PI, -M_PI, -M_PI}, {M_PI, M_PI, M_PI, M_PI});
    EXPECT_DOUBLE_EQ(q[0], 4.0 - 2 * M_PI);
    EXPECT_DOUBLE_EQ(q[1], -4.0 + 2 * M_PI);
    EXPECT_DOUBLE_EQ(q[2], 0.5);
    EXPECT_TRUE(std::isnan(q[3]));
}

TEST(IKFindBest, NearestValidCandidateWinsAndAllValidAreListed) {
    Candidates c = unreachable();
    c[1] = {0.5, 0, 0, 0, 0, 0};           // distance 0.25
    c[2] = {0.2, 0, 0, 0, 0, 7.0};         // outside [−2π, 2π] after a turn? 7 − 2π = 0.717: valid, farther
    c[3] = {0.1, 0, 0, 0, 0, 2 * M_PI};    // on the limit, then turned to 0: distance 0.01
    c[4] = {0, 0, 0, 0, 0, 20.0};          // three turns into the limits: valid, farther
    c[5] = {-0.1, 0, 0, 0, 0, 0};          // same distance as candidate 3: the earlier one stays chosen
    c[6] = {0, not_a_number, 0, 0, 0, 0};           // NaN entry
    // Rows 0, 6 and 7 hold NaN, so five rows stay valid. Distances are taken after the turns: row
    // 2 ends at 0.2 and 0.717, which gives 0.04 + 0.514 = 0.554, and row 4 at 20 - 6π = 1.150,
    // which gives 1.323, both behind the 0.01 of row 3.
    IKResult const r = IK::find_best(c, six_zeros, wide_lower, wide_upper);
    ASSERT_TRUE(r.solution);
    EXPECT_TRUE(r.solution->is_valid);
    EXPECT_EQ(r.solution->joint_position, (std::vector<double>{0.1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.solution->collision.robot_obstacle, nullptr);
    // The list keeps the order of the rows, not of the distances: row 1 comes first although row 3
    // was chosen.
    ASSERT_EQ(r.candidates.size(), 5u);
    EXPECT_DOUBLE_EQ(r.candidates[0].joint_position[0], 0.5);
    EXPECT_DOUBLE_EQ(r.candidates[1].joint_position[5], 7.0 - 2 * M_PI);
    EXPECT_DOUBLE_EQ(r.candidates[2].joint_position[5], 0.0);
    EXPECT_DOUBLE_EQ(r.candidates[3].joint_position[5], 20.0 - 6 * M_PI);
    EXPECT_DOUBLE_EQ(r.candidates[4].joint_position[0], -0.1);
    for (auto const& s : r.candidates) EXPECT_TRUE(s.is_valid);
    EXPECT_FALSE(r.restarted);
}

TEST(IKFindBest, NoValidCandidateGivesAnEmptyAnswer) {
    Candidates c = unreachable();
    // 3.0 lies above the upper limit of 1.0, and one turn down, -3.283, lies below the lower limit
    // of 0.0, so no turn makes this row valid.
    c[0] = {3.0, 0, 0, 0, 0, 0};
    std::vector<double> const tight_upper(6, 1.0);
    std::vector<double> const tight_lower(6, 0.0);
    IKResult const r = IK::find_best(c, six_zeros, tight_lower, tight_upper);
    EXPECT_FALSE(r.solution);
    EXPECT_TRUE(r.candidates.empty());

    int calls = 0;
    // The filter would accept anything it is given, so an empty answer with a count of 0 shows
    // that the limits are checked before the filter is asked.
    IKResult const filtered = IK::find_best(c, six_zeros, tight_lower, tight_upper,
                                            [&](std::vector<double> const&, CollisionDetail&) { return ++calls, true; });
    EXPECT_FALSE(filtered.solution);
    EXPECT_EQ(calls, 0);
    // An empty filter is never called when nothing is valid.
    EXPECT_NO_THROW(IK::find_best(c, six_zeros, tight_lower, tight_upper, nullptr));
}

TEST(IKFindBest, FilterIsOfferedCandidatesNearestFirst) {
    Candidates c = unreachable();
    c[0] = {0.3, 0, 0, 0, 0, 0};
    c[1] = {0.1, 0, 0, 0, 0, 0};
    c[2] = {0.2, 0, 0, 0, 0, 0};
    c[7] = {-0.4, 0, 0, 0, 0, 0};

    struct Case {
        char const* what;
        std::function<bool(double)> accept;
        std::vector<double> offered;
        double answer;
        bool valid;
    };
    for (auto const& k : std::vector<Case>{
             {"first accepted", [](double) { return true; }, {0.1}, 0.1, true},
             {"third accepted", [](double q) { return q > 0.25; }, {0.1, 0.2, 0.3}, 0.3, true},
             {"all rejected", [](double) { return false; }, {0.1, 0.2, 0.3, -0.4}, 0.1, false},
         }) {
        std::vector<double> offered;
        IKResult const r = IK::find_best(c, six_zeros, wide_lower, wide_upper,
                                         [&](std::vector<double> const& q, CollisionDetail& detail) {
                                             offered.push_back(q[0]);
                                             if (k.accept(q[0])) return true;
                                             detail.robot_obstacle = link_obstacle;
                                             // Only the nearest candidate, 0.1, reports the scene
                                             // obstacle. If a later rejection replaced the stored
                                             // pair, other_obstacle would come back null and the
                                             // last check would fail. The comparison with 0.1 can
                                             // be exact because that value needs no turn.
                                             detail.other_obstacle = q[0] == 0.1 ? scene_obstacle : nullptr;
                                             return false;
                                         });
        EXPECT_EQ(offered, k.offered) << k.what;
        ASSERT_TRUE(r.solution) << k.what;
        EXPECT_DOUBLE_EQ(r.solution->joint_position[0], k.answer) << k.what;
        // When the filter rejects everything, the nearest candidate is still returned but marked
        // invalid, so a caller has to read is_valid and not just test for a solution.
        EXPECT_EQ(r.solution->is_valid, k.valid) << k.what;
        EXPECT_TRUE(r.candidates.empty()) << k.what;
        // The kept fallback carries the pair reported for it; an accepted answer none.
        EXPECT_EQ(r.solution->collision.robot_obstacle, k.valid ? nullptr : link_obstacle) << k.what;
        EXPECT_EQ(r.solution->collision.other_obstacle, k.valid ? nullptr : scene_obstacle) << k.what;
    }
}

TEST(IKFindBest, EmptyFilterThrowsAtTheFirstValidCandidate) {
    Candidates c = unreachable();
    c[0] = {0.3, 0, 0, 0, 0, 0};
    // Passing nullptr makes an empty std::function, which throws when called; it does not mean
    // that no filter is wanted. Row 0 is valid here, so the call is reached.
    EXPECT_THROW(IK::find_best(c, six_zeros, wide_lower, wide_upper, nullptr), std::bad_function_call);
}

TEST(IKFindBest, PicksTheJointsThatMadeThePose) {
    std::mt19937 rng(5);
    auto const ik = irb1200_record();
    std::vector<double> const lower{-2.967, -1.745, -3.491, -4.712, -2.269, -6.283};
    std::vector<double> const upper{2.967, 2.269, 1.222, 4.712, 2.269, 6.283};
    int solved = 0;
    for (int n = 0; n < 300; ++n) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> q(6);
        for (std::size_t j = 0; j < 6; ++j) q[j] = lower[j] + u(rng) * (upper[j] - lower[j]);
        // Near sin(q[4]) = 0 the fourth and sixth axes line up, and the pose fixes only a
        // combination of those two joints. Their exact values could not be recovered, so such
        // samples are skipped.
        if (std::abs(std::sin(q[4])) < 1e-3) continue;
        Joints const joints{q[0], q[1], q[2], q[3], q[4], q[5]};
        // The generating joints serve as the reference, so they lie at distance 0 and must win
        // over other branches and over copies a full turn away, which the wide ranges of q[3] and
        // q[5] allow.
        IKResult const r = IK::find_best(ik.inverse(irb1200_forward(joints)), q, lower, upper);
        ASSERT_TRUE(r.solution);
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(r.solution->joint_position[j], q[j], 1e-9);
        for (auto const& s : r.candidates) {
            Joints const cj{s.joint_position[0], s.joint_position[1], s.joint_position[2],
                            s.joint_position[3], s.joint_position[4], s.joint_position[5]};
            EXPECT_LT(irb1200_forward(cj).translational_distance(irb1200_forward(joints)), 1e-9);
            EXPECT_LT(irb1200_forward(cj).angular_distance(irb1200_forward(joints)), 1e-9);
        }
        ++solved;
    }
    // Guards against a loop that passes because it skipped nearly everything.
    EXPECT_GT(solved, 250);
}

TEST(IKFindBest, ShortVectorsAreRejectedClearly) {
    Candidates c = unreachable();
    std::vector<double> const three(3, 0.0);
    try {
        IK::find_best(c, three, wide_lower, wide_upper);
        ADD_FAILURE() << "expected a VelkorError";
    } catch (velkor::VelkorError const& e) {
        EXPECT_EQ(e.category, "robot");
        EXPECT_EQ(e.message, "The reference configuration and the joint limits of the inverse kinematics need six "
                             "values each, but one holds 3.");
    }
    // The rows are all NaN, so the empty filter is never reached and the error can only come from
    // the size check.
    EXPECT_THROW(IK::find_best(c, six_zeros, three, wide_upper, nullptr), velkor::VelkorError);
    std::vector<double> q(6, 0.0);
    EXPECT_THROW(IK::harmonize_toward_reference(q, six_zeros, three, wide_upper), velkor::VelkorError);
}
