/*
 * Tests what RobotArm does itself, apart from any real kinematics. Most tests use a stub that
 * records the joint vectors and references it is given and returns fixed answers, so they can see
 * what the base class hands to the solver and whether the solver ran at all. The public inverse
 * kinematics calls check the pose and the reference, fill in a missing reference and only then
 * reach the stub. The last test adds an arm with real geometry to compare the TCP and the Jacobian
 * with numbers.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <velkor/error.hpp>
#include <velkor/robots/robot_arm.hpp>
#include <velkor/targets/cartesian_waypoint.hpp>

#include "support/test_arm.hpp"

using velkor::Frame;
using velkor::RobotArm;
using velkor::testing::TestArm;

namespace {

// An arm whose kinematics only record what they were asked.
class StubArm : public RobotArm {
public:
    using RobotArm::RobotArm;
    std::shared_ptr<velkor::Robot> clone() const override { return std::shared_ptr<velkor::Robot>(new StubArm(*this)); }
    void forward_position(std::vector<double> const& q) override { last_q = q; }
    // Sets only the last link's velocity, the one calculate_tcp_speed reads. The linear part (3,
    // 4, 0) has length 5, and the angular part is non-zero so that mixing it in would change the
    // result.
    void forward_velocity(std::vector<double> const&, std::vector<double> const&) override {
        link_velocities.back() = velkor::Twist(3, 4, 0, 7, 8, 9);
    }
    void forward_acceleration(std::vector<double> const&, std::vector<double> const&,
                              std::vector<double> const&) override {}
    void to_json(nlohmann::json&) const override {}
    void from_json(nlohmann::json const&) override {}
    Eigen::MatrixXd calculate_jacobian() const override { return Eigen::MatrixXd::Zero(6, degrees_of_freedom); }
    // Records the reference before anything else, so an empty last_reference on a new arm proves
    // that the solver was not called. The answer is always {1, 2} whatever the pose, which fits
    // the two-joint arms below; without solvable the solution stays empty.
    velkor::kinematics::IKResult _inverse_kinematics(Frame const&, std::vector<double> const& reference) override {
        last_reference = reference;
        velkor::kinematics::IKResult result;
        if (solvable) result.solution = velkor::kinematics::IKSolution{{1, 2}, true, {}};
        return result;
    }
    // Drops the filter and forwards, so the reference is recorded whichever overload the base
    // class picks.
    velkor::kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                     velkor::kinematics::IKFilter) override {
        return _inverse_kinematics(tcp, reference);
    }
    std::vector<double> last_q;
    std::vector<double> last_reference;
    bool solvable = true;
};

}  // namespace

TEST(RobotArm, ConstructionSizesAndErrors) {
    // The pairs are the first two constructor arguments. A zero in either of them is refused, with
    // one message for all three cases.
    for (auto [dof, joints] : {std::pair<std::size_t, std::size_t>{0, 0}, {6, 0}, {0, 3}}) {
        try {
            StubArm arm(dof, joints, {});
            FAIL() << dof << " " << joints;
        } catch (velkor::VelkorError const& e) {
            EXPECT_EQ(e.category, "robot");
            EXPECT_EQ(e.message, "The robot's degrees of freedom must to greater than 0.");
        }
    }
    StubArm const arm(6, std::vector<double>(6, 0.5));
    // For 6 joints there are 6 + 1 link obstacles, 6 + 3 link frames and 6 joint frames.
    EXPECT_EQ(arm.link_obstacles.size(), 7u);
    EXPECT_EQ(arm.link_frames.size(), 9u);
    EXPECT_EQ(arm.joint_frames.size(), 6u);
    // Position limits stay empty until someone sets them, while the velocity limit already has one
    // zero per joint. Code that indexes the position limits must not assume they are filled.
    EXPECT_TRUE(arm.min_position.empty());
    EXPECT_EQ(arm.get_max_velocity(), std::vector<double>(6, 0.0));
    EXPECT_EQ(arm.get_position(), std::vector<double>(6, 0.5));
    EXPECT_EQ(arm.id, 1024u);
    EXPECT_TRUE(arm.link_frames[0].isApprox(Frame::Identity()));
    EXPECT_TRUE(arm.link_velocities[0].isZero());
}

TEST(RobotArm, SetBaseComposesWithTheParent) {
    StubArm arm(2, {0, 0});
    // Both frames turn as well as shift, so parent * base and base * parent differ and the check
    // catches a swapped order.
    Frame const base = Frame::from_euler(1, 0, 0, 0, 0, 0.5);
    Frame const parent = Frame::from_euler(0, 2, 0, 0.3, 0, 0);
    arm.set_base(base, parent);
    EXPECT_TRUE(arm.link_frames[0].isApprox(parent * base));
    EXPECT_TRUE(arm.base.isApprox(base));

    // A base that is no rigid transform would distort every link frame: it
    // is refused and the arm keeps its base.
    arm.name = "stub";
    // A factor of -1 mirrors the frame, 2 stretches it and NaN spoils one column. NaN makes every
    // ordered comparison false, so a check asking whether the error exceeds a tolerance would let
    // it pass.
    for (double const scale : {-1.0, 2.0, std::nan("")}) {
        Frame wrong = base;
        wrong.linear().col(1) *= scale;
        try {
            arm.set_base(wrong, Frame::Identity());
            ADD_FAILURE() << scale << ": no error";
        } catch (velkor::VelkorError const& error) {
            EXPECT_EQ(error.category, "robot");
            EXPECT_EQ(error.message, "The base of robot 'stub' must be a rigid transform (an orthonormal rotation "
                                     "and a translation within 10000 m of the origin).");
        }
        EXPECT_TRUE(arm.base.isApprox(base)) << scale;
        // The refused call also passed an identity parent. That must not be kept either, so the
        // frame is still composed with the earlier parent.
        EXPECT_TRUE(arm.link_frames[0].isApprox(parent * base)) << scale;
    }
}

TEST(RobotArm, SetSpeedScalesTheNominalLimitsWithoutCompounding) {
    StubArm arm(2, {0, 0});
    arm.default_max_velocity = {1, 2};
    arm.default_max_acceleration = {10, 20};
    arm.default_max_jerk = {100, 200};
    // The working limits are the default ones times the factor, so {1, 2} becomes {0.5, 1}. Going
    // back to 1.0 must restore {1, 2}; scaling the already reduced limits would leave {0.5, 1}.
    arm.set_speed(0.5);
    EXPECT_EQ(arm.get_max_velocity(), (std::vector<double>{0.5, 1}));
    EXPECT_EQ(arm.get_max_jerk(), (std::vector<double>{50, 100}));
    arm.set_speed(1.0);
    EXPECT_EQ(arm.get_max_velocity(), (std::vector<double>{1, 2}));
    // A factor below 0, above 1 or NaN throws before any limit has changed.
    for (double bad : {-0.1, 1.5, std::nan("")}) {
        EXPECT_THROW(arm.set_speed(bad), velkor::VelkorError) << bad;
        EXPECT_EQ(arm.get_max_velocity(), (std::vector<double>{1, 2}));
    }
}

TEST(RobotArm, NextArmIsTheArmItselfOnce) {
    auto arm = std::make_shared<StubArm>(2, std::vector<double>{0, 0});
    // A single arm follows the same walk as a robot with several: null gives the arm itself, and
    // the arm gives null, so a loop visits it once.
    EXPECT_EQ(arm->get_next_arm(std::shared_ptr<RobotArm>()), arm);
    EXPECT_EQ(arm->get_next_arm(std::shared_ptr<RobotArm>(arm)), nullptr);
    std::shared_ptr<StubArm const> const constant = arm;
    EXPECT_EQ(constant->get_next_arm(std::shared_ptr<RobotArm const>()), arm);
    // The arm hands out a shared pointer to itself, which works only if a shared pointer already
    // owns it. This one lives on the stack, so the walk throws.
    StubArm loose(2, {0, 0});
    EXPECT_THROW(loose.get_next_arm(std::shared_ptr<RobotArm>()), std::bad_weak_ptr);
}

TEST(RobotArm, LinkObstaclesAreVisitedWithTheirIndices) {
    StubArm arm(6, std::vector<double>(6, 0));
    std::vector<std::pair<std::size_t, bool>> seen;
    auto const record = [&](RobotArm const* who, std::size_t i, velkor::Obstacle const&, bool item) {
        EXPECT_EQ(who, &arm);
        seen.emplace_back(i, item);
    };
    arm.for_link_obstacle(record);
    // Without tool or item the seven links are visited as indices 0 to 6.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.back(), std::make_pair(std::size_t{6}, false));
    seen.clear();
    arm.end_effector_obstacle = velkor::Obstacle();
    arm.item_obstacle = velkor::Obstacle();
    arm.for_link_obstacle(record);
    // The end effector follows the links as index 7 and the item as index 8. The flag is true for
    // the item only, which lets a visitor treat the carried part differently. The size check is
    // fatal because the next lines index the vector.
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[7], std::make_pair(std::size_t{7}, false));
    EXPECT_EQ(seen[8], std::make_pair(std::size_t{8}, true));
    // Calling an empty std::function throws; the visitor is not tested for being empty and
    // skipped.
    EXPECT_THROW(arm.for_link_obstacle({}), std::bad_function_call);
}

TEST(RobotArm, InverseKinematicsFrontEndsUseTheMidRangeReference) {
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> min, max, reference;
    };
    // Without a reference each joint uses the middle of its range: limits 0 to 2 and 1 to 3 give
    // {1, 2}. A joint with an infinite or NaN limit has no middle and gets 0, while its neighbour
    // is still computed, as in the last case, where 0 to 4 gives 2.
    std::vector<Case> const cases{
        {{-2, -inf}, {2, inf}, {0, 0}},
        {{0, 1}, {2, 3}, {1, 2}},
        {{0, std::nan("")}, {4, 1}, {2, 0}},
    };
    for (auto const& c : cases) {
        StubArm arm(2, {0, 0});
        arm.min_position = c.min;
        arm.max_position = c.max;
        EXPECT_EQ(arm.inverse_kinematics(Frame::Identity(), std::nullopt), (std::vector<double>{1, 2}));
        EXPECT_EQ(arm.last_reference, c.reference);
        // A reference that is given goes to the solver unchanged, even if it lies outside the
        // limits, as 5 does for a maximum of 2.
        arm.inverse_kinematics(Frame::Identity(), std::vector<double>{5, 6});
        EXPECT_EQ(arm.last_reference, (std::vector<double>{5, 6}));
        arm.solvable = false;
        // An unsolvable pose is an ordinary result and gives an empty optional, not an exception.
        EXPECT_EQ(arm.inverse_kinematics(Frame::Identity(), std::nullopt), std::nullopt);
        // Solving must not move the arm: the stored joints are still zero although a solution of
        // {1, 2} was returned.
        EXPECT_EQ(arm.get_position(), (std::vector<double>{0, 0}));
    }
}

// A reference that is no number would make no candidate nearest: a reachable
// pose came back without an answer. Such a reference is refused before the solver runs.
TEST(RobotArm, InverseKinematicsRefusesAReferenceThatIsNotFinite) {
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> reference;
        char const* message;
    };
    // One bad joint is enough, at either position, and the message prints the whole vector,
    // including the valid values.
    std::vector<Case> const cases{
        {{std::nan(""), 0.5}, "Reference configuration [nan, 0.5] is not finite."},
        {{0.5, inf}, "Reference configuration [0.5, inf] is not finite."},
        {{-inf, -inf}, "Reference configuration [-inf, -inf] is not finite."},
    };
    for (auto const& c : cases) {
        StubArm arm(2, {0, 0});
        // The pose and the waypoint call are separate ways in, so each must make the check itself
        // or share it.
        for (bool const by_waypoint : {false, true}) {
            SCOPED_TRACE(std::string(c.message) + (by_waypoint ? ", waypoint" : ", pose"));
            try {
                if (by_waypoint) {
                    arm.inverse_kinematics(velkor::CartesianWaypoint(Frame::Identity(), c.reference));
                } else {
                    arm.inverse_kinematics(Frame::Identity(), c.reference);
                }
                ADD_FAILURE() << "no error";
            } catch (velkor::VelkorError const& error) {
                EXPECT_EQ(error.category, "robot");
                EXPECT_EQ(error.message, c.message);
            }
            // The arm is new for each case, so the vector is empty unless one of the two calls
            // reached the solver.
            EXPECT_TRUE(arm.last_reference.empty()) << "the solver ran";
        }
    }
}

// A TCP pose whose rotation is no rotation has no joint position, yet a
// numeric solver settled on one that matched it in position only. Such a
// pose is refused before the solver runs; one rigid to six decimals is solved.
TEST(RobotArm, InverseKinematicsRefusesAPoseThatIsNoRigidTransform) {
    // Turned about all three axes, so no matrix column is a plain unit vector that could hide a
    // weak check.
    Frame const pose = Frame::from_euler(0.3, 0.2, 0.5, 0.4, -0.2, 1.1);
    auto const changed = [&](auto change) {
        Frame frame = pose;
        change(frame);
        return frame;
    };
    struct Case {
        char const* name;
        Frame tcp;
        bool rigid;
    };
    auto six_decimals = pose.to_matrix();
    // Moves each matrix entry by at most 0.0000005, as happens to a pose copied from printed
    // output. The columns are then no longer exactly orthonormal, so the check needs a tolerance.
    for (double& value : six_decimals) value = std::round(value * 1e6) / 1e6;
    // Mirroring keeps the columns perpendicular and of unit length, so only the determinant
    // reveals it. Scaling by 1.5 changes the lengths but not the angles, and the shear changes
    // both. The NaN sits in the translation, so checking the rotation alone is not enough.
    std::vector<Case> const cases{
        {"mirrored", changed([](Frame& f) { f.linear().col(2) *= -1.0; }), false},
        {"scaled", changed([](Frame& f) { f.linear() *= 1.5; }), false},
        {"sheared", changed([](Frame& f) { f.linear().col(0) += 0.3 * f.linear().col(1); }), false},
        {"not a number", changed([](Frame& f) { f.translation().x() = std::nan(""); }), false},
        {"rigid to six decimals", Frame::from_matrix(six_decimals), true},
    };
    // Relies on the rigid case being last in the table. It confirms that rounding left the pose
    // acceptable before the loop expects a solution for it.
    ASSERT_TRUE(cases.back().tcp.is_rigid());
    for (auto const& c : cases) {
        StubArm arm(2, {0, 0});
        for (bool const by_waypoint : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (by_waypoint ? ", waypoint" : ", pose"));
            auto const solve = [&] {
                return by_waypoint ? arm.inverse_kinematics(velkor::CartesianWaypoint(c.tcp, std::vector<double>{0.1, 0.2}))
                                   : arm.inverse_kinematics(c.tcp, std::vector<double>{0.1, 0.2});
            };
            if (c.rigid) {
                EXPECT_EQ(solve(), (std::vector<double>{1, 2}));
                // The solver did run for this case, so the check for an empty last_reference must
                // be skipped.
                continue;
            }
            try {
                solve();
                ADD_FAILURE() << "no error";
            } catch (velkor::VelkorError const& error) {
                EXPECT_EQ(error.category, "robot");
                EXPECT_EQ(error.message, "The TCP pose must be a rigid transform (an orthonormal rotation and a "
                                         "translation within 10000 m of the origin).");
            }
            EXPECT_TRUE(arm.last_reference.empty()) << "the solver ran";
        }
    }
}

TEST(RobotArm, TcpHelpersRunTheForwardKinematics) {
    StubArm arm(2, {0, 0});
    // The speed is the length of the linear part set by the stub, sqrt(9 + 16) = 5, even though
    // the joint speeds passed in are zero.
    EXPECT_EQ(arm.calculate_tcp_speed({1, 2}, {0, 0}), 5.0);
    EXPECT_EQ(arm.last_q, (std::vector<double>{1, 2}));

    TestArm six;
    six.flange_to_tcp = Frame::z(0.1);
    Frame const tcp = six.calculate_tcp(std::vector<double>(6, 0.0));
    // At zero joint angles the offsets add up along z: 1.55 to the flange plus the 0.1 tool offset
    // makes 1.65.
    EXPECT_NEAR(tcp.translation().z(), 0.3 + 0.1 + 0.5 + 0.4 + 0.1 + 0.1 + 0.05 + 0.1, 1e-12);
    EXPECT_NEAR(six.flange_position().translation().z(), 1.55, 1e-12);
    // The Jacobian agrees with finite differences of the TCP position.
    std::vector<double> q{0.1, -0.4, 0.8, 0.3, -0.6, 0.2};
    // The Jacobian call takes no joint values and uses the state left by the last forward run, so
    // this must come first.
    six.forward_position(q);
    Eigen::MatrixXd const jacobian = six.calculate_jacobian();
    for (std::size_t i = 0; i < q.size(); ++i) {
        auto shifted = q;
        // A step of 1e-7 keeps the truncation error about that small and rounding below it, so the
        // limit of 1e-5 leaves ample room. Only the first three rows are compared, as they hold
        // the linear velocity.
        shifted[i] += 1e-7;
        Eigen::Vector3d const moved = six.calculate_tcp(shifted).translation();
        Eigen::Vector3d const here = six.calculate_tcp(q).translation();
        EXPECT_LT(((moved - here) / 1e-7 - jacobian.col(i).head<3>()).norm(), 1e-5) << i;
    }
    // The clone is an independent copy.
    auto const copy = six.clone();
    copy->name = "other";
    EXPECT_EQ(six.name, "test");
}
