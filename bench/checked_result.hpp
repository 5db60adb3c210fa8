#pragma once

// A benchmark times valid results only: the last trajectory it planned goes
// through the tests' independent checker, and a fault ends the benchmark
// with an error naming it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "support/trajectory_validity.hpp"

namespace velkor::bench {

inline void check_result(benchmark::State& state, Trajectory const& trajectory, Environment& environment,
                         std::shared_ptr<Robot> const& robot, std::vector<double> const& start,
                         std::vector<double> const& goal, double delta_time,
                         testing::ValidityTolerances const& tolerances = {}) {
    auto const faults =
        testing::check_trajectory_validity(trajectory, environment, robot, start, goal, delta_time, tolerances);
    if (!faults.empty()) state.SkipWithError(("invalid result: " + faults.front()).c_str());
}

// The inner velocities of Cartesian pieces are central differences of their
// positions: the Taylor step between samples holds within h²·J/6.
inline testing::ValidityTolerances cartesian_tolerances() {
    testing::ValidityTolerances tolerances;
    tolerances.continuity = 2e-3;
    return tolerances;
}

}  // namespace velkor::bench
