/*
 * Checks how joint-space and Cartesian targets are built and when a waypoint counts as meeting
 * one. Many checks sit in tables of named cases with the expected answer, and a loop runs
 * is_within over each table and prints the case's name on failure. Cartesian targets are first
 * compared with Cartesian waypoints, then with joint waypoints, where a TestArm turns the joints
 * into a pose. NaN and lists of the wrong length must give a plain false, whereas a region frame
 * that is not rigid must throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/targets/cartesian_region.hpp>
#include <velkor/targets/cartesian_waypoint.hpp>
#include <velkor/targets/region.hpp>
#include <velkor/targets/waypoint.hpp>

#include "support/not_a_number.hpp"
#include "support/test_arm.hpp"

using velkor::CartesianRegion;
using velkor::CartesianRegionBound;
using velkor::CartesianWaypoint;
using velkor::Frame;
using velkor::Region;
using velkor::Waypoint;
using velkor::testing::TestArm;
using Values = std::vector<double>;

namespace {
using velkor::testing::not_a_number;
}  // namespace

TEST(Waypoint, ConstructorsSizeTheLists) {
    Waypoint const listed{0.1, 0.2};
    EXPECT_EQ(listed.position, (Values{0.1, 0.2}));
    EXPECT_EQ(listed.velocity, (Values{0, 0}));
    EXPECT_EQ(listed.acceleration, (Values{0, 0}));

    // The velocity list is kept as given, even though three entries do not match six positions.
    // The missing acceleration list is sized from the positions, hence six zeros.
    Waypoint const moving(Values(6, 1.0), Values{1, 2, 3});
    EXPECT_EQ(moving.velocity, (Values{1, 2, 3}));
    EXPECT_EQ(moving.acceleration, Values(6, 0.0));

    // Parentheses around an integer give a joint count, while braces give the positions
    // themselves: Waypoint(0) has no joints, but Waypoint{0.0} has one joint at zero.
    Waypoint const empty(0);
    EXPECT_TRUE(empty.position.empty() && empty.velocity.empty() && empty.acceleration.empty());
    EXPECT_EQ(Waypoint(3).acceleration, Values(3, 0.0));
    EXPECT_TRUE(listed.name.empty());
    EXPECT_EQ(listed.origin.matrix(), Eigen::Matrix4d::Identity());
}

TEST(Waypoint, CoincidesWithinTheJointTolerance) {
    struct Case {
        char const* name;
        Waypoint a;
        Waypoint b;
        bool coincide;
    };
    // The pairs 0.5e-7 and 2e-7 apart bracket the tolerance from both sides. Velocity counts as
    // well, and a velocity list shorter than the positions matches only one of the same length.
    // NaN does not even match itself, so a comparison has to be written so that NaN fails it.
    std::vector<Case> const cases{
        {"equal", Waypoint{0.5, 1.0}, Waypoint{0.5, 1.0}, true},
        {"half the tolerance apart", Waypoint{0.5, 1.0}, Waypoint{0.5, 1.0 + 0.5e-7}, true},
        {"twice the tolerance apart", Waypoint{0.5, 1.0}, Waypoint{0.5, 1.0 + 2e-7}, false},
        {"moving against resting", Waypoint(Values{0.5}, Values{0.1}), Waypoint{0.5}, false},
        {"different joint counts", Waypoint{0.0, 0.0}, Waypoint{0.0, 0.0, 0.0}, false},
        {"short velocity list", Waypoint(Values{0.5, 1.0}, Values{0.1}), Waypoint{0.5, 1.0}, false},
        {"both short alike", Waypoint(Values{0.5, 1.0}, Values{0.1}), Waypoint(Values{0.5, 1.0}, Values{0.1}), true},
        {"NaN position", Waypoint{not_a_number}, Waypoint{not_a_number}, false},
        {"NaN velocity", Waypoint(Values{0.0}, Values{not_a_number}), Waypoint{0.0}, false},
        {"empty", Waypoint(0), Waypoint(0), true},
    };
    // Both directions are tried because the answer must not depend on which side is asked. With
    // two joints against three, a loop over the shorter list alone would find nothing wrong.
    for (auto const& c : cases) {
        EXPECT_EQ(c.a.is_within(c.b), c.coincide) << c.name;
        EXPECT_EQ(c.b.is_within(c.a), c.coincide) << c.name;
    }
}

TEST(Region, HoldsPositionsInsideItsBoundsIncluded) {
    Region const box(Values{0, 0}, Values{1, 1});
    // The omitted velocity and acceleration bounds become zeros, one per joint. They do not
    // restrict membership: the waypoint moving at 5.0 below is still inside.
    EXPECT_EQ(box.min_velocity, (Values{0, 0}));
    EXPECT_EQ(box.max_acceleration, (Values{0, 0}));
    struct Case {
        char const* name;
        Region region;
        Waypoint waypoint;
        bool within;
    };
    // Bounds are inclusive but exact, so 1.0000001 is already out. Joints beyond the bounds are
    // unconstrained, which is why a region without bounds holds everything, but a lower bound
    // without its upper partner holds nothing.
    std::vector<Case> const cases{
        {"on the bound", box, Waypoint{1.0, 0.0}, true},
        {"moving on the bound", box, Waypoint(Values{1.0, 0.0}, Values{5.0, 5.0}), true},
        {"just outside", box, Waypoint{1.0000001, 0.0}, false},
        {"below", box, Waypoint{0.5, -0.1}, false},
        {"NaN position", box, Waypoint{not_a_number, 0.5}, false},
        {"too few joints", box, Waypoint{0.5}, false},
        {"extra joints are free", box, Waypoint{0.5, 0.5, 99.0}, true},
        {"short upper bounds", Region(Values{0, 0}, Values{1}), Waypoint{0.5, 0.5}, false},
        {"no bounds", Region(), Waypoint{123.0, -4.0}, true},
    };
    for (auto const& c : cases) EXPECT_EQ(c.region.is_within(c.waypoint), c.within) << c.name;
}

TEST(CartesianWaypoint, CoincidesWithinTheCartesianTolerance) {
    CartesianWaypoint const base(Frame::from_euler(0.3, 0.2, 0.1, 0.1, 0.2, 0.3));
    EXPECT_EQ(base.velocity.matrix(), Eigen::Matrix4d::Identity());
    EXPECT_FALSE(base.reference_config.has_value());
    // The motion is applied on the left, so it acts in world axes. A turn about world z therefore
    // also shifts the point: at 0.36 m from the axis, 0.5e-4 rad moves it about 0.018 mm, less
    // than the 0.05 mm accepted on its own.
    auto const moved = [&](Frame const& by) { return CartesianWaypoint(Frame(by * base.position)); };
    struct Case {
        char const* name;
        CartesianWaypoint other;
        bool coincide;
    };
    // The reference configuration is ignored, whereas a velocity or acceleration frame other than
    // the identity breaks the match even at the same pose.
    std::vector<Case> const cases{
        {"same pose, other reference", CartesianWaypoint(base.position, Values{1, 2}), true},
        {"0.05 mm apart", moved(Frame::x(0.5e-4)), true},
        {"0.5 mm apart", moved(Frame::x(0.5e-3)), false},
        {"turned by 0.5e-4 rad", moved(Frame::Rz(0.5e-4)), true},
        {"turned by 2e-4 rad", moved(Frame::Rz(2e-4)), false},
        {"moving", CartesianWaypoint(base.position, Frame::x(0.01)), false},
        {"accelerating", CartesianWaypoint(base.position, Frame(), Frame::Rx(0.01)), false},
        {"NaN position", CartesianWaypoint(Frame::from_translation(not_a_number, 0, 0)), false},
    };
    for (auto const& c : cases) EXPECT_EQ(base.is_within(c.other), c.coincide) << c.name;
}

TEST(CartesianRegion, HoldsPositionsInItsOwnFrame) {
    CartesianRegion region(CartesianRegionBound{-0.1, -1, -1, 0, 0}, CartesianRegionBound{0.1, 1, 1, 0, 0});
    region.origin = Frame::x(1.0);
    struct Case {
        char const* name;
        CartesianWaypoint waypoint;
        bool within;
    };
    // With the origin at x = 1, local bounds of ±0.1 cover world x from 0.9 to 1.1. World 0.05
    // would fit the raw bounds but lies at local -0.95. Unlike a joint region, this one turns away
    // a moving waypoint.
    std::vector<Case> const cases{
        {"inside", CartesianWaypoint(Frame::from_translation(1.05, 0, 0)), true},
        {"orientation is not tested", CartesianWaypoint(Frame::from_euler(1.05, 0, 0, 1, 2, 3)), true},
        {"outside in the region's frame", CartesianWaypoint(Frame::from_translation(0.05, 0, 0)), false},
        {"moving", CartesianWaypoint(Frame::from_translation(1.05, 0, 0), Frame::x(0.01)), false},
        {"NaN", CartesianWaypoint(Frame::from_translation(1.05, not_a_number, 0)), false},
    };
    for (auto const& c : cases) EXPECT_EQ(region.is_within(c.waypoint), c.within) << c.name;

    // A turned frame: world (1, 0.05, 0) lies at local (0.05, 0, 0).
    CartesianRegion turned(CartesianRegionBound{0.04, -0.01, -0.01, 0, 0},
                           CartesianRegionBound{0.06, 0.01, 0.01, 0, 0});
    turned.origin = Frame(Frame::x(1.0) * Frame::Rz(M_PI / 2));
    EXPECT_TRUE(turned.is_within(CartesianWaypoint(Frame::from_translation(1, 0.05, 0))));
    // Without the rotation this point would land at local (0.05, 0, 0) and pass; with it, it lies
    // at (0, -0.05, 0).
    EXPECT_FALSE(turned.is_within(CartesianWaypoint(Frame::from_translation(1.05, 0, 0))));

    // A flat region (a surface to place on) in a moved and turned frame:
    // points placed on its bounds through the frame are within it, though
    // the frame's inverse brings them back only up to rounding; a point a
    // micrometre off is not.
    CartesianRegion flat(CartesianRegionBound{-0.2, -0.1, 0.01, 0, 0}, CartesianRegionBound{0.2, 0.1, 0.01, 0, 0});
    flat.origin = Frame::from_euler(0.7, -0.3, 0.45, 0.3, -0.2, 1.1);
    // The fixed seed keeps the sequence of points the same on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> along(-1.0, 1.0);
    for (int n = 0; n < 200; ++n) {
        // Every fourth point lies exactly on the upper x bound and the one after it exactly on the
        // lower y bound, so rounding is tested on the edges as well as across the flat z.
        double const x = n % 4 == 0 ? 0.2 : 0.2 * along(rng);
        double const y = n % 4 == 1 ? -0.1 : 0.1 * along(rng);
        Frame const on_bound(flat.origin * Frame::from_translation(x, y, 0.01));
        EXPECT_TRUE(flat.is_within(CartesianWaypoint(on_bound))) << n;
        // The extra micrometre is added before the frame is applied, so it points along the
        // region's own z, off the surface.
        Frame const off(flat.origin * Frame::from_translation(x, y, 0.01 + 1e-6));
        EXPECT_FALSE(flat.is_within(CartesianWaypoint(off))) << n;
    }

    CartesianRegion const placed(Frame::y(2.0));
    EXPECT_EQ(placed.origin.translation(), Eigen::Vector3d(0, 2, 0));
    EXPECT_EQ(placed.max_position.z, 0.0);

    // A frame that is no rigid transform has no such local position: with a
    // scaled one, (1.08, 0, 0), inside by the frame's inverse, was found
    // outside. Such a frame is refused, also for a joint position on an arm.
    for (double const scale : {2.0, -1.0}) {
        // A fresh copy for each scale, so the factors do not multiply up.
        CartesianRegion distorted = region;
        // Scaling by -1 keeps the columns orthonormal and only flips the handedness, so checking
        // lengths and right angles alone would miss it.
        distorted.origin.linear().col(0) *= scale;
        for (bool const on_arm : {false, true}) {
            try {
                on_arm ? distorted.is_within(Waypoint(Values(6, 0.0)), std::make_shared<TestArm>())
                       : distorted.is_within(CartesianWaypoint(Frame::from_translation(1.08, 0, 0)));
                // Reached only if nothing was thrown. The other expectations sit in the catch
                // block, so without this line a quiet return would pass.
                ADD_FAILURE() << scale << " " << on_arm << ": no error";
            } catch (velkor::VelkorError const& e) {
                EXPECT_EQ(e.category, "planner");
                EXPECT_EQ(e.message, "The frame of a Cartesian region must be a rigid transform (an orthonormal "
                                     "rotation and a translation within 10000 m of the origin).");
            }
        }
    }
}

TEST(Targets, JointWaypointsOnAnArm) {
    auto const arm = std::make_shared<TestArm>();
    Values const q{0.1, -0.4, 0.8, 0.2, 0.5, -0.3};
    // The expected pose comes from the arm itself, so the checks below do not depend on its
    // dimensions.
    Frame const tcp = arm->calculate_tcp(q);

    CartesianWaypoint const at_tcp(tcp);
    EXPECT_TRUE(at_tcp.is_within(Waypoint(q, Values(6, 0.7)), arm));  // the joint velocity plays no part
    EXPECT_FALSE(CartesianWaypoint(Frame(Frame::z(1e-3) * tcp)).is_within(Waypoint(q), arm));
    EXPECT_FALSE(CartesianWaypoint(tcp, Frame::x(1e-4)).is_within(Waypoint(q), arm));
    EXPECT_FALSE(at_tcp.is_within(Waypoint{0.1, 0.2}, arm));  // does not fit the arm

    Eigen::Vector3d const p = tcp.translation();
    // A box reaching 1 cm to each side of the tool position, with its bounds given directly in the
    // coordinates of the arm's pose.
    CartesianRegion const around(CartesianRegionBound{p.x() - 0.01, p.y() - 0.01, p.z() - 0.01, 0, 0},
                                 CartesianRegionBound{p.x() + 0.01, p.y() + 0.01, p.z() + 0.01, 0, 0});
    EXPECT_TRUE(around.is_within(Waypoint(q), arm));
    // Only the first joint differs, by 0.9 rad, which is enough to carry the tool out of the box.
    EXPECT_FALSE(around.is_within(Waypoint(Values{1.0, -0.4, 0.8, 0.2, 0.5, -0.3}), arm));
    EXPECT_FALSE(around.is_within(Waypoint{0.1}, arm));
}
