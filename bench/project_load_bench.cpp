// Loading time of a project of n joint waypoints and n motions between them,
// for n = 1000, 10000 and 100000: each motion finds its start and goal by
// uid, so the time should grow linearly with n (the fitted complexity is
// printed last).
// Run: build/bench/velkor-bench-project-load

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/planner.hpp>

namespace {

using nlohmann::json;

// One UR5e; motion i runs from waypoint i to waypoint n - 1 - i.
json project_of(std::size_t n) {
    auto const uid = [](std::size_t i) { return "w-" + std::to_string(i); };
    json waypoints = json::array();
    json motions = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> const position{1e-5 * static_cast<double>(i), -1.2, 1.1, -1.0, -1.5, 0.0};
        waypoints.push_back({{"uid", uid(i)},
                             {"name", "p" + std::to_string(i)},
                             {"type", "waypoint"},
                             {"space", "joint"},
                             {"position", position},
                             {"velocity", std::vector<double>(6, 0.0)},
                             {"acceleration", std::vector<double>(6, 0.0)}});
        motions.push_back(
            {{"name", "m" + std::to_string(i)}, {"robot", "r-ur"}, {"start", uid(i)}, {"goal", uid(n - 1 - i)}});
    }
    return {{"environment",
             {{"robots", {{{"uid", "r-ur"}, {"name", "ur"}, {"model", "universal_ur5e"}}}},
              {"obstacles", json::array()},
              {"waypoints", waypoints},
              {"motions", motions}}}};
}

void load_project(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    json const project = project_of(n);
    auto const base = std::filesystem::temp_directory_path();
    for (auto _ : state) {
        auto planner = velkor::Planner::load_from_json(project, base);
        if (planner->motions.size() != n) state.SkipWithError("the project did not load whole");
        benchmark::DoNotOptimize(planner);
    }
    state.SetComplexityN(state.range(0));
    state.counters["motions/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(load_project)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
