/*
 * Checks how targets are matched against configurations and resolved into joint-space waypoints.
 * Containment and state tests compare a given configuration with a target; resolution tests turn
 * Cartesian and multi-robot targets into joint values through the arm's inverse kinematics, using
 * a reference configuration and a collision check as the solver's filter. ScriptedArm replaces the
 * solver by a simple rule and records its references, so the tests can follow the order of calls;
 * other tests use TestArm or a dual arm loaded from JSON. For several arms the values are laid out
 * arm by arm, left before right, and map entries are matched by arm name.
 */
#include <limits>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/motion.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/targets/point_impl.hpp>

#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/two_arm_robot.hpp"

using velkor::CartesianRegion;
using velkor::CartesianRegionBound;
using velkor::CartesianWaypoint;
using velkor::CollisionDetail;
using velkor::ExactPoint;
using velkor::Frame;
using velkor::Motion;
using velkor::MultiRobotPoint;
using velkor::Obstacle;
using velkor::Point;
using velkor::PointImpl;
using velkor::Region;
using velkor::Robot;
using velkor::RobotArm;
using velkor::VelkorError;
using velkor::Waypoint;
using velkor::testing::error_of;
using velkor::testing::expect_error;
using velkor::testing::JointSpec;
using velkor::testing::TestArm;
using velkor::testing::TwoArmRobot;
using Values = std::vector<double>;

namespace {

// These obstacles live at namespace scope because clear_below_one hands out their addresses, which
// are still read after the check has returned, when the error message is put together.
Obstacle const table("table", velkor::Box{1, 1, 1}, Frame::Identity(), "000000", 0.0f);
Obstacle const link_3("link_3", velkor::Box{1, 1, 1}, Frame::Identity(), "000000", 0.0f);

// An arm whose inverse kinematics is a plain rule: the pose at (x, y, z)
// has the one solution (x, y, z, 0, 0, 0), none when x is 10 or more; the
// solver reports restarts for the pose and reference of `restart_on`. It
// records the reference of every call.
class ScriptedArm : public TestArm {
public:
    // The tables expect this midpoint, 1 for each joint, as the solver's first reference when a
    // pose brings none. It differs from the other references used there, so a recorded call shows
    // where its reference came from.
    ScriptedArm() { min_position.assign(degrees_of_freedom, -1.0); }  // joint-range midpoints 1

    // The copy takes along the references recorded so far and then keeps its own list, so calls
    // made on a clone would not show up in the original.
    std::shared_ptr<Robot> clone() const override { return std::make_shared<ScriptedArm>(*this); }

    velkor::kinematics::IKResult _inverse_kinematics(Frame const& tcp, Values const& reference,
                                                     velkor::kinematics::IKFilter filter) override {
        // Recorded before anything can return early, so calls that find no solution count as well.
        references.push_back(reference);
        velkor::kinematics::IKResult result;
        Eigen::Vector3d const p = tcp.translation();
        // Exact comparison works here because the tests pass the same literals to the pose and to
        // restart_on, and the translation is not computed in between.
        result.restarted = restart_on && p.x() == restart_on->first && reference == restart_on->second;
        // No solution at all, and the filter is not called. This is how an unreachable pose
        // differs from a colliding one.
        if (p.x() >= 10) return result;
        velkor::kinematics::IKSolution solution{{p.x(), p.y(), p.z(), 0, 0, 0}, true, {}};
        // A rejected solution is still returned, marked invalid and with its collision detail
        // filled in, which is what lets the caller name the joint position and the two obstacles.
        solution.is_valid = filter(solution.joint_position, solution.collision);
        result.solution = solution;
        return result;
    }

    // The x of the pose and the reference that together make the solver report restarts; when
    // empty, it reports none.
    std::optional<std::pair<double, Values>> restart_on;
    std::vector<Values> references;
};

// What ScriptedArm answers for pose_at(x), so the expected values in the tables can be written
// with the same number as the pose.
Values solution_at(double x) { return {x, 0, 0, 0, 0, 0}; }
CartesianWaypoint pose_at(double x, std::optional<Values> reference = std::nullopt) {
    return CartesianWaypoint(Frame::from_translation(x, 0, 0), reference);
}
// The pose at (x, 0, 0) with its tool axis mirrored: a rotation matrix of determinant -1.
CartesianWaypoint mirrored_at(double x, std::optional<Values> reference = std::nullopt) {
    CartesianWaypoint pose = pose_at(x, reference);
    // Flipping one column leaves all three at unit length and at right angles, so only a check of
    // the determinant can tell this matrix from a rotation.
    pose.position.linear().col(2) *= -1.0;
    return pose;
}

// Rejects every position whose first entry is 1 or more, naming the table and link_3.
PointImpl::RobotCheck const clear_below_one = [](std::shared_ptr<Robot> const&, Values const& q,
                                                  CollisionDetail& detail) {
    // True means free of collision. A solution at 0.5 passes, while 1.5 is solvable but rejected.
    if (q[0] < 1) return true;
    detail.robot_obstacle = &link_3;
    detail.other_obstacle = &table;
    return false;
};

// Two joints per arm make a joint vector of four values, the left arm's first. The names "L" and
// "R" are the keys under which multi-robot points address the arms.
std::shared_ptr<TwoArmRobot> pair_of_small_arms() {
    std::vector<JointSpec> const two{{{0, 0, 0.3}, 2}, {{0, 0, 0.5}, 1}};
    auto left = std::make_shared<TestArm>(two);
    left->name = "L";
    auto right = std::make_shared<TestArm>(two);
    right->name = "R";
    return std::make_shared<TwoArmRobot>(left, right);
}

}  // namespace

