#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

#include "test_chains.hpp"

using velkor::Frame;
using velkor::kinematics::AnalyticIK;
using velkor::kinematics::Candidates;
using velkor::kinematics::URAnalyticIK;
using namespace velkor::test;

namespace {

constexpr double pose_tolerance = 1e-9;

::testing::AssertionResult same_pose(Frame const& a, Frame const& b, double tolerance = pose_tolerance) {
    double const dp = a.translational_distance(b);
    double const dr = a.angular_distance(b);
    if (dp < tolerance && dr < tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "poses differ by " << dp << " m and " << dr << " rad";
}

// Every finite candidate reaches the pose (within `pose_within`), and one has
// the joints that made it (within `joints_within`).
template <class Forward>
void expect_candidates_reproduce(Candidates const& candidates, Frame const& pose, Joints const& q, Forward forward,
                                 double pose_within = pose_tolerance, double joints_within = 1e-7) {
    bool found = false;
    int finite = 0;
    for (auto const& c : candidates) {
        if (!all_finite(c)) continue;
        ++finite;
        EXPECT_TRUE(same_pose(forward(c), pose, pose_within));
        found = found || same_joints_modulo_turns(c, q, joints_within);
    }
    EXPECT_GE(finite, 1);
    EXPECT_TRUE(found) << "no candidate equals the joints that made the pose";
}

// OPW records with every length and sign convention exercised.
std::vector<AnalyticIK> opw_records() {
    AnalyticIK plain = irb1200_record();
    AnalyticIK shoulder_offset{0.15, -0.0, 0.0, 0.4865, 0.475, 0.6, 0.065, {}, {1, 1, 1, 1, 1, 1}};
    AnalyticIK lateral{0.1, 0.035, 0.09, 0.5, 0.7, 0.65, 0.1, {0.1, -0.2, 0.3, 0.0, 0.5, -1.0}, {1, 1, 1, 1, 1, 1}};
    AnalyticIK signs{0.025, -0.02, -0.05, 0.35, 0.4, 0.38, 0.07, {0.0, 0.0, -M_PI / 2, M_PI, 0.0, 0.0},
                     {-1, 1, -1, 1, -1, -1}};
    return {plain, shoulder_offset, lateral, signs};
}

}  // namespace

TEST(AnalyticIK, CandidatesReproduceRandomPosesOfOpwArms) {
    std::mt19937 rng(42);
    for (auto const& record : opw_records()) {
        for (int n = 0; n < 300; ++n) {
            Joints const q = random_joints(rng);
            if (std::abs(std::sin(q[4] * record.sign_corrections[4] - record.offsets[4])) < 1e-3) continue;
            Frame const pose = opw_forward(record, q);
            expect_candidates_reproduce(record.inverse(pose), pose, q,
                                        [&](Joints const& c) { return opw_forward(record, c); });
        }
    }
}

TEST(AnalyticIK, CandidatesReproduceTheIrb1200Chain) {
    std::mt19937 rng(7);
    AnalyticIK const ik = irb1200_record();
    for (int n = 0; n < 500; ++n) {
        Joints const q = random_joints(rng);
        if (std::abs(std::sin(q[4])) < 1e-3) continue;
        Frame const pose = irb1200_forward(q);
        expect_candidates_reproduce(ik.inverse(pose), pose, q, irb1200_forward);
    }
}

TEST(AnalyticIK, FlippedWristSharesTheArmJoints) {
    AnalyticIK const ik = opw_records()[1];  // no offsets, positive signs
    Candidates const c = ik.inverse(opw_forward(ik, {0.3, 0.2, -0.4, 0.5, 0.6, -0.7}));
    int finite = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!all_finite(c[k])) continue;
        ++finite;
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(c[k][j], c[k + 4][j]);
        EXPECT_DOUBLE_EQ(c[k + 4][3], c[k][3] + M_PI);
        EXPECT_DOUBLE_EQ(c[k + 4][4], -c[k][4]);
        EXPECT_DOUBLE_EQ(c[k + 4][5], c[k][5] - M_PI);
    }
    EXPECT_GE(finite, 2);
}

