#pragma once

// Planning scenes built in code for the planner's tests and benchmarks: a
// catalogue arm standing on a table with a shelf, some boxes or a cage in
// front of it, and start/goal pairs of known character in each scene.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/frame.hpp>
#include <velkor/robots/robot_arm.hpp>

namespace velkor::scenes {

enum class Arm { UR5e, Panda };

// The safety margin (metres) of the layouts' obstacles with which the
// planning tests plan: the planner tests for collisions every 0.01 s, and a
// link may graze an edge between two such tests; checked without the margin,
// the results are free. Every pair's free ends stay free with it.
constexpr float planning_margin = 0.01f;
enum class Layout { Shelf, Boxes, Cage };

// A start and a goal joint position.
struct JointPair {
    std::string name;
    std::vector<double> start;
    std::vector<double> goal;
};

// A pair whose goal (or start, when used the other way round) collides, and
// the two parties the collision world names for it: the robot's link first,
// then the obstacle.
struct CollidingPair {
    JointPair pair;
    std::string link;
    std::string obstacle;
};

struct Scene {
    std::string name;  // e.g. "UR5e shelf"
    Arm arm;
    Layout layout;
    std::shared_ptr<RobotArm> robot;
    std::shared_ptr<Environment> environment;

    // Both ends free and the straight joint line between them free.
    JointPair free_pair;
    // Both ends free, the straight joint line between them collides.
    std::vector<JointPair> detour_pairs;
    // A free start and a goal in collision.
    CollidingPair goal_in_collision;
    // A free start and a goal joint vector outside the robot's position limits.
    JointPair goal_outside_limits;
    // A tool pose no joint position reaches.
    Frame unreachable_pose;
};

// A new scene (own robot and environment) of the arm in the layout. The
// layout's obstacles (not the table) get the safety margin, in metres: the
// planner keeps at least that distance from them, and its results can be
// checked against the same layout without margin.
Scene make_scene(Arm arm, Layout layout, float margin = 0.0f);

// Every arm in every layout.
std::vector<Scene> make_all_scenes(float margin = 0.0f);

std::string to_string(Arm arm);
std::string to_string(Layout layout);

// Names the cases of a test over every (arm, layout) pair, such as
// "UR5e_Shelf": pass `SceneName{}` as the name generator of a test suite
// instantiated with `Combine(Values(arms...), Values(layouts...))`.
struct SceneName {
    template <class Info>
    std::string operator()(Info const& info) const {
        return to_string(std::get<0>(info.param)) + "_" + to_string(std::get<1>(info.param));
    }
};

}  // namespace velkor::scenes
