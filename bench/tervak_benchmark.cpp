// Calculations per second of the trajectory generator.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "velkor/tervak/tervak.hpp"

using namespace velkor::tervak;

namespace {

// Random full target states (position, velocity, acceleration) within limits.
std::vector<InputParameter> make_inputs(std::size_t dofs, std::size_t count) {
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
    Calculator calculator(dofs);
    Trajectory trajectory(dofs);
    std::size_t k = 0;
    int failures = 0;
    for (auto _ : state) {
        const int status = calculator.calculate(inputs[k++ % inputs.size()], trajectory, 0.01);
        failures += status != Success;
        benchmark::DoNotOptimize(trajectory.duration);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = failures;
}
BENCHMARK(BM_StateToState)->Arg(1)->Arg(3)->Arg(6)->Arg(7)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