// The wrist cosine is exact only to rounding, so at the singularity the wrist
// angle carries about the square root of the machine epsilon.
TEST(AnalyticIK, SingularWristPutsTheWristTurnOnJointSix) {
    auto const close_pose = [](Frame const& a, Frame const& b) {
        return a.translational_distance(b) < 1e-7 && a.angular_distance(b) < 1e-7;
    };
    std::mt19937 rng(3);
    AnalyticIK const ik = opw_records()[1];
    for (int n = 0; n < 200; ++n) {
        Joints q = random_joints(rng);
        q[4] = 0.0;  // axes 4 and 6 aligned
        Frame const pose = opw_forward(ik, q);
        Candidates const c = ik.inverse(pose);
        bool matched = false;
        for (std::size_t k = 0; k < 4; ++k) {
            if (!all_finite(c[k])) continue;
            EXPECT_TRUE(close_pose(opw_forward(ik, c[k]), pose));
            EXPECT_TRUE(close_pose(opw_forward(ik, c[k + 4]), pose));
            if (same_joints_modulo_turns({c[k][0], c[k][1], c[k][2], 0, 0, 0}, {q[0], q[1], q[2], 0, 0, 0}, 1e-7)) {
                matched = true;
                EXPECT_EQ(c[k][3], 0.0);
                EXPECT_LT(std::abs(c[k][4]), 1e-6);
                EXPECT_NEAR(angle_difference(c[k][5], q[3] + q[5]), 0.0, 1e-7);
                EXPECT_DOUBLE_EQ(c[k + 4][3], M_PI);
            }
        }
        EXPECT_TRUE(matched);
    }
}

// With the wrist at or near half a turn the axes of joints 4 and 6 are
// opposed and only the difference of their angles is defined; the general
// formulas once read both from rounding noise. Near either singularity every
// candidate reproduces the pose, and one has the arm joints that made it.
TEST(AnalyticIK, WristNearTheSingularitiesReproducesThePose) {
    auto const within = [](Frame const& a, Frame const& b) {
        return a.translational_distance(b) < 1e-6 && a.angular_distance(b) < 1e-6;
    };
    std::vector<double> const wrist{M_PI,        M_PI - 1e-14, M_PI - 1e-12, M_PI - 1e-10, M_PI - 1e-8,
                                    M_PI - 1e-7, M_PI - 6e-7,  M_PI - 1e-6,  1e-12,        6e-7};
    std::mt19937 rng(5);
    for (auto const& record : opw_records()) {
        for (int n = 0; n < 50; ++n) {
            Joints q = random_joints(rng);
            for (double const theta5 : wrist) {
                SCOPED_TRACE(::testing::Message() << "wrist " << std::setprecision(17) << theta5);
                q[4] = (theta5 + record.offsets[4]) * record.sign_corrections[4];
                Frame const pose = opw_forward(record, q);
                Candidates const c = record.inverse(pose);
                bool matched = false;
                for (auto const& candidate : c) {
                    if (!all_finite(candidate)) continue;
                    EXPECT_TRUE(within(opw_forward(record, candidate), pose));
                    matched = matched || same_joints_modulo_turns({candidate[0], candidate[1], candidate[2], 0, 0, 0},
                                                                  {q[0], q[1], q[2], 0, 0, 0}, 1e-7);
                }
                EXPECT_TRUE(matched);
            }
        }
    }
}

// With the elbow stretched (or folded) the pose lies on the edge of the
// reach, and rounding puts the cosines of the arm's triangle a few 1e-16
// beyond ±1: the arm's own pose once had no candidate at all. There the pose
// pins the arm joints down only to second order: they come to a few micro-
// radians, the pose to a few 1e-8 m.
TEST(AnalyticIK, StretchedElbowReproducesTheJoints) {
    std::mt19937 rng(23);
    for (auto const& record : opw_records()) {
        double const lambda = std::atan2(record.a2, record.c3);
        for (double const elbow : {-lambda, M_PI - lambda}) {
            SCOPED_TRACE(::testing::Message() << "a1 " << record.a1 << " elbow " << elbow);
            for (int n = 0; n < 100; ++n) {
                Joints q = random_joints(rng);
                if (std::abs(std::sin(q[4] * record.sign_corrections[4] - record.offsets[4])) < 1e-3) continue;
                q[2] = (elbow + record.offsets[2]) * record.sign_corrections[2];
                Frame const pose = opw_forward(record, q);
                expect_candidates_reproduce(
                    record.inverse(pose), pose, q, [&](Joints const& c) { return opw_forward(record, c); }, 1e-7, 1e-5);
            }
        }
    }
}

