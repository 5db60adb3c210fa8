/*
 * Checks how straight, circular and blended paths turn a speed and a sampling period into tool
 * frames, and how a motion object holds such a path. The path tests build a path from frames,
 * sample it with calculate_path, and compare frame counts, positions and orientations with values
 * worked out by hand. One step covers velocity times delta_time, and most expected numbers follow
 * from dividing a length by that step. Invalid geometry or sampling values must surface as a
 * VelkorError of category "planner", in many cases only when the path is sampled. The motion tests
 * cover which robot and path pointers are kept and which of the two speeds drives the sampling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/motions/blended_path.hpp>
#include <velkor/motions/circular_path.hpp>
#include <velkor/motions/linear_path.hpp>
#include <velkor/motions/path_following_motion.hpp>
#include <velkor/motions/path_type.hpp>

#include "support/test_arm.hpp"

using velkor::BlendedPath;
using velkor::CircularPath;
using velkor::Frame;
using velkor::LinearPath;
using velkor::PathFollowingMotion;
using velkor::PathType;
using velkor::VelkorError;

namespace {

Frame at(double x, double y, double z = 0.0) { return Frame::from_translation(x, y, z); }

Eigen::Vector3d p(Frame const& f) { return f.translation(); }

::testing::AssertionResult near(Eigen::Vector3d const& actual, Eigen::Vector3d const& expected,
                                double tolerance = 1e-9) {
    // A NaN in either vector makes this comparison false, so a broken frame fails the check
    // instead of slipping through.
    if ((actual - expected).norm() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.transpose() << ") is not (" << expected.transpose() << ")";
}

::testing::AssertionResult same_rotation(Frame const& actual, Eigen::Matrix3d const& expected) {
    // The norm runs over all nine matrix entries of the difference, and the position is ignored;
    // tests that care about both pair this with near().
    if ((actual.linear() - expected).norm() <= 1e-9) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotation\n" << actual.linear() << "\nis not\n" << expected;
}

// Counts repeats on purpose: where two pieces of a path join, the same position may be produced
// once or twice, and the tests pin down which.
std::size_t count_at(std::vector<Frame> const& frames, Eigen::Vector3d const& position) {
    std::size_t n = 0;
    // The comparison yields a bool that adds 0 or 1 to the count.
    for (auto const& f : frames) n += (p(f) - position).norm() < 1e-9;
    return n;
}

// On a circle of radius 1 this angle in radians is also the arc length, about 1.5708, which the
// frame counts below rely on.
double const quarter = M_PI / 2.0;

}  // namespace

// Runs one table of paths through the common PathType interface and checks the number of frames
// and both ends. A line keeps a fixed step and may stop short of its goal, whereas an arc fits
// whole steps to its length and lands on its end.
TEST(Path, FrameCountsAndEnds) {
    struct Case {
        char const* name;
        std::shared_ptr<PathType> path;
        double velocity;
        double delta_time;
        // Expected size of the result; with 0 the two positions below are not looked at.
        std::size_t frames;
        Eigen::Vector3d first;
        Eigen::Vector3d last;
    };
    Eigen::Vector3d const origin = Eigen::Vector3d::Zero();
    // Lines: 1 m in steps of 0.5 * 0.3 = 0.15 gives 6 whole steps, so 7 frames ending at 0.9;
    // steps of 0.125 give 8, so 9 frames ending at 1. The quarter circle holds 31 whole steps of
    // 0.05 in 1.5708, so 32 frames, and an arc keeps both ends even when one step exceeds it.
    // Collinear waypoints and a reversal get no arc: the two lines are sampled in full and the
    // corner appears twice, 9 + 9 = 18 and 9 + 5 = 14.
    std::vector<Case> const cases{
        {"line, period not dividing", std::make_shared<LinearPath>(at(0, 0), at(1, 0)), 0.5, 0.3, 7, origin,
         {0.9, 0, 0}},
        {"line, period dividing", std::make_shared<LinearPath>(at(0, 0), at(1, 0)), 0.5, 0.25, 9, origin,
         {1, 0, 0}},
        {"line shorter than one step", std::make_shared<LinearPath>(at(0, 0), at(0.01, 0)), 1.0, 0.1, 1, origin,
         origin},
        {"quarter circle", std::make_shared<CircularPath>(at(1, 0), at(0, 1), std::vector<double>{0, 0, 0}, false),
         0.1, 0.5, 32, {1, 0, 0}, {0, 1, 0}},
        {"arc shorter than one step",
         std::make_shared<CircularPath>(at(1, 0), at(0, 1), std::vector<double>{0, 0, 0}, false), 10.0, 1.0, 2,
         {1, 0, 0}, {0, 1, 0}},
        {"blend of two waypoints", std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), at(1, 0)}, false),
         0.5, 0.25, 9, origin, {1, 0, 0}},
        {"blend of one waypoint", std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0)}, 0.2, false), 0.5,
         0.25, 0, origin, origin},
        {"collinear waypoints",
         std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), at(1, 0), at(2, 0)}, false), 0.5, 0.25, 18,
         origin, {2, 0, 0}},
        {"reversal", std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), at(1, 0), at(0.5, 0)}, false), 0.5,
         0.25, 14, origin, {0.5, 0, 0}},
        // 16 frames up to the blend, 7 on the arc (n = 6), 17 after it.
        {"corner blend", std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), at(1, 0), at(1, 1)}, false),
         0.1, 0.5, 40, origin, {1, 1, 0}},
    };
    for (auto const& c : cases) {
        auto const frames = c.path->calculate_path(c.velocity, c.delta_time);
        // A wrong count stops the whole test here, since the end positions would then mean little.
        ASSERT_EQ(frames.size(), c.frames) << c.name;
        // front() and back() are undefined on an empty vector, which is the valid result for a
        // single waypoint.
        if (frames.empty()) continue;
        EXPECT_TRUE(near(p(frames.front()), c.first)) << c.name;
        EXPECT_TRUE(near(p(frames.back()), c.last)) << c.name;
    }
}

// Where a path ends, whatever the speed at which it is sampled: the line's
// goal and the last waypoint of a blended path (the frames of both may stop
// short of it); an arc's last frame is its end at every speed, so it names
// none, and neither does a blended path of a single waypoint.
TEST(Path, EndFrames) {
    // The goal is turned as well as moved, so comparing whole matrices also covers orientation.
    // The comparison is exact: the end frame must be the given one, not a recomputed one.
    Frame const goal = Frame::from_euler(1, 0.5, 0, 0.2, 0, 1.0);
    EXPECT_EQ(LinearPath(at(0, 0), goal).end_frame().value().matrix(), goal.matrix());
    EXPECT_EQ(BlendedPath(std::vector<Frame>{at(0, 0), at(1, 0), goal}, false).end_frame().value().matrix(),
              goal.matrix());
    // A single waypoint is accepted here because the radius is given; the constructor that takes
    // no radius refuses it, as BadInputsAreRejected checks.
    EXPECT_FALSE(BlendedPath(std::vector<Frame>{at(0, 0)}, 0.2, false).end_frame());
    EXPECT_FALSE(CircularPath(at(1, 0), at(0, 1), std::vector<double>{0, 0, 0}, false).end_frame());
}

// The line is 1 m long and turns by 1 rad, so distance travelled and angle turned are the same
// number at every frame: frame 3 lies at x = 0.45 and is turned by 0.45 rad about z. This shows
// that orientation advances in proportion to distance, and that the shortened end at 0.9 is also
// turned by only 0.9.
TEST(Path, LineStepsAtTheVelocityAndTurnsTheTool) {
    LinearPath const line(at(0, 0), Frame::from_euler(1, 0, 0, 0, 0, 1.0));
    auto const frames = line.calculate_path(0.5, 0.3);
    ASSERT_EQ(frames.size(), 7u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        double const s = 0.15 * double(i);
        EXPECT_TRUE(near(p(frames[i]), {s, 0, 0})) << i;
        EXPECT_TRUE(same_rotation(frames[i], Frame::Rz(s).linear())) << i;
    }
}

// Pins the sign convention of arcs: going from +x to +y about the origin has a positive angle and
// the normal -z, opposite to the right-hand rule. Code that builds an arc from an explicit normal
// and angle has to follow the same convention.
TEST(Path, QuarterCircleGeometry) {
    CircularPath const arc(at(1, 0), at(0, 1), {0, 0, 0}, false);
    EXPECT_DOUBLE_EQ(arc.theta, quarter);
    EXPECT_EQ(arc.normal, (std::vector<double>{0, 0, -1}));

    auto const frames = arc.calculate_path(0.1, 0.5);
    ASSERT_EQ(frames.size(), 32u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // 32 frames span 31 equal steps, so the arc's length is shared out evenly and k = 31 gives
        // exactly the quarter turn.
        double const angle = quarter * double(k) / 31.0;
        EXPECT_TRUE(near(p(frames[k]), {std::cos(angle), std::sin(angle), 0})) << k;
        EXPECT_TRUE(same_rotation(frames[k], Eigen::Matrix3d::Identity())) << k;
    }

    // The normal is normalised before use; a negative angle turns the other way.
    CircularPath const long_normal(at(1, 0), quarter, {0, 0, 0}, {0, 0, -2}, false);
    EXPECT_TRUE(near(p(long_normal.calculate_path(0.1, 0.5).back()), {0, 1, 0}));
    // With the same normal, the sign of the angle alone decides between ending at (0, 1) and at
    // (0, -1).
    CircularPath const backwards(at(1, 0), -quarter, {0, 0, 0}, {0, 0, -1}, false);
    EXPECT_TRUE(near(p(backwards.calculate_path(0.1, 0.5).back()), {0, -1, 0}));
    // A zero normal is accepted when the angle is zero, because no axis is needed; the path is
    // then just its start frame. With a real turn, a zero normal is an error.
    CircularPath const no_turn(at(1, 0), 0.0, {0, 0, 0}, {0, 0, 0}, false);
    EXPECT_EQ(no_turn.calculate_path(0.1, 0.5).size(), 1u);
}

// With the flag off, the tool keeps its start orientation all along the arc; with it on, the tool
// turns together with the radius. The turn multiplies the start rotation from the left, so it is
// about the fixed axis of the circle and not about the tool's own axis. The tilt of 0.3 in the
// start makes the two orders give different results.
TEST(Path, CircleTurnsTheToolOnlyWhenAsked) {
    Frame const start = Frame::from_euler(1, 0, 0, 0.3, 0, 0);
    for (bool const keep : {false, true}) {
        CircularPath const arc(start, at(0, 1), {0, 0, 0}, keep);
        auto const frames = arc.calculate_path(0.1, 0.5);
        Eigen::Matrix3d const expected = keep ? Eigen::Matrix3d(Frame::Rz(quarter).linear() * start.linear())
                                              : Eigen::Matrix3d(start.linear());
        EXPECT_TRUE(same_rotation(frames.back(), expected)) << keep;
        EXPECT_TRUE(same_rotation(frames.front(), start.linear())) << keep;
    }
}

TEST(Path, GeometricHelpers) {
    // A positive angle about +z takes +x to -y, the reverse of the usual right-handed matrix. This
    // is the same convention that gives the arc from +x to +y the normal -z.
    Eigen::Vector3d const turned = PathType::rotation_matrix({0, 0, 1}, quarter) * Eigen::Vector3d(1, 0, 0);
    EXPECT_TRUE(near(turned, {0, -1, 0}));
    // The axis is used as given: a longer axis scales as well as turns.
    EXPECT_NEAR(PathType::rotation_matrix({0, 0, 2}, 0.0).determinant(), 1.0, 1e-12);
    // Three points on one line span no plane; the result is a zero vector, not NaN from
    // normalising a zero length.
    EXPECT_TRUE(near(PathType::plane_normal(at(0, 0), at(1, 1, 1), at(2, 2, 2)), Eigen::Vector3d::Zero()));
    // The cross product of (2, 0) and (0, 3) has length 6, so this also shows that the normal is
    // scaled to unit length. Swapping the last two points flips its sign.
    EXPECT_TRUE(near(PathType::plane_normal(at(0, 0), at(2, 0), at(0, 3)), {0, 0, 1}));
    EXPECT_TRUE(near(PathType::plane_normal(at(0, 0), at(0, 3), at(2, 0)), {0, 0, -1}));
}

// Checks the shape of a blended right angle with 1 m legs. The default radius comes out as 0.2,
// and for a quarter turn the arc leaves each leg one radius from the corner: from (0.8, 0) to (1,
// 0.2) about the centre (0.8, 0.2).
TEST(Path, CornerBlendGeometry) {
    BlendedPath const path({at(0, 0), at(1, 0), at(1, 1)}, false);
    EXPECT_DOUBLE_EQ(path.blend_radius, 0.2);
    auto const frames = path.calculate_path(0.1, 0.05);
    Eigen::Vector3d const centre(0.8, 0.2, 0);
    EXPECT_EQ(count_at(frames, {0.8, 0, 0}), 1u);  // the blend starts once, not twice
    EXPECT_EQ(count_at(frames, {1, 0.2, 0}), 2u);  // end of the arc and start of the last line
    // Every frame must belong to one of the three pieces. The range limits matter: without them a
    // frame on the extended leg inside the corner, or on the far side of the circle, would pass.
    for (auto const& f : frames) {
        Eigen::Vector3d const q = p(f);
        bool const first_line = std::abs(q.y()) < 1e-12 && q.x() <= 0.8 + 1e-12;
        bool const last_line = std::abs(q.x() - 1) < 1e-12 && q.y() >= 0.2 - 1e-12;
        bool const arc = std::abs((q - centre).norm() - 0.2) < 1e-9 && q.x() >= 0.8 - 1e-9 && q.y() <= 0.2 + 1e-9;
        EXPECT_TRUE(first_line || last_line || arc) << q.transpose();
    }
}

// With the flag on, the tool has turned by a quarter at the end of the arc although every waypoint
// has the identity orientation, so the last leg must undo that turn. With it off, the orientation
// follows the waypoints throughout.
TEST(Path, BlendOrientation) {
    for (bool const keep : {false, true}) {
        BlendedPath const path({at(0, 0), at(1, 0), at(1, 1)}, keep);
        auto const frames = path.calculate_path(0.1, 0.05);
        // The arc's end occurs twice, as the arc's last frame and the last leg's first; find_if
        // returns the earlier one, which belongs to the arc.
        auto const arc_end = std::find_if(frames.begin(), frames.end(), [](Frame const& f) {
            return (p(f) - Eigen::Vector3d(1, 0.2, 0)).norm() < 1e-9;
        });
        // Must come before the dereference below, as the end iterator points at no frame.
        ASSERT_NE(arc_end, frames.end());
        Eigen::Matrix3d const expected =
            keep ? Eigen::Matrix3d(Frame::Rz(quarter).linear()) : Eigen::Matrix3d::Identity();
        EXPECT_TRUE(same_rotation(*arc_end, expected)) << keep;
        EXPECT_TRUE(same_rotation(frames.back(), Eigen::Matrix3d::Identity())) << keep;
        // The last piece turns the tool back from the blend's end to the last
        // waypoint along its length: no step turns it at once (it turned by
        // the quarter turn in one step where the last piece began).
        for (std::size_t k = 1; k < frames.size(); ++k) {
            // With steps of 0.005 m the arc's 0.314 m holds 62 steps of about 0.025 rad, and the
            // last leg spreads the quarter turn over 160 steps of about 0.01 rad. Both stay well
            // under 0.05, while a sudden turn back would show up as 1.57.
            EXPECT_LT(frames[k].angular_distance(frames[k - 1]), 0.05) << keep << ", frame " << k;
        }
    }
}

// Blended paths as the tool follows them: every frame on or beside the
// polyline (within the blend) and no step longer than one period's travel.
// Before: at a corner that nearly turns back, the arc about its far centre
// ended millimetres to the side; and the step onto each blend was up to two
// steps long (the line's last frame short of the blend was left out).
TEST(Path, BlendedPathsStepEvenly) {
    struct Case {
        char const* name;
        std::vector<Frame> waypoints;
        double velocity;
        bool keep;
    };
    double const step_time = 0.1;
    // How far a frame lies from the polyline through the waypoints.
    auto const off_polyline = [](Frame const& frame, std::vector<Frame> const& waypoints) {
        // Starts above any real distance, so that the first segment always replaces it.
        double off = HUGE_VAL;
        for (std::size_t w = 0; w + 1 < waypoints.size(); ++w) {
            Eigen::Vector3d const a = p(waypoints[w]);
            Eigen::Vector3d const d = p(waypoints[w + 1]) - a;
            // The position of the closest point along the segment, limited to its two ends: a
            // frame beyond an end is measured to that end and not to the extended line. The
            // division needs neighbouring waypoints to differ, as they do in these cases.
            double const s = std::clamp((p(frame) - a).dot(d) / d.squaredNorm(), 0.0, 1.0);
            off = std::min(off, (p(frame) - a - s * d).norm());
        }
        return off;
    };
    // The corners range from an almost straight 1 degree to an almost full reversal, where the
    // arc's geometry is most sensitive to rounding. The speed of 0.07 gives steps of 0.007 m,
    // which do not divide the 0.8 m leg, so the step onto the blend is a partial one.
    for (auto const& c : {Case{"nearly turning back", {at(0, 0), at(1, 0), at(0, 1e-5)}, 0.1, false},
                          Case{"135 degrees", {at(0, 0), at(1, 0), at(0, 1)}, 0.1, false},
                          Case{"1 degree", {at(0, 0), at(1, 0), at(2, std::tan(M_PI / 180))}, 0.1, false},
                          Case{"quarter turn", {at(0, 0), at(1, 0), at(1, 1)}, 0.07, false},
                          Case{"U turn, kept to the surface", {at(0, 0), at(1, 0), at(1, 1), at(0, 1)}, 0.1, true}}) {
        SCOPED_TRACE(c.name);
        BlendedPath const path(c.waypoints, c.keep);
        auto const frames = path.calculate_path(c.velocity, step_time);
        double const step = c.velocity * step_time;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // Within a blend the tool cuts the corner by at most the radius.
            EXPECT_LT(off_polyline(frames[k], c.waypoints), path.blend_radius) << "frame " << k;
            // The first frame has no predecessor to measure a step from.
            if (k == 0) continue;
            // (An arc shares its length evenly among whole steps: a few % more.)
            EXPECT_LE(frames[k].translational_distance(frames[k - 1]), step * 1.05) << "frame " << k;
        }
        // The last line may stop short of the final waypoint, but by no more than one step.
        EXPECT_TRUE(near(p(frames.back()), p(c.waypoints.back()), step));
    }
    // Nearly turning back, the path stays on its two lines to rounding.
    std::vector<Frame> const back{at(0, 0), at(1, 0), at(0, 2e-6)};
    for (auto const& f : BlendedPath(back, false).calculate_path(0.1, step_time)) {
        // The last waypoint is 2e-6 m off the first leg, so the 1e-9 bound is tight enough to
        // notice even a tiny sideways excursion at the turn.
        EXPECT_LT(off_polyline(f, back), 1e-9) << p(f).transpose();
    }
}

// A requested radius of 10 m cannot fit, so it is reduced. For quarter turns the arc uses up one
// radius of each leg, and half of the 1 m middle leg allows 0.5: the first arc runs from (0.5, 0)
// to (1, 0.5), the second from there to (1.5, 1).
TEST(Path, BlendsThatMeetLeaveNoStraightPiece) {
    // Each blend takes half of the middle segment, so nothing lies between them.
    BlendedPath const path({at(0, 0), at(1, 0), at(1, 1), at(2, 1)}, 10.0, false);
    auto const frames = path.calculate_path(0.1, 0.05);
    // A count of exactly 2 shows that the empty middle piece adds no frame of its own.
    EXPECT_EQ(count_at(frames, {1, 0.5, 0}), 2u);  // end of the first arc, start of the second
    EXPECT_TRUE(near(p(frames.back()), {2, 1, 0}));
    // Guards against a division by the zero length between the two arcs.
    for (auto const& f : frames) EXPECT_TRUE(f.matrix().allFinite());
}

// Covers the two extremes of small blends, an arc that is tiny and one that is absent; neither may
// yield NaN or infinite entries.
TEST(Path, ShortAndMissingBlendsStayFinite) {
    // A turn of a few milliradians with a tiny radius gives an arc far shorter than one step.
    BlendedPath const gentle({at(0, 0), at(1, 0), at(2, 0.003)}, 1e-4, true);
    // The turn is about 0.003 rad, so at a radius of 1e-4 m the arc is about 3e-7 m long, against
    // a step of 0.05 m.
    auto const frames = gentle.calculate_path(0.5, 0.1);
    ASSERT_FALSE(frames.empty());
    for (auto const& f : frames) EXPECT_TRUE(f.matrix().allFinite());
    EXPECT_TRUE(near(p(frames.back()), {2, 0.003, 0}, 0.5 * 0.1));  // within one step of the goal

    // Without a radius the path runs through the corner itself.
    BlendedPath const sharp({at(0, 0), at(1, 0), at(1, 1)}, 0.0, false);
    // Steps of 0.125 m divide the 1 m leg evenly, so a frame falls on the corner itself.
    auto const corner = sharp.calculate_path(0.5, 0.25);
    EXPECT_GE(count_at(corner, {1, 0, 0}), 1u);
    for (auto const& f : corner) EXPECT_TRUE(std::abs(p(f).y()) < 1e-12 || std::abs(p(f).x() - 1) < 1e-12);
}

// Collects calls that must fail and runs them all through one loop. Where an object is built
// matters: the paths wrapped by sampled() are constructed while the list is filled, outside the
// try block, so their constructors have to accept the bad values and the error has to come from
// calculate_path. The last two cases construct inside the call because there the constructor
// itself throws.
TEST(Path, BadInputsAreRejected) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    auto const line = std::make_shared<LinearPath>(at(0, 0), at(1, 0));
    auto const arc = std::make_shared<CircularPath>(at(1, 0), at(0, 1), std::vector<double>{0, 0, 0}, false);
    auto const blend = std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), at(1, 0), at(1, 1)}, false);
    struct Case {
        char const* name;
        std::function<void()> call;
    };
    std::vector<Case> cases;
    for (auto const& [kind, path] : std::vector<std::pair<char const*, std::shared_ptr<PathType>>>{
             {"line", line}, {"arc", arc}, {"blend", blend}}) {
        // Each kind of path gets every pair of speed and period. The final pair holds two positive
        // values, yet its step of 1e-15 m would need far more frames than the limit allows.
        for (auto const [velocity, delta_time] : std::vector<std::pair<double, double>>{
                 {0.0, 0.1}, {-1.0, 0.1}, {nan, 0.1}, {inf, 0.1}, {1.0, 0.0}, {1.0, -0.1}, {1.0, nan},
                 {1e-12, 1e-3}}) {
            cases.push_back({kind, [path, velocity, delta_time] { path->calculate_path(velocity, delta_time); }});
        }
    }
    // The returned closure holds its own shared_ptr, so the path lives until the loop at the end
    // calls it.
    auto const sampled = [](std::shared_ptr<PathType> path) { return [path] { path->calculate_path(1.0, 0.1); }; };
    std::vector<double> const origin{0, 0, 0};
    std::vector<Frame> const corner{at(0, 0), at(1, 0), at(1, 1)};
    std::vector<Frame> const repeated{at(0, 0), at(1, 0), at(1, 0), at(1, 1)};
    // Same position as the line's start, different orientation: a turn on the spot has no length
    // to divide into steps.
    Frame const turned_in_place = Frame::from_euler(1, 2, 0, 0, 0, 1);
    cases.push_back({"line without length", sampled(std::make_shared<LinearPath>(at(1, 2), turned_in_place))});
    cases.push_back({"start on centre", sampled(std::make_shared<CircularPath>(at(0, 0), at(0, 1), origin, false))});
    cases.push_back({"normal of two values", sampled(std::make_shared<CircularPath>(
                                                 at(1, 0), 1.0, origin, std::vector<double>{0, 1}, false))});
    // Start and goal lie opposite each other across the centre, so their cross product is zero and
    // the plane of the half circle is undefined.
    cases.push_back({"zero normal", sampled(std::make_shared<CircularPath>(at(1, 0), at(-1, 0), origin, false))});
    cases.push_back({"infinite angle", sampled(std::make_shared<CircularPath>(
                                           at(1, 0), inf, origin, std::vector<double>{0, 0, 1}, false))});
    cases.push_back({"repeated waypoint", sampled(std::make_shared<BlendedPath>(repeated, 0.1, false))});
    cases.push_back({"negative radius", sampled(std::make_shared<BlendedPath>(corner, -0.1, false))});
    cases.push_back({"radius not a number", sampled(std::make_shared<BlendedPath>(corner, nan, false))});
    cases.push_back({"centre of two values", [] { CircularPath(at(1, 0), at(0, 1), {0, 0}, false); }});
    cases.push_back({"one waypoint", [] { BlendedPath({at(0, 0)}, false); }});

    for (auto const& c : cases) {
        try {
            c.call();
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "planner") << c.name;
            EXPECT_EQ(e.message.back(), '.') << c.name;
        }
    }
}

// A path's frames are poses for the tool: sampled from a mirrored or scaled
// frame, the orientation was read as some other rotation (a mirrored start
// came out as the identity). Such frames are refused; frames rigid to six
// decimals are sampled.
TEST(Path, FramesThatAreNoRigidTransformsAreRejected) {
    // Takes the frame by value, so the caller's frame is untouched. A scale of -1 on one column
    // mirrors the frame: its columns stay orthonormal but the determinant becomes -1, so a check
    // of lengths and angles alone would miss it.
    auto const bent = [](Frame frame, double scale) {
        frame.linear().col(2) *= scale;
        return frame;
    };
    // Imitates a pose written out with six decimals: each entry is off by up to 5e-7, so the
    // rotation is no longer exactly orthonormal but must still count as rigid.
    auto six_decimals = Frame::from_euler(1, 0, 0, 0.4, -0.2, 1.1).to_matrix();
    for (double& value : six_decimals) value = std::round(value * 1e6) / 1e6;
    Frame const written = Frame::from_matrix(six_decimals);
    // Precondition for the last case in the table, which would otherwise fail for a reason
    // unrelated to paths.
    ASSERT_TRUE(written.is_rigid());
    std::vector<double> const origin{0, 0, 0};
    struct Case {
        char const* name;
        std::shared_ptr<PathType> path;
        std::string message;  // empty: sampled
    };
    std::string const rule = " must be a rigid transform (an orthonormal rotation and a translation within 10000 m of "
                             "the origin).";
    // An arc takes only the position of its goal and derives orientation from its start, so a
    // mirrored goal is accepted. Waypoints are numbered from zero in the message: '1' is the
    // middle one of three.
    std::vector<Case> const cases{
        {"mirrored line start", std::make_shared<LinearPath>(bent(at(0, 0), -1), at(1, 0)),
         "The start of a linear path" + rule},
        {"scaled line goal", std::make_shared<LinearPath>(at(0, 0), bent(at(1, 0), 2)),
         "The goal of a linear path" + rule},
        {"mirrored arc start", std::make_shared<CircularPath>(bent(at(1, 0), -1), at(0, 1), origin, true),
         "The start of a circular path" + rule},
        {"arc goal's orientation unused", std::make_shared<CircularPath>(at(1, 0), bent(at(0, 1), -1), origin, true),
         ""},
        {"scaled blend corner",
         std::make_shared<BlendedPath>(std::vector<Frame>{at(0, 0), bent(at(1, 0), 0.5), at(1, 1)}, 0.1, false),
         "The waypoint '1' of a blended path" + rule},
        {"frames rigid to six decimals", std::make_shared<LinearPath>(at(0, 0), written), ""},
    };
    for (auto const& c : cases) {
        try {
            auto const frames = c.path->calculate_path(0.5, 0.25);
            EXPECT_TRUE(c.message.empty()) << c.name << ": no error";
            // Accepted input must also give rigid output, so sampling may not amplify the small
            // rounding errors.
            for (auto const& frame : frames) EXPECT_TRUE(frame.is_rigid()) << c.name;
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "planner") << c.name;
            // A case that should have been sampled has an empty expected message, so an unexpected
            // error fails here too.
            EXPECT_EQ(e.message, c.message) << c.name;
        }
    }
}

// Compares complete messages, which fixes both the wording and how the offending number is
// printed: zero as '0', not '0.000000'.
TEST(Path, MessagesNameTheBadValue) {
    LinearPath const line(at(0, 0), at(1, 0));
    // Returns the text "no error" when nothing is thrown, so a missing error shows up as a
    // readable mismatch.
    auto const message = [&](double velocity, double delta_time) {
        try {
            line.calculate_path(velocity, delta_time);
        } catch (VelkorError const& e) {
            return e.message;
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(0.0, 0.1), "Cannot sample a path at velocity '0', expected a positive velocity.");
    EXPECT_EQ(message(1.0, -0.5), "Cannot sample a path with delta_time '-0.5', expected a positive delta_time.");
    // A step of 1e-12 m on a 1 m line would need about 1e12 frames, well over the limit of 1e7.
    EXPECT_EQ(message(1e-9, 1e-3),
              "Sampling the path would need more than '10000000' frames, use a higher velocity or delta_time.");
}

// A motion built with a robot holds two pointers: shared_robot is the caller's object, while robot
// is a separate one of the same name. Changes to the caller's arm are thus made on a different
// object from the one robot points to.
TEST(PathFollowingMotion, KeepsACopyAndTheSharedRobot) {
    auto const arm = std::make_shared<velkor::testing::TestArm>();
    auto const line = std::make_shared<LinearPath>(at(0, 0), at(1, 0));
    PathFollowingMotion const motion("sweep", arm, line, 0.25);
    EXPECT_EQ(motion.name, "sweep");
    EXPECT_TRUE(motion.soft_failure);
    EXPECT_EQ(motion.velocity, 0.25);
    EXPECT_EQ(motion.feasible_velocity, 0.25);
    // Pointer equality: the path is shared with the caller, not copied, unlike the robot.
    EXPECT_EQ(motion.path_type, line);
    EXPECT_EQ(motion.shared_robot, arm);
    ASSERT_TRUE(motion.robot);
    EXPECT_NE(motion.robot, motion.shared_robot);
    EXPECT_EQ(motion.robot->name, arm->name);

    // A null robot is allowed and leaves both robot pointers empty; the path can still be sampled,
    // here in 10 steps of 0.1 m, so 11 frames.
    PathFollowingMotion const bare("any", nullptr, line, 0.1);
    EXPECT_FALSE(bare.robot);
    EXPECT_FALSE(bare.shared_robot);
    EXPECT_EQ(bare.path_type->calculate_path(bare.feasible_velocity, 1.0).size(), 11u);

    // Construction checks nothing; sampling a motion without a path is the error.
    PathFollowingMotion const lost("lost", arm, nullptr, 0.1);
    EXPECT_FALSE(lost.path_type);
    EXPECT_EQ(lost.shared_robot, arm);
    try {
        lost.calculate_path(0.01);
        // FAIL() returns from the test at once, so it belongs at the very end of the try block.
        FAIL() << "no error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "planner");
        EXPECT_EQ(e.message, "The path-following motion 'lost' needs a path.");
    }
}

// Covers the constructors that take no robot, then shows that velocity and feasible_velocity start
// out equal but are independent afterwards.
TEST(PathFollowingMotion, ConstructorsWithoutRobotAndThePathAtTheFeasibleSpeed) {
    auto const line = std::make_shared<LinearPath>(at(0, 0), at(1, 0));
    PathFollowingMotion const empty;
    EXPECT_TRUE(empty.name.empty());
    EXPECT_FALSE(empty.robot);
    EXPECT_FALSE(empty.shared_robot);
    EXPECT_FALSE(empty.path_type);
    EXPECT_EQ(empty.velocity, 50.0);
    EXPECT_EQ(empty.feasible_velocity, 50.0);
    EXPECT_TRUE(empty.soft_failure);
    EXPECT_FALSE(empty.robot_arm());

    PathFollowingMotion const unnamed(line, 0.2);
    PathFollowingMotion named("sweep", line, 0.2);
    // A braced list needs one element type; named is not const, so its pointer is cast to match
    // that of unnamed.
    for (PathFollowingMotion const* motion : {&unnamed, static_cast<PathFollowingMotion const*>(&named)}) {
        EXPECT_FALSE(motion->robot);
        EXPECT_FALSE(motion->shared_robot);
        EXPECT_EQ(motion->path_type, line);
        EXPECT_EQ(motion->velocity, 0.2);
        EXPECT_EQ(motion->feasible_velocity, 0.2);
        EXPECT_TRUE(motion->soft_failure);
    }
    EXPECT_TRUE(unnamed.name.empty());
    EXPECT_EQ(named.name, "sweep");

    // The path is sampled at the feasible speed, not the requested one.
    EXPECT_EQ(named.calculate_path(1.0).size(), line->calculate_path(0.2, 1.0).size());
    // Halving the feasible speed alone raises the count from 6 frames to 11, and the requested
    // velocity stays as it was given.
    named.feasible_velocity = 0.1;
    EXPECT_EQ(named.calculate_path(1.0).size(), line->calculate_path(0.1, 1.0).size());
    EXPECT_EQ(named.velocity, 0.2);

    auto const arm = std::make_shared<velkor::testing::TestArm>();
    PathFollowingMotion const with_robot("sweep", arm, line, 0.2);
    // robot_arm() hands out the motion's own robot, not the shared one.
    EXPECT_EQ(with_robot.robot_arm(), with_robot.robot);

    // Without a path there is nothing to sample: an error, not a crash.
    try {
        empty.calculate_path(0.01);
        FAIL() << "no error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "planner");
        EXPECT_EQ(e.message, "The path-following motion '' needs a path.");
    }
}
