#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/limit_ratios.hpp>
#include <velkor/motions/blended_path.hpp>
#include <velkor/motions/circular_path.hpp>
#include <velkor/motions/linear_path.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/abb_irb1600_6_12.hpp>
#include <velkor/robots/abb_irb4600_60_205.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/fanuc_lrmate200id7l.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/error_of.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::check_trajectory_validity;
using testing::error_of;
using testing::expect_error;

// A path of frames given as they are, whatever the speed asked for.
class GivenFrames : public PathType {
public:
    explicit GivenFrames(std::vector<Frame> frames) : frames(std::move(frames)) {}
    std::vector<Frame> calculate_path(double, double) const override { return frames; }
    std::vector<Frame> frames;
};

Frame shifted(Frame const& pose, double x, double y, double z) {
    Frame result = pose;
    result.translation() += Eigen::Vector3d(x, y, z);
    return result;
}

// How far the tool may leave the path: its position, and its orientation
// from the path's orientation at the nearest point.
constexpr double path_distance_tolerance = 1e-4;  // m
constexpr double path_angle_tolerance = 1e-4;     // rad

// The largest distance (position, angle) of the trajectory's tool poses from
// the polyline through `reference`, a densely sampled copy of the path.
std::pair<double, double> largest_distance_from_path(RobotArm& arm, Trajectory const& t,
                                                     std::vector<Frame> const& reference) {
    double distance = 0, angle = 0;
    for (auto const& q : t.positions) {
        Frame const tool = arm.calculate_tcp(q);
        Eigen::Vector3d const p = tool.translation();
        double nearest = std::numeric_limits<double>::infinity();
        Frame on_path;
        for (std::size_t i = 0; i + 1 < reference.size(); ++i) {
            Eigen::Vector3d const a = reference[i].translation(), b = reference[i + 1].translation();
            Eigen::Vector3d const d = b - a;
            double const s = d.squaredNorm() > 0 ? std::clamp((p - a).dot(d) / d.squaredNorm(), 0.0, 1.0) : 0.0;
            double const gap = (p - (a + s * d)).norm();
            if (gap < nearest) {
                nearest = gap;
                on_path = reference[i].interpolate(s, reference[i + 1]);
            }
        }
        distance = std::max(distance, nearest);
        angle = std::max(angle, tool.angular_distance(on_path));
    }
    return {distance, angle};
}

struct Arm {
    char const* name;
    std::shared_ptr<RobotArm> arm;
    Joints start;
};

std::vector<Arm> arms() {
    return {{"UR5e", std::make_shared<robots::UniversalUR5e>(), testing::ur5e_above_table},
            {"Panda", std::make_shared<robots::FrankaPanda>(), {0.0, -0.3, 0.0, -2.2, 0.0, 1.9, 0.785}}};
}

struct PathCase {
    char const* name;
    std::function<std::shared_ptr<PathType>(Frame const&)> make;
};

std::vector<PathCase> path_cases() {
    return {
        {"line", [](Frame const& f) { return std::make_shared<LinearPath>(f, shifted(f, 0.05, 0.25, 0.1)); }},
        {"arc keeping the tool",
         [](Frame const& f) {
             Eigen::Vector3d const c = f.translation() + Eigen::Vector3d(0.0, 0.1, 0.0);
             return std::make_shared<CircularPath>(f, 1.5 * M_PI, std::vector<double>{c.x(), c.y(), c.z()},
                                                   std::vector<double>{0, 0, 1}, false);
         }},
        {"arc turning the tool",
         [](Frame const& f) {
             Eigen::Vector3d const c = f.translation() + Eigen::Vector3d(0.0, 0.08, 0.0);
             return std::make_shared<CircularPath>(f, 0.5 * M_PI, std::vector<double>{c.x(), c.y(), c.z()},
                                                   std::vector<double>{0, 0, 1}, true);
         }},
        {"blended corners",
         [](Frame const& f) {
             return std::make_shared<BlendedPath>(
                 std::vector<Frame>{f, shifted(f, 0.0, 0.15, 0.0), shifted(f, 0.0, 0.15, 0.1), shifted(f, 0.08, 0.25, 0.1)},
                 false);
         }},
        {"given frames",
         [](Frame const& f) {
             // A wavy line with a slowly turning tool, one frame every 0.4 mm.
             std::vector<Frame> frames;
             for (int i = 0; i <= 500; ++i) {
                 double const s = i / 500.0;
                 frames.push_back(shifted(f, 0.02 * std::sin(4 * M_PI * s), 0.2 * s, 0.0) * Frame::Rz(0.3 * s));
             }
             return std::make_shared<GivenFrames>(frames);
         }},
    };
}