TEST(AnalyticIK, UnreachablePosesGiveNaNWithoutThrowing) {
    AnalyticIK const ik = irb1200_record();
    struct Case {
        char const* what;
        Frame pose;
        std::size_t nan_candidates;
    };
    AnalyticIK lateral = opw_records()[2];
    for (auto const& c : std::vector<Case>{
             {"far away", Frame::from_translation(5.0, 0.0, 0.5), 8},
             {"behind the reach", Frame::from_translation(0.0, 0.0, 3.0), 8},
         }) {
        Candidates const result = ik.inverse(c.pose);
        std::size_t nan = 0;
        for (auto const& q : result) nan += all_finite(q) ? 0 : 1;
        EXPECT_EQ(nan, c.nan_candidates) << c.what;
    }
    // Wrist centre closer to the first axis than the lateral offset: all NaN.
    Frame const near_axis = Frame::from_translation(0.01, 0.0, 0.8) * Frame::Ry(0.0, 1.0) * Frame::Ry(-M_PI / 2);
    for (auto const& q : lateral.inverse(near_axis)) EXPECT_FALSE(all_finite(q));
}

TEST(URAnalyticIK, CandidatesReproduceRandomPosesOfUrArms) {
    std::mt19937 rng(11);
    std::vector<URAnalyticIK> const records{
        ur5e_record(),
        {0.1273, 0.163941, 0.1157, 0.0922, -0.612, -0.5723},
        {0.2363, 0.2010, 0.1593, 0.1543, -0.8620, -0.7287},
    };
    for (auto const& record : records) {
        for (int n = 0; n < 300; ++n) {
            Joints const q = random_joints(rng);
            if (std::abs(std::sin(q[4])) < 1e-3 || std::abs(std::sin(q[2])) < 1e-3) continue;
            Frame const pose = ur_forward(record, q);
            expect_candidates_reproduce(record.inverse(pose), pose, q,
                                        [&](Joints const& c) { return ur_forward(record, c); });
        }
    }
}

// With the wrist at a quarter turn and joint 6 at zero or a half turn (the
// arms' home), cos θ5 and sin θ6 are both rounding noise; the sum of joints 2
// to 4 once came from those two alone and turned by up to a half turn, so the
// candidates of the joints that made the pose were lost or off by up to
// micro-radians. Every candidate reproduces the pose, and one equals the joints.
TEST(URAnalyticIK, HomeLikeWristReproducesTheJoints) {
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<URAnalyticIK> const records{ur5e_record(), {0.1807, 0.17415, 0.11985, 0.11655, -0.6127, -0.57155}};
    for (auto const& record : records) {
        for (double const wrist : {-M_PI / 2, M_PI / 2}) {
            for (double const last : {0.0, M_PI}) {
                for (double const scale : {0.0, 1e-13, 1e-12, 1e-10, 1e-8, 1e-7}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "wrist " << wrist << " joint 6 " << last << " off by " << scale);
                    for (int n = 0; n < 20; ++n) {
                        Joints q{0.0, -M_PI / 2, M_PI / 2, -M_PI / 2, wrist, last};
                        for (double& v : q) v += scale * noise(rng);
                        Frame const pose = ur_forward(record, q);
                        expect_candidates_reproduce(
                            record.inverse(pose), pose, q, [&](Joints const& c) { return ur_forward(record, c); },
                            pose_tolerance, 1e-9);
                    }
                }
            }
        }
    }
}

// Upright, with joint 4 at a quarter turn, the wrist lies straight above the
// shoulder and its line passes exactly d4 beside the base axis: rounding put
// that distance a hair inside, and the arm's own pose had no candidate at all.
// Both shoulder solutions coincide there, and the joints come to about the
// square root of the rounding.
TEST(URAnalyticIK, UprightArmWithTheWristAboveTheShoulderReproducesTheJoints) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (auto const& record : {ur5e_record(), URAnalyticIK{0.1807, 0.17415, 0.11985, 0.11655, -0.6127, -0.57155}}) {
        for (double const wrist : {-M_PI / 2, M_PI / 2}) {
            for (int n = 0; n < 100; ++n) {
                Joints const q{angle(rng), -M_PI / 2, 0.0, wrist, angle(rng), angle(rng)};
                if (std::abs(std::sin(q[4])) < 1e-3) continue;
                Frame const pose = ur_forward(record, q);
                expect_candidates_reproduce(
                    record.inverse(pose), pose, q, [&](Joints const& c) { return ur_forward(record, c); },
                    pose_tolerance, 1e-6);
            }
        }
    }
}

