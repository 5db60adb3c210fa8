#pragma once

// The Panda planning problems of MotionBenchMaker (a JSON file of scenes,
// each a list of problems: start, goal and the boxes and cylinders around the
// robot), and the collision world of one problem for the catalogue Panda.

#include <memory>
#include <string>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/frame.hpp>
#include <velkor/robots/robot_arm.hpp>

namespace velkor::scenes {

struct MbmObstacle {
    std::string name;
    bool box = true;             // else a cylinder along its local z axis
    double size[3] = {0, 0, 0};  // box: full side lengths; cylinder: radius, length, 0
    Frame pose;
};

struct MbmProblem {
    std::string scene;  // e.g. "bookshelf_small"
    int index = 0;      // 1 ... 100 within the scene
    std::vector<double> start;
    std::vector<double> goal;
    std::vector<MbmObstacle> obstacles;
};

// Every problem of the file, scenes in name order, problems in file order.
// Throws a std::runtime_error naming the file and the key for an unreadable
// file or a problem without start, one goal or its obstacles.
std::vector<MbmProblem> load_mbm_problems(std::string const& path);

// A new catalogue Panda (or the arm given) standing at the origin and the
// problem's obstacles around it.
struct MbmWorld {
    std::shared_ptr<RobotArm> robot;
    std::shared_ptr<Environment> environment;
};
MbmWorld make_mbm_world(MbmProblem const& problem, std::shared_ptr<RobotArm> robot = nullptr);

// Empty when the problem can be planned for the catalogue Panda: start and
// goal within its position limits and free; otherwise why not.
std::string mbm_problem_fault(MbmWorld& world, MbmProblem const& problem);

// Whether some goal coordinate lies exactly on a position limit.
bool mbm_goal_at_limit(Robot const& robot, MbmProblem const& problem);

}  // namespace velkor::scenes