// Every path type, on both arms: the tool stays on the path at every sample,
// the trajectory runs from rest to rest within every joint limit, and the
// robot the motion was built with ends where the trajectory ends.
TEST(PathFollowing, TheToolStaysOnEveryKindOfPathWithinTheLimits) {
    for (auto const& robot : arms()) {
        for (auto const& c : path_cases()) {
            SCOPED_TRACE(std::string(robot.name) + ", " + c.name);
            robot.arm->joint_position = robot.start;
            auto const environment = std::make_shared<Environment>(robot.arm);
            Planner planner(environment, 0.002);
            Frame const start = robot.arm->calculate_tcp(robot.start);
            auto const path = c.make(start);
            for (double const speed : {0.25, 4.0}) {  // the second one only when slowed down
                SCOPED_TRACE(speed);
                PathFollowingMotion const motion("follow", robot.arm, path, speed);
                auto const t = planner.plan(motion);
                ASSERT_TRUE(t);
                EXPECT_EQ(t->motion, "follow");

                // It starts where the robot stands (no jump to another branch of the inverse kinematics).
                auto const faults = check_trajectory_validity(*t, *environment, robot.arm, robot.start,
                                                              t->positions.back(), planner.delta_time);
                EXPECT_TRUE(faults.empty()) << faults.front();

                auto const reference = path->calculate_path(1e-4 / planner.delta_time, planner.delta_time);
                auto const [distance, angle] = largest_distance_from_path(*robot.arm, *t, reference);
                EXPECT_LT(distance, path_distance_tolerance);
                EXPECT_LT(angle, path_angle_tolerance);
                // From the path's first frame to its last (a path sampled at a
                // speed may end up to one period's travel short of its end).
                EXPECT_LT(robot.arm->calculate_tcp(t->positions.front()).translational_distance(reference.front()), 1e-6);
                EXPECT_LT(robot.arm->calculate_tcp(t->positions.back()).translational_distance(reference.back()),
                          speed * planner.delta_time + 1e-6);
                EXPECT_EQ(robot.arm->joint_position, t->positions.back());
                robot.arm->joint_position = robot.start;
            }
        }
    }
}

// The trajectory ends at rest exactly at the path's end pose, on both arms,
// also where the path's frames stop short of it: a line or a blended path
// whose length is no whole number of a period's travel (at several speeds,
// the fastest slowed down), as an arc always ends.
TEST(PathFollowing, EndsExactlyAtThePathsEnd) {
    struct Case {
        char const* name;
        double speed;
    };
    auto const cases = path_cases();
    auto const path_named = [&](std::string const& name) {
        return *std::find_if(cases.begin(), cases.end(), [&](PathCase const& c) { return c.name == name; });
    };
    for (auto const& robot : arms()) {
        for (Case const& c : {Case{"line", 0.05}, Case{"line", 0.25}, Case{"line", 5.0}, Case{"blended corners", 0.25},
                              Case{"arc turning the tool", 0.25}}) {
            SCOPED_TRACE(std::string(robot.name) + ", " + c.name + " at " + std::to_string(c.speed) + " m/s");
            robot.arm->joint_position = robot.start;
            auto const environment = std::make_shared<Environment>(robot.arm);
            Planner planner(environment, 0.002);
            auto const path = path_named(c.name).make(robot.arm->calculate_tcp(robot.start));
            Frame const end = path->end_frame().value_or(path->calculate_path(0.25, planner.delta_time).back());
            auto const t = planner.plan(PathFollowingMotion("follow", robot.arm, path, c.speed));
            ASSERT_TRUE(t);
            Frame const reached = robot.arm->calculate_tcp(t->positions.back());
            EXPECT_LT(reached.translational_distance(end), 1e-9);
            EXPECT_LT(reached.angular_distance(end), 1e-9);
            for (std::size_t j = 0; j < robot.arm->get_degrees_of_freedom(); ++j) {
                EXPECT_NEAR(t->velocities.back()[j], 0.0, 1e-9);
                EXPECT_NEAR(t->accelerations.back()[j], 0.0, 1e-9);
            }
            auto const faults = check_trajectory_validity(*t, *environment, robot.arm, robot.start, t->positions.back(),
                                                          planner.delta_time);
            EXPECT_TRUE(faults.empty()) << faults.front();
            robot.arm->joint_position = robot.start;
        }
    }
}