TEST(TargetContainment, ConfigurationsAgainstTargets) {
    auto const arm = std::make_shared<TestArm>();
    Values const q{0.1, -0.4, 0.8, 0.2, 0.5, -0.3};
    // Differs from q in the first joint alone, by 0.1.
    Values const other{0.2, -0.4, 0.8, 0.2, 0.5, -0.3};
    Frame const tcp = arm->calculate_tcp(q);
    Eigen::Vector3d const p = tcp.translation();
    // A box reaching 0.01 to each side of the tool position at q.
    CartesianRegion const around(CartesianRegionBound{p.x() - 0.01, p.y() - 0.01, p.z() - 0.01, 0, 0},
                                 CartesianRegionBound{p.x() + 0.01, p.y() + 0.01, p.z() + 0.01, 0, 0});
    // Same position as q but with velocity, to separate targets that demand rest from those that
    // look at the pose only.
    Waypoint const moving(q, Values(6, 0.1));
    MultiRobotPoint multi;
    // "test" is the arm's own name, so even a single arm can be addressed through a multi-robot
    // target.
    multi.map["test"] = q;

    struct Case {
        char const* name;
        Point target;
        ExactPoint config;
        bool within;
    };
    // The relation is not symmetric. A Cartesian target accepts a joint configuration whose tool
    // pose matches, moving or not, but a joint target refuses a Cartesian configuration, since a
    // pose does not fix the joints. Region bounds are inclusive: q's third joint, 0.8, lies on the
    // upper bound of the region from -0.5 to 0.8. The region starting at 0.15 fails already at the
    // first joint, 0.1.
    std::vector<Case> const cases{
        {"joint at joint", q, q, true},
        {"joint at moving waypoint", q, moving, false},
        {"moving waypoint at joint", moving, q, false},
        {"moving waypoint at itself", moving, moving, true},
        {"joint at other joint", q, other, false},
        {"joint at Cartesian", q, CartesianWaypoint(tcp), false},
        {"Cartesian at its joint position", CartesianWaypoint(tcp), q, true},
        {"Cartesian at a moving joint waypoint", CartesianWaypoint(tcp), moving, true},
        {"Cartesian at another joint position", CartesianWaypoint(tcp), other, false},
        {"Cartesian at Cartesian", CartesianWaypoint(tcp), CartesianWaypoint(tcp), true},
        {"Cartesian at multi-robot", CartesianWaypoint(tcp), multi, false},
        {"region around", Region(Values(6, -0.5), Values(6, 0.8)), q, true},
        {"region beside", Region(Values(6, 0.15), Values(6, 0.8)), q, false},
        {"region at Cartesian", Region(Values(6, -0.5), Values(6, 0.8)), CartesianWaypoint(tcp), false},
        {"region at multi-robot", Region(Values(6, -0.5), Values(6, 0.8)), multi, false},
        {"Cartesian region at joint", around, q, true},
        {"Cartesian region at other joint", around, other, false},
        {"Cartesian region at Cartesian", around, CartesianWaypoint(tcp), true},
        {"multi-robot at its arm's joint", multi, q, true},
        {"multi-robot at its own copy", multi, multi, true},
        {"multi-robot at other joint", multi, other, false},
    };
    for (auto const& c : cases) EXPECT_EQ(PointImpl::is_config_within(arm, c.target, c.config), c.within) << c.name;

    // A pose whose rotation is no rotation is refused as resolution refuses
    // it (an all-zero matrix coincided with a tool turned half round x).
    Frame zero = tcp;
    zero.linear().setZero();
    expect_error([&] { PointImpl::is_config_within(arm, CartesianWaypoint(zero), q); }, "planner",
                 "The pose of a Cartesian waypoint must be a rigid transform (an orthonormal rotation and a "
                 "translation within 10000 m of the origin).");
}

