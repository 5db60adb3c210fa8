// A short form of the MotionBenchMaker benchmark: a few of its Panda problems
// planned with planner defaults, one fresh planner each, every result checked
// by the independent trajectory checker. Cage 21 needs the fine tree: the
// first path cuts through the bars, and a search from inside them never
// got out. Cage 85 has its goal deep inside the cage, where a tree grown
// from the start never arrives: its path comes from a tree grown from the goal.
// Bookshelf_tall 44 has its goal a hundredth of a millimetre above a shelf,
// which the certified checks must still tell from a contact. In cage 33 the
// fine tree's path grazes the bars, and the first trajectory through it
// stays out of them only once it is pinned to the path where it cut in.
// Cage 91 with the benchmark's second seed needs the fine tree too, and its
// first trajectory bows into a bar just after a position: pins a tenth into
// the section crept along it a tenth at a time and ran out. Cage 44 with its
// twelfth seed has a fine path within a millimetre of a bar over a long
// stretch: its first trajectory is free only after 14 pins. Cage 35 with
// the planner seeded 1 has a fine tree neither of whose halves reaches the
// other's root: without joining them, the search started from the straight
// line through the cage and found nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include <velkor/planner.hpp>

#include "support/scenes/mbm_problems.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

std::string const problems_file = VELKOR_SOURCE_DIR "/tests/data/mbm-panda/panda_problems.json";

// Plans the problem with a fresh planner of that seed and checks the result.
void expect_planned_and_valid(scenes::MbmProblem const& problem, std::uint32_t seed) {
    SCOPED_TRACE(problem.scene + " " + std::to_string(problem.index));
    auto world = scenes::make_mbm_world(problem);
    ASSERT_EQ(scenes::mbm_problem_fault(world, problem), "");
    Planner planner(world.environment);
    planner.set_seed(seed);
    auto const trajectory = planner.plan(problem.start, problem.goal);
    ASSERT_TRUE(trajectory.has_value());
    EXPECT_EQ(testing::check_trajectory_validity(*trajectory, *world.environment, world.robot, problem.start,
                                                 problem.goal, planner.delta_time),
              std::vector<std::string>{});
}

TEST(MbmProblems, EveryProblemIsPlannedAndItsTrajectoryPassesTheCheck) {
    auto const problems = scenes::load_mbm_problems(problems_file);
    ASSERT_EQ(problems.size(), 21u);
    for (auto const& problem : problems) {
        // The seeds of the benchmark's default run.
        expect_planned_and_valid(problem, 1 + static_cast<std::uint32_t>(problem.index));
    }
}

TEST(MbmProblems, ABowNearAPositionIsPinnedAway) {
    auto const problems = scenes::load_mbm_problems(problems_file);
    // Cage problems and the seeds of the benchmark's runs with --seed 2 and 12.
    for (auto const& [index, seed] : {std::pair{91, 2u + 91u}, {44, 12u + 44u}}) {
        auto const problem = std::find_if(problems.begin(), problems.end(),
                                          [&](auto const& p) { return p.scene == "cage" && p.index == index; });
        ASSERT_NE(problem, problems.end());
        expect_planned_and_valid(*problem, seed);
    }
}

TEST(MbmProblems, TreesThatNeverMeetAreJoined) {
    auto const problems = scenes::load_mbm_problems(problems_file);
    auto const problem = std::find_if(problems.begin(), problems.end(),
                                      [](auto const& p) { return p.scene == "cage" && p.index == 35; });
    ASSERT_NE(problem, problems.end());
    expect_planned_and_valid(*problem, 1);
}

TEST(MbmProblems, AMissingKeyIsNamed) {
    auto const path = ::testing::TempDir() + "mbm_missing_goals.json";
    {
        std::ofstream file(path);
        file << R"({"problems": {"cage": [{"index": 4, "start": [0, 0, 0, -1, 0, 1, 0]}]}})";
    }
    std::string message;
    try {
        scenes::load_mbm_problems(path);
    } catch (std::runtime_error const& e) {
        message = e.what();
    }
    std::remove(path.c_str());
    EXPECT_NE(message.find("cage 4: missing key 'goals'"), std::string::npos) << message;
}

}  // namespace
}  // namespace velkor