// The trajectory takes the straight line between two frames of the path:
// where the path bends, its frames lie closer together than one control
// period's travel, so that every sample lies on the path, also at coarse
// control periods and when the path is first sampled at a speed far above
// the joints' (a few frames, or just its two ends).
TEST(PathFollowing, EverySampleLiesOnABendAtAnyControlPeriod) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    Joints const start = testing::ur5e_above_table;
    Frame const tool = arm->calculate_tcp(start);
    double const radius = 0.03;
    Eigen::Vector3d const centre = tool.translation() + Eigen::Vector3d(0.0, radius, 0.0);
    auto const arc = std::make_shared<CircularPath>(tool, 1.5 * M_PI, std::vector<double>{centre.x(), centre.y(), centre.z()},
                                                    std::vector<double>{0, 0, 1}, false);
    struct Case {
        double delta_time;
        double speed;
    };
    for (auto const& c : std::vector<Case>{{0.004, 0.5}, {0.02, 0.5}, {0.05, 0.5}, {0.004, 50.0}}) {
        SCOPED_TRACE(std::to_string(c.delta_time) + " s, " + std::to_string(c.speed) + " m/s");
        Planner planner(environment, c.delta_time);
        arm->joint_position = start;
        auto const t = planner.plan(PathFollowingMotion("", arm, arc, c.speed));
        ASSERT_TRUE(t);
        auto const faults =
            check_trajectory_validity(*t, *environment, arm, start, t->positions.back(), planner.delta_time);
        EXPECT_TRUE(faults.empty()) << faults.front();
        double largest = 0.0;
        for (auto const& q : t->positions) {
            Eigen::Vector3d const d = arm->calculate_tcp(q).translation() - centre;
            largest = std::max(largest, std::hypot(std::hypot(d.x(), d.y()) - radius, d.z()));
        }
        EXPECT_LT(largest, 1e-6);
    }
}

