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

#include "support/scenes/large_project.hpp"
#include <velkor/planner.hpp>

namespace {

using nlohmann::json;

void load_project(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    json const project = velkor::scenes::large_project(n);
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
