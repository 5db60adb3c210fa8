#pragma once

// Timing plans: a motion planned once per iteration, and the result checked.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>

#include "checked_result.hpp"

namespace velkor::bench {

// Plans `motion` once per iteration, each time after `before_each` (say, to
// put the robot back), and returns the last result with its sample count as a
// counter; a plan that finds nothing ends the benchmark with an error.
template <class AMotion, class Before>
std::optional<Trajectory> timed_plan(benchmark::State& state, Planner& planner, AMotion const& motion,
                                     Before const& before_each) {
    std::optional<Trajectory> trajectory;
    for (auto _ : state) {
        before_each();
        trajectory = planner.plan(motion);
        benchmark::DoNotOptimize(trajectory);
    }
    if (!trajectory) {
        state.SkipWithError("no trajectory");
        return std::nullopt;
    }
    state.counters["samples"] = double(trajectory->times.size());
    return trajectory;
}

// A linear motion between two configurations, checked: the section
// benchmarks time one, and the motion-kind benchmarks time one as the
// baseline of following the same line.
inline void time_linear_motion(benchmark::State& state, std::shared_ptr<RobotArm> const& arm,
                               std::vector<double> const& start, std::vector<double> const& goal) {
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment);
    auto const trajectory = timed_plan(state, planner, LinearMotion("line", arm, start, goal), [] {});
    if (!trajectory) return;
    check_result(state, *trajectory, *environment, arm, start, goal, planner.delta_time, cartesian_tolerances());
}

}  // namespace velkor::bench