// The tool reaches the requested speed when the joints allow it, and a
// request beyond them is slowed down only as far as needed.
TEST(PathFollowing, RunsAtTheRequestedSpeedOrJustWithinTheLimits) {
    testing::Ur5eScene scene;
    Planner planner(scene.environment, 0.002);
    Frame const start = scene.arm->calculate_tcp(testing::ur5e_above_table);
    auto const line = std::make_shared<LinearPath>(start, shifted(start, 0.0, 0.4, 0.0));

    auto const slow = planner.plan(PathFollowingMotion("", scene.arm, line, 0.1));
    ASSERT_TRUE(slow);
    double fastest = 0;
    for (std::size_t k = 0; k + 1 < slow->positions.size(); ++k) {
        double const step = scene.arm->calculate_tcp(slow->positions[k + 1])
                                .translational_distance(scene.arm->calculate_tcp(slow->positions[k]));
        fastest = std::max(fastest, step / planner.delta_time);
    }
    EXPECT_NEAR(fastest, 0.1, 0.1 * 0.01);

    // Requests far beyond the joints (the default speed is 50 m/s) are
    // slowed until some joint limit is nearly reached. They are no
    // singularity: the joints' ratios fall with the speed, however far that
    // is below the request.
    struct Fast {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        std::function<std::shared_ptr<PathType>(Frame const&)> make;
        double speed;
    };
    auto const line_down = [](Frame const& f) {
        return std::make_shared<LinearPath>(f, Frame::from_translation(0.1, 0.1, -0.1) * f);
    };
    auto const arc_turning = [](Frame const& f) {
        Eigen::Vector3d const c = f.translation() + Eigen::Vector3d(0.0, 0.05, 0.0);
        return std::make_shared<CircularPath>(f, 0.5 * M_PI, std::vector<double>{c.x(), c.y(), c.z()},
                                              std::vector<double>{0, 0, 1}, true);
    };
    auto const along_y = [&](Frame const&) { return line; };
    auto const irb1600 = std::make_shared<robots::ABBIRB1600612>();
    Joints const off_zero{-0.05, 0.05, -0.05, 0.05, -0.05, 0.05};  // the arms below stand at 0 by default
    double const default_speed = PathFollowingMotion().velocity;
    std::vector<Fast> const fast_cases = {
        {"UR5e line", scene.arm, testing::ur5e_above_table, along_y, 20.0},
        {"IRB4600 line", std::make_shared<robots::ABBIRB460060205>(), off_zero, line_down, default_speed},
        {"LR Mate line", std::make_shared<robots::FanucLRMate200iD7L>(), off_zero, line_down, default_speed},
        {"IRB1600 arc turning the tool", irb1600, off_zero, arc_turning, 2.0},
        {"IRB1600 arc turning the tool, faster", irb1600, off_zero, arc_turning, 10.0},
    };
    for (auto const& c : fast_cases) {
        SCOPED_TRACE(c.name);
        auto const environment = c.arm == scene.arm ? scene.environment : std::make_shared<Environment>(c.arm);
        Planner fast_planner(environment, 0.004);
        c.arm->joint_position = c.start;
        auto const path = c.make(c.arm->calculate_tcp(c.start));
        std::optional<Trajectory> fast;
        try {
            fast = fast_planner.plan(PathFollowingMotion("", c.arm, path, c.speed));
        } catch (VelkorError const& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_TRUE(fast);
        auto const faults = check_trajectory_validity(*fast, *environment, c.arm, c.start, fast->positions.back(),
                                                      fast_planner.delta_time);
        EXPECT_TRUE(faults.empty()) << faults.front();
        double const largest = motion::joint_limit_ratios(*fast, *c.arm).largest();
        EXPECT_LE(largest, 1.0);
        EXPECT_GT(largest, 0.5);
    }
}

// Where bends rather than the velocity limits set the speed, a motion asked
// to go faster is slowed down to about the same speed as a slower request,
// not further: the search speeds up again below the limits.
// The ramps at the ends keep some joint close to its jerk limit at any speed,
// which must not end the search far below the speed the bends allow. Where
// the ramps end on a bend changes the jerk by some per cent, so the speeds
// found may differ by a little more than that.
TEST(PathFollowing, AskingForMoreSpeedNeverGivesASlowerMotion) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    struct Case {
        char const* name;
        Joints start;
        std::function<std::shared_ptr<PathType>(Frame const&)> make;
        double delta_time;
        std::vector<double> speeds;  // the slowest first
        double slack;                // on the slowest request's duration
    };
    std::vector<Case> const cases = {
        {"blended corner", testing::ur5e_above_table,
         [](Frame const& tool) {
             return std::make_shared<BlendedPath>(
                 std::vector<Frame>{tool, shifted(tool, 0.1, 0.0, 0.0), shifted(tool, 0.1, 0.1, 0.0)}, 0.02, false);
         },
         0.002, {0.25, 1.0, 4.0}, 1.1},
        {"half circle", {-0.05, -1.52, 1.52, -1.52, -1.62, 0.05},
         [](Frame const& tool) {
             Eigen::Vector3d const c = tool.translation() + Eigen::Vector3d(0.0, 0.05, 0.0);
             return std::make_shared<CircularPath>(tool, M_PI, std::vector<double>{c.x(), c.y(), c.z()},
                                                   std::vector<double>{0, 0, 1}, false);
         },
         0.004, {0.3, 3.0, 10.0}, 1.25},
    };
    for (auto const& c : cases) {
        Planner planner(environment, c.delta_time);
        auto const path = c.make(arm->calculate_tcp(c.start));
        double slowest_request = 0.0;
        for (double const speed : c.speeds) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(speed));
            arm->joint_position = c.start;
            auto const t = planner.plan(PathFollowingMotion("", arm, path, speed));
            ASSERT_TRUE(t);
            auto const faults =
                check_trajectory_validity(*t, *environment, arm, c.start, t->positions.back(), planner.delta_time);
            EXPECT_TRUE(faults.empty()) << faults.front();
            if (slowest_request == 0.0) slowest_request = t->duration;
            EXPECT_LT(t->duration, c.slack * slowest_request);
        }
    }
}

