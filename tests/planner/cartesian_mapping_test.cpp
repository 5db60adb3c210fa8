/*
 * Checks how Cartesian limits, states and trajectories are turned into joint ones, with forward
 * kinematics and numerically differenced Jacobians as the independent reference. Poses travel as
 * six numbers, so a test typically takes the TCP of a known joint position, converts it with
 * euler, runs the planner function and compares the joints or the pose reached. Trajectory tests
 * first let the generator plan over those six numbers and then have the result sampled into joint
 * positions, velocities and accelerations. ScriptedArm replaces the solver where a test needs
 * exact inverse kinematics answers. The tests share only constants and build their own arms, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <velkor/cartesian/cartesian_limits.hpp>
#include <velkor/cartesian/cartesian_to_joint.hpp>
#include <velkor/cartesian/joint_speed_limit.hpp>
#include <velkor/error.hpp>
#include <velkor/generator_call.hpp>
#include <velkor/tervak/input_parameter.hpp>

#include "support/cartesian_checks.hpp"
#include "support/error_of.hpp"
#include "support/test_arm.hpp"

namespace velkor::motion {
namespace {

using testing::as_eigen;
using testing::bent;
using testing::as_vector;
using testing::numeric_jacobian;
using testing::TestArm;
using velkor::testing::expect_error;

// Starting value for limits that a test wants lowered: any finite bound computed from the arm is
// below it, so what remains afterwards comes from the call alone.
constexpr double largest = std::numeric_limits<double>::max();

// A second arm position whose Jacobian differs from the one at bent, so that taking the smaller of
// two limits has something to choose between.
std::vector<double> const other_bent{-0.4, 0.2, 1.1, -0.6, 0.5, 0.9};

// Gives the pose in the order Frame::from_euler takes its arguments, as the vector the planner
// functions and the generator input expect.
std::vector<double> euler(Frame const& f) {
    auto const e = f.to_euler();
    return {e.begin(), e.end()};
}

// The rates of the six pose numbers (Frame::to_euler of the TCP taken in
// `base`) and their derivatives along the joint motion q + dq·t + ddq·t²/2
// at t = 0, by central differences of forward kinematics alone.
std::pair<Eigen::VectorXd, Eigen::VectorXd> pose_rates(RobotArm& arm, std::vector<double> const& q,
                                                       Eigen::VectorXd const& dq, Eigen::VectorXd const& ddq,
                                                       Frame const& base = Frame::Identity()) {
    // A compromise for the second derivative: rounding near 1e-16 divided by h² = 1e-8 leaves
    // about 1e-8, and the truncation error is also of order h². A much smaller step would drown
    // the acceleration in rounding noise.
    constexpr double h = 1e-4;
    auto pose_at = [&](double t) {
        std::vector<double> at = q;
        for (std::size_t j = 0; j < q.size(); ++j) at[j] += dq(Eigen::Index(j)) * t + ddq(Eigen::Index(j)) * t * t / 2;
        return as_eigen(euler(Frame(base.inverse() * arm.calculate_tcp(at))));
    };
    Eigen::VectorXd const before = pose_at(-h), here = pose_at(0.0), after = pose_at(h);
    // Both differences assume that the Euler angles change smoothly between -h and h. A pose whose
    // angle wraps by a full turn inside that span would give huge false rates, so callers need
    // positions away from the wrap.
    return {(after - before) / (2 * h), (after - 2 * here + before) / (h * h)};
}

TEST(CartesianLimits, SmallerOfBothEndsFromTheJacobian) {
    auto arm = std::make_shared<TestArm>();
    arm->max_velocity = {2.0, 1.5, 1.0, 3.0, 2.5, 4.0};
    arm->max_acceleration = {10, 8, 6, 12, 14, 16};
    arm->max_jerk = {100, 90, 80, 70, 60, 50};
    double const speed = 0.7;
    // Every limit starts at the largest double, and the two calls then work on the same input. The
    // second call can only leave an entry or lower it, which is how the result becomes the minimum
    // over both ends of a motion.
    tervak::InputParameter input(6);
    input.max_velocity.assign(6, largest);
    input.max_acceleration.assign(6, largest);
    input.max_jerk.assign(6, largest);
    apply_cartesian_limits(bent, arm, input, speed);
    apply_cartesian_limits(other_bent, arm, input, speed);

    Eigen::MatrixXd const ja = numeric_jacobian(*arm, bent);
    Eigen::MatrixXd const jb = numeric_jacobian(*arm, other_bent);
    // Holds references, so it sees the limits as the two calls left them; the arm and the input
    // must outlive it.
    struct Kind {
        std::vector<double> const& joint;
        std::vector<double> const& cartesian;
    };
    for (Kind const& kind : {Kind{arm->max_velocity, input.max_velocity},
                             Kind{arm->max_acceleration, input.max_acceleration},
                             Kind{arm->max_jerk, input.max_jerk}}) {
        for (int i = 0; i < 6; ++i) {
            // The sum of |J(i, j)| times the joint limit is the fastest that coordinate i can
            // change when every joint runs at its limit in the most favourable direction.
            double a = 0, b = 0;
            for (int j = 0; j < 6; ++j) {
                a += std::abs(ja(i, j)) * kind.joint[j];
                b += std::abs(jb(i, j)) * kind.joint[j];
            }
            // The factor 0.36 scales this bound together with the speed: at speed 0.7 the limit is
            // 0.252 times the smaller sum. The same factor applies to velocity, acceleration and
            // jerk, without squaring or cubing the speed.
            double const expected = 0.36 * speed * std::min(a, b);
            // The tolerance is relative, because the three kinds of limit differ in size by orders
            // of magnitude.
            EXPECT_NEAR(kind.cartesian[i], expected, 1e-6 * expected) << "coordinate " << i;
        }
    }
}

TEST(CartesianLimits, LowerEntriesStay) {
    auto arm = std::make_shared<TestArm>();
    tervak::InputParameter input(6);
    // Well below what the arm allows, so this caller limit must survive unchanged, while the huge
    // acceleration limits show that the call did its work.
    input.max_velocity.assign(6, 1e-3);
    input.max_acceleration.assign(6, largest);
    input.max_jerk.assign(6, largest);
    apply_cartesian_limits(bent, arm, input, 1.0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(input.max_velocity[i], 1e-3);
        EXPECT_LT(input.max_acceleration[i], largest);
    }
}

// The limits are written into six coordinates in place; an input with other
// sizes was written beyond its ends.
TEST(CartesianLimits, InputsWithoutSixCoordinatesAreRefused) {
    auto arm = std::make_shared<TestArm>();
    tervak::InputParameter joints(3);
    tervak::InputParameter cleared(6);
    // The input still has six degrees of freedom and only one limit vector is empty, so checking
    // the coordinate count alone would not catch it.
    cleared.max_jerk.clear();
    for (auto* input : {&joints, &cleared}) {
        EXPECT_THROW(apply_cartesian_limits(bent, arm, *input, 1.0), VelkorError);
    }
}

// A joint state's pose and Cartesian velocity computed by forward kinematics
// must come back as the same joint state.
// The pose rates are rates of the Euler angles, not angular velocities, and
// are taken in the base frame; the joint acceleration includes the part
// that comes from the Jacobian's own change. A joint motion's pose rates,
// found by forward kinematics alone, map back to that joint motion.
TEST(CartesianToJointState, RecoversTheJointMotionOfItsPoseRates) {
    auto arm = std::make_shared<TestArm>();
    Eigen::VectorXd const dq0 = as_eigen({0.2, -0.1, 0.3, 0.4, -0.2, 0.1});
    Eigen::VectorXd const ddq0 = as_eigen({-0.5, 0.3, 0.1, 0.2, 0.4, -0.3});
    // The second base is both shifted and turned, so rates left in the world frame would give
    // wrong joint rates there, although they would pass with the identity.
    for (Frame const& base : {Frame::Identity(), Frame::from_euler(0.1, -0.2, 0.3, 0.4, 0.1, -0.3)}) {
        auto const [v, a] = pose_rates(*arm, bent, dq0, ddq0, base);
        std::vector<double> const p = euler(Frame(base.inverse() * arm->calculate_tcp(bent)));
        std::vector<double> reference = bent;
        // Moves the reference off the solution, so the solver has to find bent itself, yet keeps
        // it close enough that the same arm configuration is chosen.
        for (double& r : reference) r += 0.02;
        // q may start empty because the call sizes it, but dq and ddq must already have one entry
        // per joint.
        std::vector<double> q, dq(6), ddq(6);
        cartesian_to_joint_state(arm, p, as_vector(v), as_vector(a), reference, q, dq, ddq, base);
        for (int j = 0; j < 6; ++j) {
            // The tolerances loosen from position to acceleration because the expected rates come
            // from differences divided by h and by h², which magnify rounding.
            EXPECT_NEAR(q[j], bent[j], 1e-7);
            EXPECT_NEAR(dq[j], dq0(j), 1e-6);
            EXPECT_NEAR(ddq[j], ddq0(j), 1e-5);
        }
    }
}

TEST(CartesianToJointState, PosesAreRelativeToTheBase) {
    auto arm = std::make_shared<TestArm>();
    Frame const base = Frame::from_euler(0.1, -0.2, 0.3, 0.4, 0.1, -0.3);
    Frame const tcp = arm->calculate_tcp(bent);
    std::vector<double> const p = euler(Frame(base.inverse() * tcp));
    std::vector<double> q, dq(6), ddq(6);
    cartesian_to_joint_state(arm, p, std::vector<double>(6, 0.0), std::vector<double>(6, 0.0), bent, q, dq, ddq,
                             base);
    Frame const reached = arm->calculate_tcp(q);
    EXPECT_LT(reached.translational_distance(tcp), 1e-9);
    EXPECT_LT(reached.angular_distance(tcp), 1e-9);
    // Exactly zero is expected: with zero pose rates there is no joint velocity, and so no
    // contribution from a changing Jacobian either.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(dq[j], 0.0);
}

// At q5 = 0 the fourth and sixth axes line up: the Jacobian loses a rank.
// Velocities along the lost direction must not become infinite or NaN.
TEST(CartesianToJointState, SingularWristGivesFiniteJointMotion) {
    auto arm = std::make_shared<TestArm>();
    std::vector<double> const singular{0.3, 0.5, 0.8, 0.4, 0.0, -0.2};
    Eigen::MatrixXd const jacobian = numeric_jacobian(*arm, singular);
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian);
    // Singular values are sorted in decreasing order, so index 5 is the smallest. The assertion
    // makes sure the chosen position really is singular before anything is concluded from it.
    ASSERT_LT(svd.singularValues()(5), 1e-8);
    std::vector<double> const p = euler(arm->calculate_tcp(singular));

    struct Case {
        char const* name;
        Eigen::VectorXd v;
    };
    // Rates produced by an actual joint motion lie in the range of the Jacobian even where it
    // loses a rank, so this case can be reproduced and is checked more strictly than the other
    // two.
    Eigen::VectorXd const reachable =
        pose_rates(*arm, singular, as_eigen({0.1, 0.2, -0.1, 0.3, 0.2, 0.1}), Eigen::VectorXd::Zero(6)).first;
    Eigen::VectorXd unit = Eigen::VectorXd::Zero(6);
    unit(3) = 1.0;
    // The last two cases may ask for motion along the lost direction, so only finite results are
    // required of them. Each vector serves as both velocity and acceleration.
    for (Case const& c : {Case{"reachable", reachable}, Case{"every axis", Eigen::VectorXd::Ones(6)},
                          Case{"angular x", unit}}) {
        std::vector<double> q, dq(6), ddq(6);
        cartesian_to_joint_state(arm, p, as_vector(c.v), as_vector(c.v), singular, q, dq, ddq, Frame::Identity());
        for (int j = 0; j < 6; ++j) {
            EXPECT_TRUE(std::isfinite(dq[j])) << c.name;
            EXPECT_TRUE(std::isfinite(ddq[j])) << c.name;
        }
        // The conversion to std::string compares the text; comparing the char pointers would
        // depend on where the literals are stored.
        if (std::string(c.name) == "reachable") {
            // Compares pose rates rather than joint rates: at the singularity many joint
            // velocities give the same pose rates, so dq need not equal the motion that produced
            // them.
            Eigen::VectorXd const back = pose_rates(*arm, q, as_eigen(dq), Eigen::VectorXd::Zero(6)).first;
            EXPECT_LT((back - c.v).norm(), 1e-5);
        }
    }
}

// A seven-joint arm has a null space: the least-squares answer reproduces
// the pose rates and moves no joint along the null space.
TEST(CartesianToJointState, RedundantArmTakesTheMinimumNormSolution) {
    auto joints = TestArm::six_axis();
    // Puts an extra joint before the former fourth one, giving seven joints for six pose
    // coordinates.
    joints.insert(joints.begin() + 3, {Eigen::Vector3d(0, 0, 0.2), 0});
    auto arm = std::make_shared<TestArm>(joints);
    std::vector<double> const q0{0.3, 0.5, 0.8, 0.2, 0.4, 0.7, -0.2};
    Eigen::VectorXd const v =
        pose_rates(*arm, q0, as_eigen({0.1, 0.2, -0.1, 0.3, 0.2, 0.1, -0.2}), Eigen::VectorXd::Zero(7)).first;
    std::vector<double> q, dq(7), ddq(7);
    cartesian_to_joint_state(arm, euler(arm->calculate_tcp(q0)), as_vector(v), as_vector(v), q0, q, dq, ddq,
                             Frame::Identity());
    // The Jacobian is taken at the returned q, since the null space depends on the position and dq
    // belongs to that one.
    Eigen::MatrixXd const at_q = numeric_jacobian(*arm, q);
    EXPECT_LT((pose_rates(*arm, q, as_eigen(dq), Eigen::VectorXd::Zero(7)).first - v).norm(), 1e-5);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(at_q);
    Eigen::MatrixXd const null_space = lu.kernel();
    // A 6×7 matrix has at least one null direction; exactly one column means full rank, so the
    // single dot product below covers the whole null space.
    ASSERT_EQ(null_space.cols(), 1);
    // The minimum-norm solution is orthogonal to the null space. Any component along it would
    // lengthen dq without changing the pose rates.
    EXPECT_LT(std::abs(null_space.col(0).normalized().dot(as_eigen(dq))), 1e-5);
}

// An arm whose inverse kinematics answers as scripted.
class ScriptedArm : public TestArm {
public:
    std::vector<kinematics::IKResult> answers;
    std::size_t next = 0;
    kinematics::IKResult _inverse_kinematics(Frame const&, std::vector<double> const&) override {
        // Past the end, the last answer repeats: with four answers, the fifth call returns index 3
        // again. At least one answer must be set before the first call, because size() - 1 wraps
        // around on an empty vector.
        return answers[std::min(next++, answers.size() - 1)];
    }
};

// Wraps a joint position as a found solution; restarted marks it as one the solver reached only
// after a restart.
kinematics::IKResult answer(std::vector<double> const& q, bool restarted = false) {
    kinematics::IKResult r;
    r.solution = kinematics::IKSolution{q, true, {}};
    r.restarted = restarted;
    return r;
}

TEST(CartesianToJointState, FailsWithoutUsableInverseKinematics) {
    std::string const message = "Could not find an inverse kinematics for the Cartesian motion.";
    std::vector<double> const zero(6, 0.0);
    std::vector<double> q, dq(6), ddq(6);
    auto arm = std::make_shared<TestArm>();
    // The position 5 along x is meant to lie beyond the arm's reach, so the real solver finds
    // nothing.
    expect_error([&] { cartesian_to_joint_state(arm, {5, 0, 0, 0, 0, 0}, zero, zero, bent, q, dq, ddq, {}); },
                 "planner", message);

    auto scripted = std::make_shared<ScriptedArm>();
    // Here a solution exists but is flagged as restarted. It must be refused with the same
    // message, since such a solution may lie far from the reference and make the joints jump.
    scripted->answers = {answer(bent, true)};
    expect_error([&] { cartesian_to_joint_state(scripted, {0.5, 0, 0.5, 0, 0, 0}, zero, zero, bent, q, dq, ddq, {}); },
                 "planner", message);
}

TEST(CartesianToJointState, RejectsMalformedStates) {
    auto arm = std::make_shared<TestArm>();
    std::vector<double> q, dq(6), ddq(6);
    std::vector<double> const zero(6, 0.0);
    std::vector<double> const p = euler(arm->calculate_tcp(bent));
    std::vector<double> nan = zero;
    nan[2] = std::nan("");
    // One fault per case: a pose of three numbers, a NaN in the velocity, and a NaN in the pose.
    for (auto const& [position, velocity] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{0.5, 0, 0.5}, zero}, {p, nan}, {nan, zero}}) {
        EXPECT_THROW(cartesian_to_joint_state(arm, position, velocity, zero, bent, q, dq, ddq, {}), VelkorError);
    }
    // The joint rates are written in place: vectors of another size were
    // left partly unwritten or kept stale entries.
    for (auto const& [velocities, accelerations] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 6}, {6, 3}, {7, 6}}) {
        std::vector<double> sized_dq(velocities), sized_ddq(accelerations);
        expect_error([&] { cartesian_to_joint_state(arm, p, zero, zero, bent, q, sized_dq, sized_ddq, {}); }, "planner",
                     "The joint velocity and acceleration must hold one value for each of the 6 joints.");
    }
}

// A six-DOF generator result between two reachable poses.
tervak::Trajectory cartesian_move(Frame const& from, Frame const& to, double delta_time) {
    tervak::InputParameter input(6);
    input.current_position = euler(from);
    input.target_position = euler(to);
    input.max_velocity.assign(6, 0.5);
    input.max_acceleration.assign(6, 2.0);
    input.max_jerk.assign(6, 20.0);
    tervak::Trajectory result(6);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a trajectory.
    EXPECT_TRUE(calculate_trajectory(input, result, delta_time));
    return result;
}

TEST(CartesianToJointTrajectory, SamplesFollowTheCartesianTrajectory) {
    auto arm = std::make_shared<TestArm>();
    Frame const from = arm->calculate_tcp(bent);
    // Multiplying on the right applies the offset in the tool's own frame. It is small, so the
    // path stays near bent.
    Frame const to = Frame(from * Frame::from_euler(0.05, -0.04, 0.03, 0.1, -0.05, 0.08));
    double const dt = 0.004;
    tervak::Trajectory const cartesian = cartesian_move(from, to, dt);
    Trajectory const t = cartesian_to_joint_trajectory(arm, cartesian, bent, Frame::Identity(), dt);

    // One sample per started interval plus the one at time zero. With dt = 0.004, a duration of
    // 0.5 gives 125 + 1 = 126 samples and 0.502 gives 126 + 1 = 127. Subtracting 1e-9 keeps a
    // quotient that rounds to just above 125 from adding a sample.
    std::size_t const expected = std::size_t(std::ceil(cartesian.duration / dt - 1e-9)) + 1;
    ASSERT_EQ(t.times.size(), expected);
    EXPECT_EQ(t.degrees_of_freedom, 6u);
    EXPECT_EQ(t.duration, cartesian.duration);
    EXPECT_EQ(t.times.front(), 0.0);
    // The last time must be the duration itself, not a multiple of dt that rounding has moved
    // slightly away from it.
    EXPECT_EQ(t.times.back(), cartesian.duration);
    EXPECT_TRUE(t.id.empty() && t.motion.empty());

    std::vector<double> p(6), v(6), a(6);
    for (std::size_t k = 0; k < expected; ++k) {
        cartesian.at_time(t.times[k], p, v, a);
        // The expected pose is read from the Cartesian trajectory at the sample's own time, so an
        // error in either the times or the positions shows up here.
        Frame const wanted = Frame::from_euler(p[0], p[1], p[2], p[3], p[4], p[5]);
        Frame const reached = arm->calculate_tcp(t.positions[k]);
        EXPECT_LT(reached.translational_distance(wanted), 1e-8) << k;
        EXPECT_LT(reached.angular_distance(wanted), 1e-8) << k;
        if (k > 0 && k + 1 < expected) {
            // Inner velocities come from differences; the Jacobian maps them
            // back to the translational velocity up to the sampling error.
            Eigen::Vector3d const linear = (numeric_jacobian(*arm, t.positions[k]) * as_eigen(t.velocities[k])).head<3>();
            EXPECT_LT((linear - Eigen::Vector3d(v[0], v[1], v[2])).norm(), 2e-3) << k;
        }
    }
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(t.velocities.front()[j], 0.0);
        EXPECT_NEAR(t.velocities.back()[j], 0.0, 1e-12);
    }
}

TEST(CartesianToJointTrajectory, SampleTimes) {
    auto arm = std::make_shared<TestArm>();
    Frame const from = arm->calculate_tcp(bent);
    struct Case {
        char const* name;
        Frame to;
        double delta_time;
    };
    // The first target equals the start, so nothing moves; the second step of 0.0123 is chosen so
    // that the duration is not expected to be a multiple of it.
    for (Case const& c : {Case{"zero duration", from, 0.01},
                          Case{"short last interval", Frame(from * Frame::from_translation(0.02, 0, 0)), 0.0123}}) {
        tervak::InputParameter input(6);
        input.current_position = euler(from);
        input.target_position = euler(c.to);
        input.max_velocity.assign(6, 0.5);
        input.max_acceleration.assign(6, 2.0);
        input.max_jerk.assign(6, 20.0);
        tervak::Trajectory cartesian(6);
        ASSERT_TRUE(calculate_trajectory(input, cartesian, c.delta_time)) << c.name;
        Trajectory const t = cartesian_to_joint_trajectory(arm, cartesian, bent, Frame::Identity(), c.delta_time);
        if (cartesian.duration == 0.0) {
            // A motion without duration still yields one sample, so front() and back() stay valid
            // for whoever reads the trajectory.
            ASSERT_EQ(t.times.size(), 1u) << c.name;
            EXPECT_EQ(t.times[0], 0.0);
            continue;
        }
        ASSERT_GE(t.times.size(), 3u) << c.name;
        std::size_t const last = t.times.size() - 1;
        // Inner samples lie on the grid k · delta_time, for example 0.0369 for k = 3; only the
        // last interval may be shorter.
        for (std::size_t k = 0; k < last; ++k) EXPECT_NEAR(t.times[k], double(k) * c.delta_time, 1e-12) << c.name;
        EXPECT_EQ(t.times[last], cartesian.duration) << c.name;
        // A zero interval would repeat the end time and make velocities taken from differences
        // divide by zero.
        EXPECT_GT(t.times[last] - t.times[last - 1], 0.0) << c.name;
        EXPECT_LE(t.times[last] - t.times[last - 1], c.delta_time + 1e-12) << c.name;
    }
}

// A generator result of another coordinate count is no Cartesian motion:
// read as one, every sample would be the pose of zeros, here the start pose
// of a motion relative to it.
TEST(CartesianToJointTrajectory, OnlySixCoordinatesAreACartesianTrajectory) {
    auto arm = std::make_shared<TestArm>();
    Frame const base = arm->calculate_tcp(bent);
    // One count below six and one above it, so that a check for too few coordinates alone would
    // not pass.
    for (std::size_t dof : {3u, 7u}) {
        tervak::InputParameter input(dof);
        input.current_position.assign(dof, 0.0);
        input.target_position.assign(dof, 0.05);
        input.max_velocity.assign(dof, 0.5);
        input.max_acceleration.assign(dof, 2.0);
        input.max_jerk.assign(dof, 20.0);
        tervak::Trajectory cartesian(dof);
        ASSERT_TRUE(calculate_trajectory(input, cartesian, 0.01));
        expect_error([&] { cartesian_to_joint_trajectory(arm, cartesian, bent, base, 0.01); }, "planner",
                     "The Cartesian trajectory must have six coordinates, but has " + std::to_string(dof) + ".");
    }
}

// Samples on an arm with closed-form inverse kinematics whose fifth joint is
// at zero keep the fourth joint and pass the difference to the sixth.
TEST(CartesianToJointTrajectory, WristCorrectionOnClosedFormArms) {
    // At a zero fifth joint only the sum of joints four and six matters. Sample 1 has 0.5 - 0.2 =
    // 0.3; keeping 0.1 from sample 0 leaves 0.2 for joint six. Sample 2 has 0.9 - 0.6 = 0.3 and
    // gives the same pair, as 0.2e-5 still counts as zero. Sample 3 has 0.1 at the fifth joint and
    // is taken as it is.
    std::vector<std::vector<double>> const solutions{{0, 0, 0, 0.1, 0.3, 0.2},
                                                     {0, 0, 0, 0.5, 0.0, -0.2},
                                                     {0, 0, 0, 0.9, 0.2e-5, -0.6},
                                                     {0, 0, 0, 0.4, 0.1, 0.0}};
    struct Case {
        std::int32_t ik_type;
        std::vector<std::vector<double>> expected;
    };
    for (Case const& c :
         {Case{0, {{0, 0, 0, 0.1, 0.3, 0.2}, {0, 0, 0, 0.1, 0.0, 0.2}, {0, 0, 0, 0.1, 0.2e-5, 0.2}, {0, 0, 0, 0.4, 0.1, 0.0}}},
          Case{2, solutions}}) {
        auto arm = std::make_shared<ScriptedArm>();
        arm->ik_type = c.ik_type;
        for (auto const& q : solutions) arm->answers.push_back(answer(q));
        tervak::InputParameter input(6);
        Frame const from = arm->calculate_tcp(bent);
        input.current_position = euler(from);
        input.target_position = euler(Frame(from * Frame::from_translation(0.01, 0, 0)));
        input.max_velocity.assign(6, 1.0);
        input.max_acceleration.assign(6, 10.0);
        input.max_jerk.assign(6, 100.0);
        tervak::Trajectory cartesian(6);
        ASSERT_TRUE(calculate_trajectory(input, cartesian, 0.01));
        // Three intervals give four samples, one for each scripted answer. The planned motion
        // supplies only the sample times and poses, and the scripted joints need not match those
        // poses.
        double const dt = cartesian.duration / 3.0;
        // A reference off the start pose, so that every sample asks the solver.
        std::vector<double> reference = bent;
        reference[0] += 0.01;
        Trajectory const t = cartesian_to_joint_trajectory(arm, cartesian, reference, Frame::Identity(), dt);
        ASSERT_EQ(t.positions.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t j = 0; j < 6; ++j) {
                EXPECT_NEAR(t.positions[k][j], c.expected[k][j], 1e-12) << "ik_type " << c.ik_type << " sample " << k;
            }
        }
    }
}

// The ratio is the largest share of a joint's limit that is used, either by a sample velocity or
// by the average speed between two samples.
TEST(JointSpeedRatio, CountsSampleVelocitiesAndStepsBetweenSamples) {
    Trajectory t(2);
    t.times = {0.0, 0.1, 0.2};
    t.positions = {{0.0, 0.0}, {0.1, -0.3}, {0.15, -0.3}};
    t.velocities = {{0.0, 0.0}, {0.2, -0.5}, {0.0, 0.0}};
    t.accelerations = t.velocities;
    // The other candidates are smaller: joint 1 steps 0.1 in 0.1 s at limit 1, a ratio of 1.0, and
    // the sample velocities give only 0.2 and 0.5 / 2 = 0.25.
    EXPECT_NEAR(joint_speed_ratio(t, {1.0, 2.0}), 1.5, 1e-12);  // joint 2 moves 0.3 in 0.1 s at limit 2
    t.velocities[1][0] = 4.0;
    // Now the sample velocity decides, 4.0 / 1.0, although the positions still give 1.5; neither
    // source may be left out.
    EXPECT_NEAR(joint_speed_ratio(t, {1.0, 2.0}), 4.0, 1e-12);
    Trajectory single(2);
    single.times = {0.0};
    single.positions = single.velocities = single.accelerations = {{0.0, 0.0}};
    // A single sample has no step to measure and its velocities are zero, so the ratio is exactly
    // zero and no division by a time difference takes place.
    EXPECT_EQ(joint_speed_ratio(single, {1.0, 1.0}), 0.0);
}

}  // namespace
}  // namespace velkor::motion