TEST(URAnalyticIK, CandidateOrderFollowsShoulderWristElbow) {
    URAnalyticIK const ik = ur5e_record();
    Candidates const c = ik.inverse(ur_forward(ik, {0.1, -1.2, 1.0, 0.4, 0.5, 0.6}));
    for (std::size_t k = 0; k < 8; k += 2) {
        ASSERT_TRUE(all_finite(c[k]) && all_finite(c[k + 1]));
        EXPECT_EQ(c[k][0], c[k + 1][0]);
        EXPECT_EQ(c[k][4], c[k + 1][4]);
        EXPECT_EQ(c[k][5], c[k + 1][5]);
        EXPECT_EQ(c[k][2], -c[k + 1][2]);
        EXPECT_GE(c[k][2], 0.0);
    }
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(c[k][0], c[0][0]);
    for (std::size_t k = 4; k < 8; ++k) EXPECT_EQ(c[k][0], c[4][0]);
    for (std::size_t k : {0, 1, 4, 5}) EXPECT_GE(c[k][4], 0.0);
    for (std::size_t k : {2, 3, 6, 7}) EXPECT_LE(c[k][4], 0.0);
}

TEST(URAnalyticIK, UnreachablePosesGiveNaNWithoutThrowing) {
    URAnalyticIK const ik = ur5e_record();
    // Wrist line closer to the base axis than d4: every value is NaN.
    Frame const on_axis = Frame::from_translation(0.0, 0.0, 0.5);
    for (auto const& q : ik.inverse(on_axis)) {
        for (double v : q) EXPECT_TRUE(std::isnan(v));
    }
    // Too far for the elbow: joints 2 to 4 are NaN, joints 1, 5 and 6 finite.
    Frame const far = Frame::from_translation(3.0, 0.5, 0.2);
    for (auto const& q : ik.inverse(far)) {
        EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[4]) && std::isfinite(q[5]));
        EXPECT_TRUE(std::isnan(q[1]) && std::isnan(q[2]) && std::isnan(q[3]));
    }
}

TEST(URAnalyticIK, StepFunctionsAgreeWithTheInlineSolution) {
    URAnalyticIK const ik = ur5e_record();
    Frame const pose = ur_forward(ik, {0.3, -1.0, 1.2, -0.5, 0.8, 0.2});
    auto const& R = pose.linear();
    auto const& p = pose.translation();
    Candidates const c = ik.inverse(pose);
    auto const [t1a, t1b] =
        velkor::kinematics::calculate_theta1(-R(0, 2), -R(1, 2), -p.x(), -p.y(), ik.d4, ik.d6);
    EXPECT_DOUBLE_EQ(t1a, c[0][0]);
    EXPECT_DOUBLE_EQ(t1b, c[4][0]);
    double const s1 = std::sin(c[0][0]), c1 = std::cos(c[0][0]);
    auto const [t5a, t5b] =
        velkor::kinematics::calculate_theta5(s1, c1, R(1, 0), R(1, 1), R(1, 2), R(0, 0), R(0, 1), R(0, 2));
    EXPECT_DOUBLE_EQ(t5a, c[0][4]);
    EXPECT_DOUBLE_EQ(t5b, c[2][4]);
    EXPECT_DOUBLE_EQ(velkor::kinematics::calculate_theta6(1, s1, c1, R(1, 0), R(1, 1), R(0, 0), R(0, 1)), c[0][5]);
    EXPECT_DOUBLE_EQ(velkor::kinematics::calculate_theta6(-1, s1, c1, R(1, 0), R(1, 1), R(0, 0), R(0, 1)), c[2][5]);
    // An elbow stretched to its full length has joint 3 at zero.
    auto const [t3a, t3b] = velkor::kinematics::calculate_theta3(0.0, ik.a2 + ik.a3, ik.a2, ik.a3);
    EXPECT_EQ(t3a, 0.0);
    EXPECT_EQ(t3b, 0.0);
}

TEST(URAnalyticIK, ElbowStepsSolveThePlanarArm) {
    URAnalyticIK const ik = ur5e_record();
    for (auto const [t2, t3] : std::vector<std::pair<double, double>>{{0.3, 0.8}, {-1.2, 2.0}, {2.5, 0.4}}) {
        double const kc = ik.a2 * std::cos(t2) + ik.a3 * std::cos(t2 + t3);
        double const ks = ik.a2 * std::sin(t2) + ik.a3 * std::sin(t2 + t3);
        auto const [up, down] = velkor::kinematics::calculate_theta3(ks, kc, ik.a2, ik.a3);
        EXPECT_NEAR(up, t3, 1e-12);
        EXPECT_NEAR(down, -t3, 1e-12);
        EXPECT_NEAR(angle_difference(velkor::kinematics::calculate_theta2(ks, kc, std::cos(t3), std::sin(t3), ik.a2,
                                                                          ik.a3),
                                     t2),
                    0.0, 1e-12);
    }
}