TEST(TargetContainment, MultiRobotTargetsGoArmByArm) {
    auto const pair = pair_of_small_arms();
    Values const left{0.1, 0.2};
    Values const right{-0.3, 0.4};
    Frame const right_tcp = std::static_pointer_cast<TestArm>(pair->right)->calculate_tcp(right);
    MultiRobotPoint target;
    target.map["L"] = left;
    target.map["R"] = CartesianWaypoint(right_tcp);
    // No arm has this name. The entry must not get in the way, as the expected matches below show.
    target.map["unused"] = Values{5.0};
    // Each arm gets the other form than in the target: a waypoint for the bare vector, and a joint
    // position for the pose.
    MultiRobotPoint config;
    config.map["L"] = Waypoint(left);
    config.map["R"] = right;
    MultiRobotPoint lacking = config;
    // Lacks the right arm, so nothing shows that its target is met.
    lacking.map.erase("R");

    struct Case {
        char const* name;
        ExactPoint config;
        bool within;
    };
    // A joint vector is split by the arms' joint counts: {0.1, 0.2} goes to L and {-0.3, 0.4} to
    // R, so the same numbers with the arms swapped do not match. A vector of 3 or 5 values is
    // simply not within, without an error. A velocity on the left arm alone is enough to miss its
    // target at rest.
    std::vector<Case> const cases{
        {"joint vector, left first", Values{0.1, 0.2, -0.3, 0.4}, true},
        {"joint vector, right first", Values{-0.3, 0.4, 0.1, 0.2}, false},
        {"joint vector too long", Values{0.1, 0.2, -0.3, 0.4, 0.0}, false},
        {"joint vector too short", Values{0.1, 0.2, -0.3}, false},
        {"moving left arm", Waypoint(Values{0.1, 0.2, -0.3, 0.4}, Values{0.1, 0, 0, 0}), false},
        {"entry per arm", config, true},
        {"entry missing", lacking, false},
        {"Cartesian", CartesianWaypoint(right_tcp), false},
    };
    for (auto const& c : cases) EXPECT_EQ(PointImpl::is_config_within(pair, target, c.config), c.within) << c.name;

    // A single pose does not say which arm it is meant for. With a joint configuration this raises
    // an error, whereas with a multi-robot configuration, below, the answer is just false.
    expect_error([&] { PointImpl::is_config_within(pair, CartesianWaypoint(right_tcp), right); }, "planner",
                 "Cartesian waypoints are currently only supported for single arm robots.");
    EXPECT_FALSE(PointImpl::is_config_within(pair, CartesianWaypoint(right_tcp), config));

    // The start is given arm by arm, while the goal region spans all four joints of the pair. Both
    // are checked against plain joint vectors, and 1.5 leaves the goal region.
    Motion const motion("both", pair, target, Region(Values(4, -1), Values(4, 1)));
    EXPECT_TRUE(motion.is_within(pair, Waypoint(Values{0.1, 0.2, -0.3, 0.4}), Waypoint(Values(4, 0.5))));
    EXPECT_FALSE(motion.is_within(pair, Waypoint(Values{0.1, 0.2, -0.3, 0.4}), Waypoint(Values(4, 1.5))));
}

// A given configuration is returned if it lies within the target and gives nothing otherwise. With
// none given, an exact target stands for itself, while a region has no single state to offer.
TEST(TargetState, GivenOrStandingFor) {
    auto const arm = std::make_shared<TestArm>();
    Region const box(Values{0, 0}, Values{1, 1});
    CartesianWaypoint const pose(Frame::z(0.5));
    struct Case {
        char const* name;
        Point target;
        std::optional<ExactPoint> given;
        std::optional<ExactPoint> expected;
    };
    // The box runs from 0 to 1 in both joints, so {0.5, 1.0} is accepted on its edge and {0.5,
    // 1.5} is not.
    std::vector<Case> const cases{
        {"region, nothing given", box, std::nullopt, std::nullopt},
        {"region, inside given", box, Values{0.5, 1.0}, Values{0.5, 1.0}},
        {"region, outside given", box, Values{0.5, 1.5}, std::nullopt},
        {"at rest, moving given", Values{0.1, 0.2}, Waypoint(Values{0.1, 0.2}, Values{0.1, 0}), std::nullopt},
        {"at rest, at rest given", Values{0.1, 0.2}, Waypoint(Values{0.1, 0.2}), Waypoint(Values{0.1, 0.2})},
        {"Cartesian, nothing given", pose, std::nullopt, pose},
        {"joint, nothing given", Values{0.3}, std::nullopt, Values{0.3}},
    };
    for (auto const& c : cases) {
        auto const state = PointImpl::get_state(arm, c.target, c.given);
        ASSERT_EQ(state.has_value(), c.expected.has_value()) << c.name;
        if (state) EXPECT_TRUE(PointImpl::is_equal(*state, *c.expected)) << c.name;
        // is_equal treats a bare vector and a waypoint at rest as the same, so comparing the index
        // is what shows that the given form was kept.
        if (state) EXPECT_EQ(state->index(), c.expected->index()) << c.name;
    }
}