// Each failure of a path-following motion, with its message.
TEST(PathFollowing, FailuresAreErrors) {
    testing::Ur5eScene scene;
    Planner planner(scene.environment, 0.002);
    Frame const start = scene.arm->calculate_tcp(testing::ur5e_above_table);
    auto const line = std::make_shared<LinearPath>(start, shifted(start, 0.0, 0.4, 0.0));
    auto const out_of_reach = std::make_shared<LinearPath>(start, shifted(start, 1.0, 0.0, 0.0));

    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                            std::make_shared<robots::UniversalUR5e>());
    two_arms->name = "two";
    struct Case {
        char const* name;
        PathFollowingMotion motion;
        std::string message;
    };
    PathFollowingMotion strict("", scene.arm, line, 20.0);
    strict.soft_failure = false;
    // Its waypoints taken away after it was built.
    auto const emptied = std::make_shared<BlendedPath>(std::vector<Frame>{start, shifted(start, 0.0, 0.4, 0.0)}, false);
    emptied->waypoints.clear();
    std::vector<Case> const cases = {
        {"no path", PathFollowingMotion("lost", nullptr, 0.1), "The path-following motion 'lost' needs a path."},
        {"no path, with a robot", PathFollowingMotion("lost", scene.arm, nullptr, 0.1),
         "The path-following motion 'lost' needs a path."},
        {"no frames", PathFollowingMotion("bare", scene.arm, std::make_shared<GivenFrames>(std::vector<Frame>{}), 0.1),
         "The path of the motion 'bare' is empty."},
        {"no waypoints", PathFollowingMotion("", scene.arm, emptied, 0.1), "The path of the motion '' is empty."},
        {"too fast without slowing down", strict, "Could not find a trajectory with joint velocities within the limits."},
        {"out of reach", PathFollowingMotion("", scene.arm, out_of_reach, 2.0),
         "Could not find a trajectory with joint velocities within the limits."},
        {"dual arm", PathFollowingMotion("", two_arms, line, 0.1),
         "Path-following motions are currently only supported for single arm robots."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        scene.arm->joint_position = testing::ur5e_above_table;
        expect_error([&] { planner.plan(c.motion); }, "planner", c.message);
    }

    // Near the wrist singularity joints 4 and 6 turn fast for a small turn
    // of the tool. Frames that pass beside it (joint 5 never 0) lie so far
    // apart in time that the turn shows as a jump between two samples,
    // which slowing down cannot shrink. Frames through it (joint 5 at 0 up
    // to rounding in one of them, where the inverse kinematics keeps joint
    // 6 where it was) are followed without a jump, but the corners between
    // the frames, magnified there, break the limits at every speed.
    for (double const first : {-0.0505, -0.05}) {
        std::vector<Frame> frames;
        for (int i = 0; i <= 100; ++i) {
            Joints const q{0.3, -1.9, 2.0, -1.67, first + 0.001 * i, 1.0};
            frames.push_back(scene.arm->calculate_tcp(q));
        }
        for (double const speed : {0.05, 0.005}) {
            SCOPED_TRACE(::testing::Message() << "joint 5 from " << first << " at " << speed << " m/s");
            scene.arm->joint_position = {0.3, -1.9, 2.0, -1.67, first, 1.0};
            VelkorError const e = error_of([&] {
                planner.plan(PathFollowingMotion("", scene.arm, std::make_shared<GivenFrames>(frames), speed));
            });
            if (first == -0.05) {
                EXPECT_EQ(e.message, "Could not find a trajectory with joint velocities within the limits.");
                continue;
            }
            EXPECT_EQ(e.message.rfind("Joint velocity limits exeeded by ", 0), 0u) << e.message;
            EXPECT_NE(e.message.find(" times. Possible singularity."), std::string::npos) << e.message;
        }
    }
}

// A path through an obstacle is an error, like any path that cannot be
// followed, and leaves the robot where it stands; a path clear of it is
// planned exactly as without the obstacle.
TEST(PathFollowing, APathThroughAnObstacleIsAnError) {
    testing::Ur5eScene scene;
    Planner planner(scene.environment, 0.004);
    Joints const start = testing::ur5e_above_table;
    Frame const tool = scene.arm->calculate_tcp(start);
    Frame below_the_table = tool;
    below_the_table.translation().z() = -0.1;
    scene.arm->joint_position = start;
    VelkorError const e = error_of([&] {
        planner.plan(PathFollowingMotion("down", scene.arm, std::make_shared<LinearPath>(tool, below_the_table), 0.2));
    });
    EXPECT_EQ(e.message, "The path of the motion 'down' collides.");
    EXPECT_EQ(scene.arm->joint_position, start);

    auto const clear = std::make_shared<LinearPath>(tool, shifted(tool, 0.05, 0.1, -0.1));
    auto const free = planner.plan(PathFollowingMotion("", scene.arm, clear, 0.2));
    ASSERT_TRUE(free);
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    arm->joint_position = start;
    Planner without_table(std::make_shared<Environment>(arm), 0.004);
    auto const alone = without_table.plan(PathFollowingMotion("", arm, clear, 0.2));
    ASSERT_TRUE(alone);
    EXPECT_EQ(free->positions, alone->positions);
    EXPECT_EQ(scene.arm->joint_position, free->positions.back());

    // An item taken up since the world was built counts: a ball held down
    // at the table's surface.
    scene.arm->joint_position = start;
    Frame const on_table = Frame::from_translation(tool.translation().x(), tool.translation().y(), 0.0);
    scene.arm->item_obstacle = Obstacle("ball", Sphere{0.05f}, Frame(tool.inverse() * on_table), "000000", 0);
    EXPECT_EQ(error_of([&] { planner.plan(PathFollowingMotion("held", scene.arm, clear, 0.2)); }).message,
              "The path of the motion 'held' collides.");
    scene.arm->item_obstacle.reset();
}

