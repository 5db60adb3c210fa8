// Planning time of path-following motions (a half-metre line and a circle of
// 10 cm radius, on a UR5e and on a Panda) beside the linear motion along the
// same line as the baseline, and of a sequence of three motions (point to
// point, linear, low level) on a UR5e beside the three planned one by one.
// Run: build/bench/velkor-bench-motion-kinds

#include <benchmark/benchmark.h>

#include <optional>

#include <memory>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/motions/circular_path.hpp>
#include <velkor/motions/linear_path.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "checked_result.hpp"
#include "timed_plans.hpp"

namespace {

using velkor::Frame;
using Joints = std::vector<double>;

Joints const ur5e_centre{0.0, -1.9, 2.0, -1.67, -1.57, 0.0};
Joints const panda_centre{0.0, 0.3, 0.0, -2.0, 0.0, 2.3, 0.785};

// The tool pose at `centre` moved along the world's y axis.
Frame moved(velkor::RobotArm& arm, Joints const& centre, double y) {
    return Frame(Frame::from_translation(0, y, 0) * arm.calculate_tcp(centre));
}

std::shared_ptr<velkor::PathType> half_metre_line(velkor::RobotArm& arm, Joints const& centre) {
    return std::make_shared<velkor::LinearPath>(moved(arm, centre, -0.25), moved(arm, centre, 0.25));
}

// A full circle of 10 cm radius in the horizontal plane through the tool at `centre`.
std::shared_ptr<velkor::PathType> circle(velkor::RobotArm& arm, Joints const& centre) {
    Frame const start = moved(arm, centre, -0.1);
    Eigen::Vector3d const c = arm.calculate_tcp(centre).translation();
    return std::make_shared<velkor::CircularPath>(start, 2.0 * M_PI, std::vector<double>{c.x(), c.y(), c.z()},
                                                  std::vector<double>{0, 0, 1}, false);
}

void follow(benchmark::State& state, std::shared_ptr<velkor::RobotArm> const& arm, Joints const& centre,
            std::shared_ptr<velkor::PathType> const& path) {
    auto const environment = std::make_shared<velkor::Environment>(arm);
    velkor::Planner planner(environment);
    velkor::PathFollowingMotion const motion("path", arm, path, 0.25);
    auto const trajectory = velkor::bench::timed_plan(state, planner, motion, [&] { arm->joint_position = centre; });
    if (!trajectory) return;
    // It starts on the path's first pose, reached from `centre` by inverse kinematics.
    velkor::bench::check_result(state, *trajectory, *environment, arm, trajectory->positions.front(),
                                trajectory->positions.back(), planner.delta_time,
                                velkor::bench::cartesian_tolerances());
}

void linear_motion(benchmark::State& state, std::shared_ptr<velkor::RobotArm> const& arm, Joints const& centre) {
    auto const start = arm->inverse_kinematics(moved(*arm, centre, -0.25), centre);
    auto const goal = arm->inverse_kinematics(moved(*arm, centre, 0.25), centre);
    if (!start || !goal) {
        state.SkipWithError("no inverse kinematics for the ends of the line");
        return;
    }
    velkor::bench::time_linear_motion(state, arm, *start, *goal);
}

void baseline_linear_motion_ur5e(benchmark::State& state) {
    linear_motion(state, std::make_shared<velkor::robots::UniversalUR5e>(), ur5e_centre);
}
BENCHMARK(baseline_linear_motion_ur5e)->Unit(benchmark::kMillisecond);

void path_line_ur5e(benchmark::State& state) {
    auto const arm = std::make_shared<velkor::robots::UniversalUR5e>();
    follow(state, arm, ur5e_centre, half_metre_line(*arm, ur5e_centre));
}
BENCHMARK(path_line_ur5e)->Unit(benchmark::kMillisecond);

void path_circle_ur5e(benchmark::State& state) {
    auto const arm = std::make_shared<velkor::robots::UniversalUR5e>();
    follow(state, arm, ur5e_centre, circle(*arm, ur5e_centre));
}
BENCHMARK(path_circle_ur5e)->Unit(benchmark::kMillisecond);

void baseline_linear_motion_panda(benchmark::State& state) {
    linear_motion(state, std::make_shared<velkor::robots::FrankaPanda>(), panda_centre);
}
BENCHMARK(baseline_linear_motion_panda)->Unit(benchmark::kMillisecond);

void path_line_panda(benchmark::State& state) {
    auto const arm = std::make_shared<velkor::robots::FrankaPanda>();
    follow(state, arm, panda_centre, half_metre_line(*arm, panda_centre));
}
BENCHMARK(path_line_panda)->Unit(benchmark::kMillisecond);

void path_circle_panda(benchmark::State& state) {
    auto const arm = std::make_shared<velkor::robots::FrankaPanda>();
    follow(state, arm, panda_centre, circle(*arm, panda_centre));
}
BENCHMARK(path_circle_panda)->Unit(benchmark::kMillisecond);

// Three motions of a UR5e above a table: to a second configuration, 5 cm up
// along a straight line, and a low-level motion on to a third.
struct ThreeMotions {
    std::shared_ptr<velkor::robots::UniversalUR5e> arm = std::make_shared<velkor::robots::UniversalUR5e>();
    std::shared_ptr<velkor::Environment> environment = std::make_shared<velkor::Environment>(arm);
    Joints a{0.3, -1.9, 2.0, -1.67, -1.57, 0.2};
    Joints b{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};
    Joints d{0.0, -1.5, 1.6, -1.67, -1.2, 0.0};
    std::vector<velkor::AnyMotion> motions;

    ThreeMotions() {
        environment->add_obstacle("table", velkor::Box{2.0f, 2.0f, 0.04f}, Frame::from_translation(0, 0, -0.03),
                                  "808080", 0.0f);
        Frame up = arm->calculate_tcp(b);
        up.translation().z() += 0.05;
        Joints const c = *arm->inverse_kinematics(up, b);
        velkor::LowLevelMotion low("on", arm);
        low.start.position = c;
        low.goal.position = d;
        motions = {velkor::Motion("to b", arm, a, b), velkor::LinearMotion("up", arm, b, c), low};
    }
};

void sequence_of_three(benchmark::State& state) {
    ThreeMotions scene;
    velkor::Planner planner(scene.environment);
    for (auto _ : state) {
        planner.set_seed(1);
        benchmark::DoNotOptimize(planner.plan(scene.motions));
    }
}
BENCHMARK(sequence_of_three)->Unit(benchmark::kMillisecond);

void baseline_three_one_by_one(benchmark::State& state) {
    ThreeMotions scene;
    velkor::Planner planner(scene.environment);
    for (auto _ : state) {
        planner.set_seed(1);
        for (auto const& motion : scene.motions) {
            benchmark::DoNotOptimize(std::visit([&](auto const& m) { return planner.plan(m); }, motion));
        }
    }
}
BENCHMARK(baseline_three_one_by_one)->Unit(benchmark::kMillisecond);

}  // namespace
