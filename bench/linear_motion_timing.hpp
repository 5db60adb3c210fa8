#pragma once

// The planning time of a linear motion between two configurations, its
// result checked: the section benchmarks time one, and the motion-kind
// benchmarks time one as the baseline of following the same line.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>

#include "checked_result.hpp"

namespace velkor::bench {

inline void time_linear_motion(benchmark::State& state, std::shared_ptr<RobotArm> const& arm,
                               std::vector<double> const& start, std::vector<double> const& goal) {
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment);
    LinearMotion const motion("line", arm, start, goal);
    std::optional<Trajectory> trajectory;
    for (auto _ : state) {
        trajectory = planner.plan(motion);
        benchmark::DoNotOptimize(trajectory);
    }
    if (!trajectory) {
        state.SkipWithError("no trajectory");
        return;
    }
    state.counters["samples"] = double(trajectory->times.size());
    check_result(state, *trajectory, *environment, arm, start, goal, planner.delta_time, cartesian_tolerances());
}

}  // namespace velkor::bench
