// Planning time of straight tool motions: a linear motion of half a metre on
// a UR5e and on a Panda, and a Cartesian retraction of 10 cm on its own.
// Run: build/bench/velkor-bench-sections

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include <velkor/cartesian/linear_section.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "checked_result.hpp"
#include "timed_plans.hpp"

namespace {

using velkor::Frame;

// Start and goal configurations whose tool poses lie half a metre apart
// along the world's y axis, centred on the tool pose at `centre`.
std::optional<std::pair<std::vector<double>, std::vector<double>>> half_metre_line(velkor::RobotArm& arm,
                                                                                   std::vector<double> const& centre) {
    Frame const middle = arm.calculate_tcp(centre);
    auto const start = arm.inverse_kinematics(Frame(Frame::from_translation(0, -0.25, 0) * middle), centre);
    if (!start) return std::nullopt;
    auto const goal = arm.inverse_kinematics(Frame(Frame::from_translation(0, 0.25, 0) * middle), centre);
    if (!goal) return std::nullopt;
    return std::make_pair(*start, *goal);
}

void linear_motion(benchmark::State& state, std::shared_ptr<velkor::RobotArm> const& arm,
                   std::vector<double> const& centre) {
    auto const line = half_metre_line(*arm, centre);
    if (!line) {
        state.SkipWithError("no inverse kinematics for the ends of the line");
        return;
    }
    velkor::bench::time_linear_motion(state, arm, line->first, line->second);
}

void linear_motion_ur5e(benchmark::State& state) {
    linear_motion(state, std::make_shared<velkor::robots::UniversalUR5e>(), {0.0, -1.9, 2.0, -1.67, -1.57, 0.0});
}
BENCHMARK(linear_motion_ur5e)->Unit(benchmark::kMillisecond);

void linear_motion_panda(benchmark::State& state) {
    linear_motion(state, std::make_shared<velkor::robots::FrankaPanda>(),
                  {0.0, 0.3, 0.0, -2.0, 0.0, 2.3, 0.785});
}
BENCHMARK(linear_motion_panda)->Unit(benchmark::kMillisecond);

// A retraction of 10 cm along the tool axis of a UR5e above a table; the
// argument switches the smooth transition (which adds the search for the
// fastest collision-free hand-over speed).
void cartesian_retraction_ur5e(benchmark::State& state) {
    auto const arm = std::make_shared<velkor::robots::UniversalUR5e>();
    auto const environment = std::make_shared<velkor::Environment>(arm);
    environment->add_obstacle("table", velkor::Box{2.0f, 2.0f, 0.04f}, Frame::from_translation(0, 0, -0.03), "808080",
                              0.0f);
    std::vector<double> const q{0.3, -1.9, 2.0, -1.67, -1.57, 0.2};
    velkor::LinearSection section;
    section.offset = Frame::z(-0.1);
    section.approximation = velkor::LinearSection::Never;
    section.smooth_transition = state.range(0) != 0;
    velkor::Trajectory trajectory;
    for (auto _ : state) {
        trajectory = velkor::motion::plan_linear_section<true>(arm, environment, section, q, 0.002);
        benchmark::DoNotOptimize(trajectory);
    }
    state.counters["samples"] = double(trajectory.times.size());
    // A smooth retraction hands over in motion.
    auto tolerances = velkor::bench::cartesian_tolerances();
    tolerances.rest_at_end = !section.smooth_transition;
    velkor::bench::check_result(state, trajectory, *environment, arm, q, trajectory.positions.back(), 0.002,
                                tolerances);
}
BENCHMARK(cartesian_retraction_ur5e)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