TEST(TargetResolution, WaypointInJointSpace) {
    auto const arm = std::make_shared<TestArm>();
    Values const q{0.1, -0.4, 0.8, 0.2, 0.5, -0.3};
    Frame const tcp = arm->calculate_tcp(q);
    // Each joint lies 0.1 away from q, so last_reference tells clearly which of the two was used.
    Values const near{0.2, -0.3, 0.7, 0.3, 0.4, -0.2};

    Waypoint named(Values{1, 2});
    named.name = "home";
    Waypoint output(0);
    // Two values pass for an arm of six joints: for a single arm, a joint target is taken over as
    // it stands, name included, and its size is not compared with the arm here.
    EXPECT_TRUE(PointImpl::get_waypoint_in_joint_space(named, arm, {}, output));
    EXPECT_EQ(output.name, "home");
    EXPECT_TRUE(PointImpl::get_waypoint_in_joint_space(Values{3, 4}, arm, {}, output));
    // The output held {1, 2} before; the new position replaces it and is not appended.
    EXPECT_TRUE(output.is_within(Waypoint(Values{3, 4})));

    // A Cartesian waypoint is solved near its own reference, else near the one given.
    EXPECT_TRUE(PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(tcp, near), arm, q, output));
    EXPECT_EQ(arm->last_reference, near);
    // The result is judged by the tool position and not by its joints, since several joint
    // positions can reach the same pose.
    EXPECT_LT(arm->calculate_tcp(output.position).translational_distance(tcp), 1e-6);
    EXPECT_TRUE(PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(tcp), arm, near, output));
    EXPECT_EQ(arm->last_reference, near);

    Waypoint untouched(Values{7});
    // A pose out of reach gives false and leaves the output as it was, so a caller's earlier value
    // survives a failed call.
    EXPECT_FALSE(PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(Frame::z(5)), arm, q, untouched));
    EXPECT_EQ(untouched.position, Values{7});

    // The waypoint's own reference is the one checked, although the q passed beside it has the
    // right size.
    expect_error(
        [&] {
            PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(tcp, Values{0.1, 0.2}), arm, q, output);
        },
        "planner", "The reference configuration [0.1, 0.2] has 2 values, but the robot 'test' has 6 joints.");
    // A reference that is no number would let any solution count as the nearest.
    Values with_nan = q;
    with_nan[2] = std::numeric_limits<double>::quiet_NaN();
    VelkorError const not_finite =
        error_of([&] { PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(tcp, with_nan), arm, q, output); });
    EXPECT_EQ(not_finite.category, "planner");
    // Only the beginning and end of the message are compared, which leaves open how the NaN in
    // between is printed.
    EXPECT_EQ(not_finite.message.rfind("The reference configuration [", 0), 0u) << not_finite.message;
    EXPECT_NE(not_finite.message.find("] is not finite."), std::string::npos) << not_finite.message;

    // A pose whose rotation is no rotation (a scaled one) would be reached in position only.
    Frame stretched = tcp;
    stretched.linear() *= 1.5;
    expect_error(
        [&] { PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(stretched), arm, q, output); }, "planner",
        "The pose of a Cartesian waypoint must be a rigid transform (an orthonormal rotation and a translation "
        "within 10000 m of the origin).");
}

TEST(TargetResolution, MultiRobotWaypointsAreAppendedArmByArm) {
    auto const pair = pair_of_small_arms();
    auto const right = std::static_pointer_cast<TestArm>(pair->right);
    Values const right_q{0.3, 0.6};
    Frame const right_tcp = right->calculate_tcp(right_q);
    MultiRobotPoint point;
    // The entries are added right arm first, and one belongs to no arm. The output still follows
    // the order of the robot's arms.
    point.map["R"] = CartesianWaypoint(right_tcp);
    point.map["L"] = Waypoint(Values{0.1, 0.2}, Values{0.5, 0.6});
    point.map["elsewhere"] = Values{9.0};

    Waypoint output(0);
    EXPECT_TRUE(PointImpl::get_waypoint_in_joint_space(point, pair, {0, 0, 0.2, 0.5}, output));
    ASSERT_EQ(output.position.size(), 4u);
    // The left arm keeps its own velocity, while the solved pose contributes a zero for each right
    // joint, so position and velocity stay aligned.
    EXPECT_EQ(output.velocity, (Values{0.5, 0.6, 0, 0}));
    EXPECT_EQ(right->last_reference, (Values{0.2, 0.5}));  // the right arm's slice of the reference
    EXPECT_LT(right->calculate_tcp({output.position[2], output.position[3]}).translational_distance(right_tcp), 1e-6);

    // Appended, a value too many or too few for one arm would shift the next arm's.
    struct Misfit {
        char const* name;
        decltype(MultiRobotPoint::map)::mapped_type left;
        decltype(MultiRobotPoint::map)::mapped_type right;
        std::string message;
    };
    // In the first case the errors cancel out: 1 + 3 values make the 4 the pair expects, so only a
    // count per arm finds the mistake, and the left arm is reported first. In the last case the
    // positions fit and the reported 1 is the length of the velocity.
    for (Misfit const& c : {Misfit{"one left value short, one right value over", Values{0.1}, Values{0.2, 0.3, 0.4},
                                   "The waypoint of arm 'L' has different degrees of freedom (1) than the arm (2)."},
                            Misfit{"a right value over", Values{0.1, 0.2}, Values{0.2, 0.3, 0.4},
                                   "The waypoint of arm 'R' has different degrees of freedom (3) than the arm (2)."},
                            Misfit{"a velocity short", Waypoint(Values{0.1, 0.2}, Values{0.5}), Values{0.2, 0.3},
                                   "The waypoint of arm 'L' has different degrees of freedom (1) than the arm (2)."}}) {
        MultiRobotPoint misfit;
        misfit.map["L"] = c.left;
        misfit.map["R"] = c.right;
        Waypoint misfit_output(0);
        SCOPED_TRACE(c.name);
        expect_error([&] { PointImpl::get_waypoint_in_joint_space(misfit, pair, {}, misfit_output); }, "planner",
                     c.message);
    }

    // An entry for an unknown arm is ignored, but an arm without an entry is an error, because
    // there would be nothing to fill its joints with.
    point.map.erase("R");
    Waypoint partial(0);
    expect_error([&] { PointImpl::get_waypoint_in_joint_space(point, pair, {}, partial); }, "planner",
                 "The multi-robot point has no target for the arm 'R'.");
    expect_error([&] { PointImpl::get_waypoint_in_joint_space(CartesianWaypoint(right_tcp), pair, {}, partial); },
                 "planner", "Cartesian waypoints are currently only supported for single arm robots.");
}

