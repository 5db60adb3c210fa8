// Calculations per second of the trajectory generator.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "velkor/tervak/tervak.hpp"

using namespace velkor::tervak;

namespace {

// Random full target states (position, velocity, acceleration) within limits.
std::vector<InputParameter> make_inputs(std::size_t dofs, std::size_t count) {
    // Seeding with the number of joints makes each call with the same arguments draw the same
    // inputs, so repetitions time the same work.
    std::mt19937_64 rng(dofs);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<InputParameter> inputs;
    for (std::size_t k = 0; k < count; ++k) {
        InputParameter input(dofs);
        for (std::size_t i = 0; i < dofs; ++i) {
            input.max_velocity[i] = U(1, 3);
            input.max_acceleration[i] = U(2, 6);
            input.max_jerk[i] = U(10, 40);
            input.current_position[i] = U(-3, 3);
            input.target_position[i] = U(-3, 3);
            // Even against the smallest limits drawn, these states leave room: velocity 0.5 with
            // acceleration 1 and jerk 10 peaks at 0.5 + 1 / (2 * 10) = 0.55, below the lowest
            // velocity limit of 1.
            input.current_velocity[i] = U(-0.5, 0.5);
            input.current_acceleration[i] = U(-1, 1);
            input.target_velocity[i] = U(-0.5, 0.5);
            input.target_acceleration[i] = U(-1, 1);
        }
        inputs.push_back(input);
    }
    return inputs;
}

void BM_StateToState(benchmark::State& state) {
    const auto dofs = static_cast<std::size_t>(state.range(0));
    const auto inputs = make_inputs(dofs, 1024);
    // Built once outside the timed loop and reused, so construction and the drawing of inputs do
    // not count.
    Calculator calculator(dofs);
    Trajectory trajectory(dofs);
    std::size_t k = 0;
    int failures = 0;
    for (auto _ : state) {
        // The index wraps, so calculation 1025 takes the first input again.
        const int status = calculator.calculate(inputs[k++ % inputs.size()], trajectory, 0.01);
        // Adds 0 or 1. A failed calculation stays in the timing, and an input that fails counts
        // again on each pass.
        failures += status != Success;
        benchmark::DoNotOptimize(trajectory.duration);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = failures;
}
BENCHMARK(BM_StateToState)->Arg(1)->Arg(3)->Arg(6)->Arg(7)->Repetitions(5)->ReportAggregatesOnly(true);

// Seven joints through three intermediate positions, with the optimiser's
// iteration budget (global and local) as argument.
void BM_ThroughWaypoints(benchmark::State& state) {
    const std::size_t dofs = 7;
    const std::size_t waypoints = 3;
    auto inputs = make_inputs(dofs, 64);
    // A generator of its own with a fixed seed: every budget gets the same positions, which keeps
    // the mean durations comparable between budgets.
    std::mt19937_64 rng(99);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (auto& input : inputs) {
        for (std::size_t k = 0; k < waypoints; ++k) {
            std::vector<double> position(dofs);
            for (auto& value : position) {
                value = U(-3, 3);
            }
            input.intermediate_positions.push_back(position);
        }
    }
    Calculator calculator(dofs, waypoints);
    const auto budget = static_cast<std::size_t>(state.range(0));
    // Set before the loop, as both limits apply to all calculations of the run; argument 0 allows
    // no iterations of either kind.
    calculator.waypoints_calculator.max_global_iterations = budget;
    calculator.waypoints_calculator.max_local_iterations = budget;
    Trajectory trajectory(dofs, waypoints);
    std::size_t k = 0;
    int failures = 0;
    double duration_sum = 0.0;
    for (auto _ : state) {
        const int status = calculator.calculate(inputs[k++ % inputs.size()], trajectory, 0.01);
        failures += status != Success;
        // Summing also uses the result, so no DoNotOptimize is needed here.
        duration_sum += trajectory.duration;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = failures;
    // The mean is per calculation, not per input: after 100 iterations the first 36 of the 64
    // inputs weigh double.
    state.counters["mean_duration_s"] = duration_sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThroughWaypoints)->Arg(0)->Arg(8)->Arg(256)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
