/*
 * Reads planning problems from JSON into plain structs, then turns one of them into a robot and an
 * environment. Loading checks structure only: keys, list lengths and the single goal. Whether
 * start and goal respect the limits and are free of collisions is a separate question, answered by
 * mbm_problem_fault on a world made from the same problem.
 */
#include "mbm_problems.hpp"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <velkor/obstacle.hpp>
#include <velkor/robots/franka_panda.hpp>

namespace velkor::scenes {

namespace {

using nlohmann::json;

// The object check comes first so that an array or a number in the wrong place gives the same
// message as a missing key. The result refers into `object`, which must outlive it.
json const& required(json const& object, char const* key, std::string const& where) {
    if (!object.is_object() || !object.contains(key)) {
        throw std::runtime_error(where + ": missing key '" + std::string(key) + "'");
    }
    return object.at(key);
}

// The exact count is what makes the fixed indices used by the callers valid.
std::vector<double> numbers(json const& values, std::size_t count, std::string const& where) {
    if (!values.is_array() || values.size() != count) {
        throw std::runtime_error(where + ": expected " + std::to_string(count) + " numbers");
    }
    return values.get<std::vector<double>>();
}

Frame pose_of(json const& object, std::string const& where) {
    auto const p = numbers(required(object, "position", where), 3, where + " position");
    auto const q = numbers(required(object, "orientation_quat_xyzw", where), 4, where + " orientation_quat_xyzw");
    // The file stores the quaternion as x, y, z, w, while this call takes w first, hence q[3]
    // ahead of the others.
    return Frame::from_quaternion(p[0], p[1], p[2], q[3], q[0], q[1], q[2]);
}

}  // namespace

std::vector<MbmProblem> load_mbm_problems(std::string const& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read '" + path + "'");
    json document;
    // Parse errors become a std::runtime_error that names the file, like the other failures here.
    try {
        document = json::parse(file);
    } catch (json::exception const& e) {
        throw std::runtime_error("'" + path + "' is not JSON: " + e.what());
    }
    std::vector<MbmProblem> problems;
    // A json object keeps its keys sorted, which gives the scenes their name order.
    for (auto const& [scene, list] : required(document, "problems", path).items()) {
        for (auto const& entry : list) {
            MbmProblem problem;
            problem.scene = scene;
            std::string const where = path + ": " + scene;
            // The index is read before the rest so that later messages can name the problem, as in
            // "<path>: bookshelf_small 7 start".
            problem.index = required(entry, "index", where).get<int>();
            std::string const at = where + " " + std::to_string(problem.index);
            problem.start = numbers(required(entry, "start", at), 7, at + " start");
            auto const& goals = required(entry, "goals", at);
            if (!goals.is_array() || goals.size() != 1) throw std::runtime_error(at + ": expected one goal");
            problem.goal = numbers(goals[0], 7, at + " goal");
            for (auto const& box : required(entry, "box", at)) {
                MbmObstacle obstacle;
                obstacle.name = required(box, "name", at).get<std::string>();
                auto const half = numbers(required(box, "half_extents", at), 3, at + " half_extents");
                // The file gives half extents and MbmObstacle holds full sides: 0.1 becomes 0.2.
                for (int i = 0; i < 3; ++i) obstacle.size[i] = 2.0 * half[i];
                obstacle.pose = pose_of(box, at + " " + obstacle.name);
                problem.obstacles.push_back(obstacle);
            }
            for (auto const& cylinder : required(entry, "cylinder", at)) {
                MbmObstacle obstacle;
                obstacle.name = required(cylinder, "name", at).get<std::string>();
                obstacle.box = false;
                // The third size stays 0, since a cylinder needs only radius and length.
                obstacle.size[0] = required(cylinder, "radius", at).get<double>();
                obstacle.size[1] = required(cylinder, "length", at).get<double>();
                obstacle.pose = pose_of(cylinder, at + " " + obstacle.name);
                problem.obstacles.push_back(obstacle);
            }
            problems.push_back(std::move(problem));
        }
    }
    return problems;
}

MbmWorld make_mbm_world(MbmProblem const& problem, std::shared_ptr<RobotArm> robot) {
    MbmWorld world;
    // An arm passed in is shared with the caller, not copied, so changes to it show in this world.
    world.robot = robot ? std::move(robot) : std::make_shared<robots::FrankaPanda>();
    // The environment gets the same robot object that the world holds, because collision checks
    // are later asked with world.robot.
    world.environment = std::make_shared<Environment>(std::shared_ptr<Robot>(world.robot), 0.0f);
    for (auto const& obstacle : problem.obstacles) {
        if (obstacle.box) {
            world.environment->add_obstacle(
                obstacle.name, Box{float(obstacle.size[0]), float(obstacle.size[1]), float(obstacle.size[2])},
                obstacle.pose, "a0a0a0", 0.0f);
        } else {
            world.environment->add_obstacle(obstacle.name, Cylinder{float(obstacle.size[0]), float(obstacle.size[1])},
                                            obstacle.pose, "a0a0a0", 0.0f);
        }
    }
    return world;
}

// Reports the first fault only, start before goal, and the limits of a configuration before its
// collisions. `problem` should be the one the world was made from, as the obstacles come from the
// world.
std::string mbm_problem_fault(MbmWorld& world, MbmProblem const& problem) {
    auto const low = world.robot->get_min_position();
    auto const high = world.robot->get_max_position();
    for (auto const* q : {&problem.start, &problem.goal}) {
        char const* what = q == &problem.start ? "start" : "goal";
        for (std::size_t j = 0; j < q->size(); ++j) {
            // Written as a negated "inside" test so that a NaN, for which both comparisons are
            // false, counts as outside.
            if (!((*q)[j] >= low[j] && (*q)[j] <= high[j])) {
                // Joints are numbered from 1 in the message: j = 0 is reported as "joint 1".
                return std::string(what) + " joint " + std::to_string(j + 1) + " outside its limits";
            }
        }
        if (world.environment->check_collision(world.robot, *q)) return std::string(what) + " collides";
    }
    return "";
}

// The comparison is exact, without tolerance: a goal a hair inside its limit does not count. The
// robot needs at least as many joints as the goal has values.
bool mbm_goal_at_limit(Robot const& robot, MbmProblem const& problem) {
    auto const low = robot.get_min_position();
    auto const high = robot.get_max_position();
    for (std::size_t j = 0; j < problem.goal.size(); ++j) {
        if (problem.goal[j] == low[j] || problem.goal[j] == high[j]) return true;
    }
    return false;
}

}  // namespace velkor::scenes