// Runs each pair of start and goal through a new ScriptedArm and compares either the error or the
// two positions together with the exact sequence of references the solver was given.
TEST(TargetResolution, StartAndGoal) {
    Values const joint_start{0.3, 0.1, 0.2, 0, 0, 0};
    Values const joint_goal{0.6, 0.1, 0.2, 0, 0, 0};
    Values const own_reference{0.25, 0.5, 0.5, 0.5, 0.5, 0.5};
    struct Case {
        char const* name;
        ExactPoint start;
        ExactPoint goal;
        std::optional<std::pair<double, Values>> restart_on;
        std::string message;  // empty when resolved
        Values start_position;
        Values goal_position;
        // Compared only when the pair resolves; the rows with a message leave this and the
        // positions empty.
        std::vector<Values> references;  // of the solver's calls, in order
    };
    Values const midpoint(6, 1.0);
    // One infinite value is enough to make the whole vector unusable as a reference.
    Values const unbounded_start{std::numeric_limits<double>::infinity(), 0.1, 0.2, 0, 0, 0};
    // A pose with its own reference is solved once from it, and again from the other end if that
    // led to restarts. One without is solved from the midpoint and then toward a finite joint end:
    // {midpoint, joint_start}. Two poses are both solved from the midpoint, then the goal is
    // solved again from the start's solution, solution_at(0.2). If the start was restarted, it is
    // the start that is solved again, from solution_at(0.4). An x of 1.5 is found but collides; 10
    // and 12 have no solution, which gives a different message.
    std::vector<Case> const cases{
        {"two joint positions", joint_start, joint_goal, {}, "", joint_start, joint_goal, {}},
        {"Cartesian start with its reference",
         pose_at(0.2, own_reference),
         joint_goal,
         {},
         "",
         solution_at(0.2),
         joint_goal,
         {own_reference}},
        {"Cartesian goal toward the joint start",
         joint_start,
         pose_at(0.5),
         {},
         "",
         joint_start,
         solution_at(0.5),
         {midpoint, joint_start}},
        {"Cartesian start toward the joint goal",
         pose_at(0.4),
         joint_goal,
         {},
         "",
         solution_at(0.4),
         joint_goal,
         {midpoint, joint_goal}},
        // A joint end that is no number is no reference for the other end
        // (the planner refuses such an end for what it is).
        {"Cartesian goal beside a start that is no number",
         unbounded_start,
         pose_at(0.5),
         {},
         "",
         unbounded_start,
         solution_at(0.5),
         {midpoint, midpoint}},
        {"colliding goal",
         joint_start,
         pose_at(1.5),
         {},
         "Goal state at [1.5, 0, 0, 0, 0, 0] is in collision e.g. due to obstacles 'link_3' and 'table'. "},
        {"unreachable goal", joint_start, pose_at(10), {}, "Could not find an inverse kinematics for the goal pose."},
        {"colliding start",
         pose_at(1.5),
         joint_goal,
         {},
         "Start state at [1.5, 0, 0, 0, 0, 0] is in collision e.g. due to obstacles 'link_3' and 'table'. "},
        {"unreachable start", pose_at(12), joint_goal, {}, "Could not find an inverse kinematics for the start pose."},
        {"two reachable poses: the goal follows the start",
         pose_at(0.2),
         pose_at(0.4),
         {},
         "",
         solution_at(0.2),
         solution_at(0.4),
         {midpoint, midpoint, solution_at(0.2)}},
        {"a restarted start follows the goal",
         pose_at(0.2),
         pose_at(0.4),
         std::pair{0.2, midpoint},
         "",
         solution_at(0.2),
         solution_at(0.4),
         {midpoint, midpoint, solution_at(0.4)}},
        {"only the start solved",
         pose_at(0.2),
         pose_at(1.5),
         {},
         "Goal state at joint position [1.5, 0, 0, 0, 0, 0] is in collision e.g. due to obstacles 'link_3' and "
         "'table'. "},
        {"only the goal solved",
         pose_at(1.5),
         pose_at(0.4),
         {},
         "Start state at [1.5, 0, 0, 0, 0, 0] is in collision e.g. due to obstacles 'link_3' and 'table'. "},
        {"no pose solved",
         pose_at(10),
         pose_at(1.5),
         {},
         "Could not find an inverse kinematics for both the start and goal pose."},
        {"a reference leading to restarts",
         pose_at(0.2, own_reference),
         joint_goal,
         std::pair{0.2, own_reference},
         "",
         solution_at(0.2),
         joint_goal,
         {own_reference, joint_goal}},
        {"reference of the wrong size",
         pose_at(0.2, Values{1}),
         joint_goal,
         {},
         "The reference configuration [1] has 1 values, but the robot 'test' has 6 joints."},
        {"mirrored goal",
         joint_start,
         mirrored_at(0.5),
         {},
         "The pose of a Cartesian waypoint must be a rigid transform (an orthonormal rotation and a translation "
         "within 10000 m of the origin)."},
        {"mirrored start with its reference",
         mirrored_at(0.2, own_reference),
         joint_goal,
         {},
         "The pose of a Cartesian waypoint must be a rigid transform (an orthonormal rotation and a translation "
         "within 10000 m of the origin)."},
        {"multi-robot start alone",
         MultiRobotPoint{},
         joint_goal,
         {},
         "Multi-robot points are currently only supported when used for both start and goal."},
        {"multi-robot goal alone",
         joint_start,
         MultiRobotPoint{},
         {},
         "Multi-robot points are currently only supported when used for both start and goal."},
    };
    for (auto const& c : cases) {
        // A new arm for each row, so that its recorded references start out empty.
        auto const arm = std::make_shared<ScriptedArm>();
        arm->restart_on = c.restart_on;
        int checks = 0;
        PointImpl::RobotCheck const counted = [&](std::shared_ptr<Robot> const& robot, Values const& q,
                                                  CollisionDetail& detail) {
            ++checks;
            // The check must receive the very robot that was passed in and not a clone of it.
            EXPECT_EQ(robot, arm);
            return clear_below_one(robot, q, detail);
        };
        Waypoint start(0);
        Waypoint goal(0);
        auto const resolve = [&] {
            PointImpl::get_start_goal_waypoints(c.start, c.goal, start, goal, arm, counted, counted);
        };
        // An expected message stands for failure, so the outputs and the recorded calls are left
        // unchecked for these rows.
        if (!c.message.empty()) {
            SCOPED_TRACE(c.name);
            expect_error(resolve, "planner", c.message);
            continue;
        }
        resolve();
        EXPECT_EQ(start.position, c.start_position) << c.name;
        EXPECT_EQ(goal.position, c.goal_position) << c.name;
        EXPECT_EQ(arm->references, c.references) << c.name;
        // ScriptedArm runs the filter once for each pose within reach, so the counts agree as long
        // as nothing else is checked. Two joint ends lead to no solver call and therefore to no
        // check here: judging them is left to the caller.
        EXPECT_EQ(checks, int(c.references.size())) << c.name;
    }
}