// A wrist that turns over inside one control period while the tool turns
// along an arc: the ratio of that step is below the singular ratio, but
// slowing down leaves it as it is, so the motion fails as a singularity
// at once instead of slowing down until the path has too many frames.
TEST(PathFollowing, AJumpThatSlowingDownCannotShrinkIsASingularity) {
    auto const arm = std::make_shared<robots::FanucLRMate200iD7L>();
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment);
    Joints const start{-1.4714082639570978, 0.18584134392981733, -0.21596198409961509,
                       0.11048498921040273, 0.96553696413569434, -1.2754450018835293};
    Frame const tool = arm->calculate_tcp(start);
    Eigen::Vector3d const centre = tool.translation() + Eigen::Vector3d(0.0, 0.05, 0.0);
    auto const arc = std::make_shared<CircularPath>(tool, M_PI, std::vector<double>{centre.x(), centre.y(), centre.z()},
                                                    std::vector<double>{0, 0, 1}, true);
    arm->joint_position = start;
    VelkorError const e = error_of([&] { planner.plan(PathFollowingMotion("", arm, arc, 0.2)); });
    EXPECT_EQ(e.message.rfind("Joint velocity limits exeeded by ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(" times. Possible singularity."), std::string::npos) << e.message;
}

// A blended path that keeps the tool to its direction turns the tool at once
// where each blend begins: the joints' acceleration and jerk there fall only
// in proportion to the speed. The search gives up before the path needs a
// million frames and says that no trajectory keeps the limits (it went on
// for a minute, to a path of ten million frames, and then blamed the speed).
TEST(PathFollowing, AKinkThatSlowingDownBarelyHelpsFailsAsBeyondTheLimits) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment, 0.002);
    Joints const start{0.3, -1.6, 1.7, -1.67, -1.57, -0.3};
    Frame const tool = arm->calculate_tcp(start);
    auto const path = std::make_shared<BlendedPath>(
        std::vector<Frame>{tool, shifted(tool, 0.12, 0.0, 0.0), shifted(tool, 0.12, 0.1, 0.0),
                           shifted(tool, 0.18, 0.1, 0.0)},
        true);
    for (double const speed : {0.05, 0.3}) {
        SCOPED_TRACE(speed);
        arm->joint_position = start;
        VelkorError const e = error_of([&] { planner.plan(PathFollowingMotion("", arm, path, speed)); });
        EXPECT_EQ(e.message, "Could not find a trajectory with joint velocities within the limits.");
    }
}

// A blend ends on the very frame at which the next line starts, so that frame
// comes twice and is solved twice, with round-off between the two answers:
// no jump, although the tool travels no distance between them.
TEST(PathFollowing, AFrameThatComesTwiceIsNoJump) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment, 0.002);
    Joints const start{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Frame const tool = arm->calculate_tcp(start);
    auto const path = std::make_shared<BlendedPath>(
        std::vector<Frame>{tool, shifted(tool, 0.1, 0.0, 0.0), shifted(tool, 0.1, 0.1, 0.0)}, 0.02, false);
    arm->joint_position = start;
    auto const t = planner.plan(PathFollowingMotion("", arm, path, 0.25));
    ASSERT_TRUE(t);
    auto const faults =
        check_trajectory_validity(*t, *environment, arm, start, t->positions.back(), planner.delta_time);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_LT(arm->calculate_tcp(t->positions.back()).translational_distance(shifted(tool, 0.1, 0.1, 0.0)), 1e-3);
}

}  // namespace
}  // namespace velkor
