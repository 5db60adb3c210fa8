// Sampling a generator trajectory with a TCP speed cut-off: a KUKA KR70 R2100
// swing of its first three joints at 250 Hz, sampled without a cut-off (the
// baseline), slowed from rest to rest, slowed into a goal velocity, and into
// a goal velocity the cut-off cannot be kept around (every pace tried, then
// the error on which the planner plans a slower motion).
// Run: build/bench/velkor-bench-tool-speed

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include <velkor/robots/kuka_kr70_r2100.hpp>
#include <velkor/sample_trajectory.hpp>
#include <velkor/tervak/calculator.hpp>

namespace {

constexpr double delta_time = 0.004;

// Its first three joints 1 rad on from (0, -1.2, 1.2, 0, 0, 0), ending with
// `goal_speed` times the velocity limit on each of them.
velkor::tervak::Trajectory swing(velkor::RobotArm const& arm, double goal_speed) {
    std::size_t const n = arm.get_degrees_of_freedom();
    velkor::tervak::InputParameter input(n);
    input.current_position.assign(n, 0.0);
    input.current_position[1] = -1.2;
    input.current_position[2] = 1.2;
    input.current_velocity.assign(n, 0.0);
    input.current_acceleration.assign(n, 0.0);
    input.target_position = input.current_position;
    input.target_velocity.assign(n, 0.0);
    input.target_acceleration.assign(n, 0.0);
    input.max_velocity = arm.get_max_velocity();
    input.max_acceleration = arm.get_max_acceleration();
    input.max_jerk = arm.get_max_jerk();
    for (std::size_t j = 0; j < 3; ++j) {
        input.target_position[j] += 1.0;
        input.target_velocity[j] = goal_speed * input.max_velocity[j];
    }
    velkor::tervak::Calculator calculator(n);
    velkor::tervak::Trajectory trajectory;
    calculator.calculate(input, trajectory, delta_time);
    return trajectory;
}

void sampled(benchmark::State& state, double goal_speed, std::optional<double> cutoff) {
    auto const arm = std::make_shared<velkor::robots::KukaKR70R2100>();
    auto const trajectory = swing(*arm, goal_speed);
    std::size_t samples = 0;
    bool slowed = true;
    for (auto _ : state) {
        try {
            auto const result = velkor::sample_trajectory(trajectory, "swing", arm, cutoff, delta_time);
            samples = result.times.size();
            benchmark::DoNotOptimize(result);
        } catch (velkor::ToolSpeedUnreachable const&) {
            slowed = false;
        }
    }
    state.counters["samples"] = double(samples);
    state.counters["slowed"] = slowed ? 1.0 : 0.0;
}

void BM_NoCutOff(benchmark::State& state) { sampled(state, 0.0, std::nullopt); }
void BM_CutOffRestToRest(benchmark::State& state) { sampled(state, 0.0, 0.05); }
void BM_CutOffIntoGoalVelocity(benchmark::State& state) { sampled(state, 0.1, 0.05); }
void BM_CutOffIntoGoalVelocityUnreachable(benchmark::State& state) { sampled(state, 0.3, 0.02); }

BENCHMARK(BM_NoCutOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOffRestToRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOffIntoGoalVelocity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOffIntoGoalVelocityUnreachable)->Unit(benchmark::kMillisecond);

}  // namespace