TEST(TargetResolution, ChecksMayBeLeftOutAndRobotsMustFit) {
    auto const arm = std::make_shared<ScriptedArm>();
    Waypoint start(0);
    Waypoint goal(0);
    // clear_below_one would reject this goal. With null checks any solution found is accepted.
    PointImpl::get_start_goal_waypoints(Values{0.1, 0, 0, 0, 0, 0}, pose_at(1.5), start, goal, arm, nullptr, nullptr);
    EXPECT_EQ(goal.position, solution_at(1.5));

    auto const pair = pair_of_small_arms();
    expect_error(
        [&] {
            PointImpl::get_start_goal_waypoints(Values{0, 0, 0, 0}, pose_at(0.5), start, goal, pair, nullptr, nullptr);
        },
        "planner", "Cartesian waypoints are currently only supported for single arm robots.");
    // A missing robot is reported as an error before the pose needs a solver.
    expect_error(
        [&] { PointImpl::get_start_goal_waypoints(Values{0}, pose_at(0.5), start, goal, nullptr, nullptr, nullptr); },
        "planner", "Please pass a valid 'robot' to resolve the target.");
}

TEST(TargetResolution, MultiRobotStartAndGoal) {
    auto const pair = pair_of_small_arms();
    auto const scripted = std::make_shared<ScriptedArm>();
    scripted->name = "R";
    // The pair now has 2 + 6 joints, so the right arm's values begin at index 2 of the eight.
    pair->right = scripted;

    MultiRobotPoint start;
    start.map["L"] = Values{0.1, 0.2};
    // The right arm's start is a joint waypoint, which makes its six values available as the
    // reference for its Cartesian goal.
    start.map["R"] = Waypoint(solution_at(0.3));
    start.map["spare"] = Values{1.0};
    MultiRobotPoint goal;
    goal.map["R"] = pose_at(0.5);
    goal.map["L"] = Waypoint(Values{0.3, 0.4}, Values{0.1, 0.1});

    std::vector<std::shared_ptr<Robot>> checked;
    PointImpl::RobotCheck const check = [&](std::shared_ptr<Robot> const& robot, Values const&, CollisionDetail&) {
        checked.push_back(robot);
        return true;
    };
    Waypoint start_output(0);
    Waypoint goal_output(0);
    PointImpl::get_start_goal_waypoints(start, goal, start_output, goal_output, pair, check, check);
    // The first two values belong to L and the remaining six to R, although the goal map was
    // filled in the opposite order.
    EXPECT_EQ(start_output.position, (Values{0.1, 0.2, 0.3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(goal_output.position, (Values{0.3, 0.4, 0.5, 0, 0, 0, 0, 0}));
    // The left goal brings its velocity along, and the solved right goal is padded with zeros.
    EXPECT_EQ(goal_output.velocity, (Values{0.1, 0.1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(scripted->references.back(), solution_at(0.3));  // toward the arm's own start
    // Without this, the loop below would pass trivially if the check had never been called.
    ASSERT_FALSE(checked.empty());
    for (auto const& robot : checked) EXPECT_EQ(robot, scripted);  // the checks see the arm

    // One value too many for the left arm would shift the right arm's.
    MultiRobotPoint long_goal = goal;
    // Here the message speaks of "the goal of arm 'L'", so it tells the two ends apart, which
    // resolving a single waypoint cannot do.
    long_goal.map["L"] = Values{0.3, 0.4, 0.5};
    expect_error(
        [&] { PointImpl::get_start_goal_waypoints(start, long_goal, start_output, goal_output, pair, check, check); },
        "planner", "The goal of arm 'L' has different degrees of freedom (3) than the arm (2).");

    // "spare" in the start is ignored, but the goal must name both arms.
    goal.map.erase("R");
    expect_error(
        [&] { PointImpl::get_start_goal_waypoints(start, goal, start_output, goal_output, pair, check, check); },
        "planner", "The multi-robot goal has no target for the arm 'R'.");
}

// While one arm's Cartesian entry is checked, every other arm stands where it
// is known to stand at the same end: at its joint entry, at its solution once
// solved, at its Cartesian entry's reference configuration before that; an
// arm known nowhere is not placed.
TEST(TargetResolution, MultiRobotArmsAreCheckedBesideEachOther) {
    using Entry = decltype(MultiRobotPoint::map)::mapped_type;
    // The first joint differs between 0.1 here and 0.9 below, so the single number noted for each
    // check identifies where the other arm's position came from.
    Values const rest = solution_at(0.1);
    Values const reference = solution_at(0.9);
    struct Case {
        char const* name;
        Entry left_start;
        Entry left_goal;
        Entry right_goal;
        // Per check, in order: the end, the arm checked and the first joint
        // of the other arm where it stood ("-" when never placed).
        std::vector<std::string> seen;
    };
    // A pose without its own reference is checked twice, from the midpoint and then toward the
    // other end; one with a reference is checked once. In the third row L is solved while nothing
    // is known of R, hence "-", and R is then checked beside L's solution, 0.3. In the fourth, R's
    // reference puts it at 0.9 while L is solved, and afterwards R is checked beside 0.3.
    std::vector<Case> const cases{
        {"a pose beside an earlier joint arm", rest, solution_at(0.7), pose_at(0.5),
         {"goal R beside 0.7", "goal R beside 0.7"}},
        {"a pose beside a later joint arm", rest, pose_at(0.3), solution_at(0.8),
         {"goal L beside 0.8", "goal L beside 0.8"}},
        {"the second pose beside the first one's solution", rest, pose_at(0.3), pose_at(0.5),
         {"goal L beside -", "goal L beside -", "goal R beside 0.3", "goal R beside 0.3"}},
        {"the first pose beside the second one's reference", rest, pose_at(0.3), pose_at(0.5, reference),
         {"goal L beside 0.9", "goal L beside 0.9", "goal R beside 0.3"}},
        {"a start pose beside the other arm's start", pose_at(0.2, solution_at(0.2)), rest, rest,
         {"start L beside 0.1"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const left = std::make_shared<ScriptedArm>();
        left->name = "L";
        auto const right = std::make_shared<ScriptedArm>();
        right->name = "R";
        auto const pair = std::make_shared<TwoArmRobot>(left, right);
        // Stands in for the environment: the pose callback notes where each arm was last put, and
        // the checks read it back.
        std::map<std::string, Values> world;
        PointImpl::RobotPose const pose = [&](std::shared_ptr<Robot> const& robot, Values const& q) {
            world[std::static_pointer_cast<RobotArm>(robot)->name] = q;
        };
        std::vector<std::string> seen;
        auto const recording = [&](std::string const& end) -> PointImpl::RobotCheck {
            // `end` is copied because the returned check outlives the parameter it refers to;
            // `seen` and `world` live until the end of the loop pass and can be held by reference.
            return [&, end](std::shared_ptr<Robot> const& robot, Values const&, CollisionDetail&) {
                std::string const name = std::static_pointer_cast<RobotArm>(robot)->name;
                // Looked up at the moment of the check, so an arm placed too late, or left
                // standing from the other end, shows up in the record.
                auto const other = world.find(name == "L" ? "R" : "L");
                seen.push_back(end + " " + name + " beside " +
                               (other == world.end() ? "-" : velkor::format_vector({other->second[0]}, 4)));
                return true;
            };
        };
        MultiRobotPoint start;
        start.map["L"] = c.left_start;
        start.map["R"] = rest;
        MultiRobotPoint goal;
        goal.map["L"] = c.left_goal;
        goal.map["R"] = c.right_goal;
        Waypoint start_output(0);
        Waypoint goal_output(0);
        // The two checks are told apart by their label, and the last argument is what moves the
        // arms. Calls that leave it out, as in the other tests, do without placing them.
        PointImpl::get_start_goal_waypoints(start, goal, start_output, goal_output, pair, recording("start"),
                                            recording("goal"), pose);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(TargetResolution, CartesianGoalFilteredByTheCollisionCheck) {
    auto const arm = std::make_shared<TestArm>();
    velkor::Environment environment(arm);
    PointImpl::RobotCheck const free = [&](std::shared_ptr<Robot> const& robot, Values const& q,
                                           CollisionDetail& detail) {
        // check_collision returns true on a collision, while a RobotCheck returns true when the
        // position is free, hence the negation.
        return !environment.check_collision(robot, q, detail);
    };
    Values const start(6, 0.0);
    // Computed from a joint position, so the pose is certain to be within the arm's reach.
    Frame const goal_pose = arm->calculate_tcp({0.1, -0.4, 0.8, 0.2, 0.5, -0.3});

    Waypoint start_output(0);
    Waypoint goal_output(0);
    PointImpl::get_start_goal_waypoints(start, CartesianWaypoint(goal_pose), start_output, goal_output, arm, free,
                                        free);
    EXPECT_EQ(start_output.position, start);
    EXPECT_EQ(arm->last_reference, start);  // solved toward the start
    // The solver may settle on other joint values than those the pose was made from, so the tool
    // position is compared.
    EXPECT_LT(arm->calculate_tcp(goal_output.position).translational_distance(goal_pose), 1e-6);
    EXPECT_FALSE(environment.check_collision(arm, goal_output.position));

    // A table where the tool has to go: every solution collides.
    environment.add_obstacle("table", velkor::Box{0.1f, 0.1f, 0.1f}, goal_pose, "000000", 0.0f);
    VelkorError const error = error_of([&] {
        PointImpl::get_start_goal_waypoints(start, CartesianWaypoint(goal_pose), start_output, goal_output, arm,
                                            free, free);
    });
    EXPECT_EQ(error.category, "planner");
    std::string const& message = error.message;
    // The joint values and the name of the link depend on the solution the solver ends with, so
    // only the fixed parts of the message are compared.
    EXPECT_EQ(message.rfind("Goal state at [", 0), 0u) << message;
    EXPECT_NE(message.find("] is in collision e.g. due to obstacles 'link"), std::string::npos) << message;
    // The last 15 characters are exactly "' and 'table'. ", with the trailing space, so the table
    // must be the second obstacle named.
    EXPECT_EQ(message.substr(message.size() - 15), "' and 'table'. ") << message;
}

TEST(TargetResolution, MultiRobotPointsOnADualArm) {
    std::filesystem::path const fixtures = std::filesystem::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf";
    // The file path is relative and is looked up in the fixtures directory passed to
    // load_from_json.
    nlohmann::json const arm = {{"model", "custom"},
                                {"file_path", "arm.urdf"},
                                {"base_link_name", "base_link"},
                                {"end_link_names", {"flange"}}};
    auto const robot = std::dynamic_pointer_cast<velkor::robots::DualArm>(
        Robot::load_from_json(nlohmann::json{{"model", "dual_arm"}, {"children", {arm, arm}}}, fixtures));
    // The cast gives null if the loader returned another kind of robot, and the lines below would
    // then dereference it.
    ASSERT_TRUE(robot);
    // Both children come from the same description, so they need distinct names before a
    // multi-robot point can address them.
    robot->left->name = "L";
    robot->right->name = "R";
    // Shifts each joint of the arm's default reference by the same offset, which yields distinct
    // configurations close to one another.
    auto const near_middle = [](RobotArm const& a, double offset) {
        Values q = a.default_reference();
        for (double& value : q) value += offset;
        return q;
    };
    Values const left_start = near_middle(*robot->left, 0.1);
    Values const left_goal = near_middle(*robot->left, -0.1);
    Values const right_start = near_middle(*robot->right, 0.05);
    // The pose belongs to a configuration 0.1 per joint away from the right arm's start (0.15
    // against 0.05), so a solution exists close to the reference used.
    Frame const right_goal = robot->right->calculate_tcp(near_middle(*robot->right, 0.15));

    MultiRobotPoint start;
    // Again filled right arm first, while the expected vector below has the left arm's values in
    // front.
    start.map["R"] = right_start;
    start.map["L"] = left_start;
    MultiRobotPoint goal;
    goal.map["L"] = left_goal;
    goal.map["R"] = CartesianWaypoint(right_goal);
    Waypoint start_output(0);
    Waypoint goal_output(0);
    PointImpl::get_start_goal_waypoints(start, goal, start_output, goal_output, robot, nullptr, nullptr);

    // The boundary between the two arms in the combined vectors.
    std::size_t const left_dof = left_start.size();
    Values expected_start = left_start;
    expected_start.insert(expected_start.end(), right_start.begin(), right_start.end());
    EXPECT_EQ(start_output.position, expected_start);
    ASSERT_EQ(goal_output.position.size(), robot->get_degrees_of_freedom());
    // The left goal is given in joint space and passes through unchanged, so it is compared
    // exactly; the right one is solved, so its tool position only has to agree within 1e-4.
    EXPECT_EQ(Values(goal_output.position.begin(), goal_output.position.begin() + std::ptrdiff_t(left_dof)),
              left_goal);
    Values const right_solution(goal_output.position.begin() + std::ptrdiff_t(left_dof), goal_output.position.end());
    EXPECT_LT(robot->right->calculate_tcp(right_solution).translational_distance(right_goal), 1e-4);

    // The resolved pair satisfies the multi-robot targets it came from.
    EXPECT_TRUE(PointImpl::is_config_within(robot, start, ExactPoint(start_output)));
    EXPECT_TRUE(PointImpl::is_config_within(robot, goal, ExactPoint(goal_output)));
}
