// Point-to-point planning in the test scenes (a UR5e and a Panda on a table
// with a shelf, boxes or a cage): for random collision-free start/goal pairs
// of each scene, the success rate, the planning time, the trajectory duration
// and its ratio to the time-optimal straight line, in total and separately
// for pairs whose straight joint line is free and for pairs that need a
// detour; then the same figures for the scene's own detour pairs.
//
//   velkor-bench-planner [--pairs N] [--pose-pairs P] [--seed S] [--scene TEXT] [--margin M] [--range R] [--no-check]
//   velkor-bench-planner --profile [--scene TEXT] [--pair I] [--repeats R] [--margin M]
//
// --scene keeps the scenes whose name contains TEXT (e.g. "Panda shelf").
// --pose-pairs plans P motions per scene to the tool pose of a random goal,
// once without and once with a 5 cm approach along the tool axis (valid:
// the last sample reaches the pose within 1e-6 m).
// --range draws the random ends with every joint within [-R, R] as well as
// within its limits (default pi).
// --margin plans with a safety margin of M metres on the layouts' obstacles
// (random ends are then free with the margin). Every result is checked
// against the exact scene by the independent trajectory checker (samples and
// ten interpolated positions between them) unless --no-check is given; the
// check is not part of the planning time.
//
// --profile plans one detour pair of the scenes' own pairs (by default the
// first detour of "Panda shelf") R times with seeds 1 ... R, for a profiler:
//   valgrind --tool=callgrind --toggle-collect='velkor::Planner::__plan*' \
//       build/bench/velkor-bench-planner --profile --repeats 3

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/robot_arm.hpp>
#include <velkor/targets/cartesian_waypoint.hpp>
#include <velkor/tervak/calculator.hpp>

#include "support/scenes/random_configurations.hpp"
#include "support/scenes/scene.hpp"
#include "support/scenes/straight_line.hpp"
#include "support/trajectory_validity.hpp"

namespace {

using namespace velkor;
using velkor::scenes::JointPair;
using velkor::scenes::Scene;

struct Options {
    std::size_t pairs = 100;
    std::uint64_t seed = 1;
    std::string scene;
    float margin = 0.0f;
    // Random joint values within [-range, range] (and the limits): the main
    // branch of every joint. A wider range gives pairs such as a shoulder
    // turned by a full turn that only a path through the table would join.
    double range = 3.141592653589793;
    std::size_t pose_pairs = 20;  // motions to tool poses per scene
    bool check = true;
    bool profile = false;
    std::size_t pair = 0;
    std::size_t repeats = 3;
};

// One planned pair.
struct Outcome {
    bool straight_free = false;
    bool success = false;
    bool direct = false;  // returned without intermediate positions
    bool valid = false;
    bool error = false;
    double time_ms = 0.0;      // wall-clock time of the request
    double duration = 0.0;     // s, of the returned trajectory
    double ratio = 0.0;        // duration / time-optimal straight-line duration
};

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    std::size_t const rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The time-optimal duration of the straight line from rest to rest.
double straight_line_duration(Robot const& robot, JointPair const& pair) {
    std::size_t const n = robot.get_degrees_of_freedom();
    tervak::InputParameter input(n);
    input.current_position = pair.start;
    input.current_velocity.assign(n, 0.0);
    input.current_acceleration.assign(n, 0.0);
    input.target_position = pair.goal;
    input.target_velocity.assign(n, 0.0);
    input.target_acceleration.assign(n, 0.0);
    input.max_velocity = robot.get_max_velocity();
    input.max_acceleration = robot.get_max_acceleration();
    input.max_jerk = robot.get_max_jerk();
    tervak::Calculator calculator(n);
    tervak::Trajectory trajectory(n);
    if (calculator.calculate(input, trajectory, 0.001) < 0) return std::nan("");
    return trajectory.duration;
}

// Plans in `scene` and checks the result in `exact`, the same scene without margin.
Outcome plan_pair(Planner& planner, Scene& scene, Scene& exact, JointPair const& pair, bool check) {
    Outcome outcome;
    outcome.straight_free = !scenes::first_collision_on_line(*scene.environment, scene.robot, pair.start, pair.goal);
    auto const begin = std::chrono::steady_clock::now();
    std::optional<Trajectory> trajectory;
    try {
        trajectory = planner.plan(pair.start, pair.goal);
    } catch (VelkorError const& e) {
        outcome.error = true;
        std::fprintf(stderr, "%s: %s\n", scene.name.c_str(), e.message.c_str());
    }
    outcome.time_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!trajectory) {
        std::fprintf(stderr, "%s: no trajectory from [%s] to [%s]\n", scene.name.c_str(),
                     format_vector(pair.start, 6).c_str(), format_vector(pair.goal, 6).c_str());
        return outcome;
    }
    outcome.success = true;
    outcome.direct = planner.last_intermediate_positions.empty();
    outcome.duration = trajectory->duration;
    outcome.ratio = trajectory->duration / straight_line_duration(*scene.robot, pair);
    if (check) {
        auto const faults = testing::check_trajectory_validity(*trajectory, *exact.environment, exact.robot, pair.start,
                                                               pair.goal, planner.delta_time);
        outcome.valid = faults.empty();
        for (auto const& fault : faults) std::fprintf(stderr, "%s: invalid: %s\n", scene.name.c_str(), fault.c_str());
    }
    return outcome;
}

// Plans from the pair's start to the tool pose of its goal, optionally coming
// onto it along the tool axis over the last 5 cm. The figures are those of a
// joint goal except the duration ratio, which has no straight line to compare with.
Outcome plan_to_pose(Planner& planner, Scene& scene, JointPair const& pair, bool approach) {
    Outcome outcome;
    auto arm = std::dynamic_pointer_cast<RobotArm>(scene.robot);
    Frame const pose = arm->calculate_tcp(pair.goal);
    Motion motion("to pose", nullptr, pair.start, CartesianWaypoint(pose, pair.goal));
    if (approach) {
        LinearSection section;
        section.offset = Frame::from_translation(0.0, 0.0, -0.05);
        section.smooth_transition = false;
        motion.linear_approach = section;
    }
    auto const begin = std::chrono::steady_clock::now();
    std::optional<Trajectory> trajectory;
    try {
        trajectory = planner.plan(motion);
    } catch (VelkorError const& e) {
        outcome.error = true;
        std::fprintf(stderr, "%s: %s\n", scene.name.c_str(), e.message.c_str());
    }
    outcome.time_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!trajectory) return outcome;
    outcome.success = true;
    outcome.direct = planner.last_intermediate_positions.empty();
    outcome.duration = trajectory->duration;
    outcome.ratio = std::nan("");
    outcome.valid = arm->calculate_tcp(trajectory->positions.back()).translational_distance(pose) < 1e-6;
    return outcome;
}

void report(char const* label, std::vector<Outcome> const& outcomes, bool check) {
    std::vector<double> times, durations, ratios;
    std::size_t success = 0, valid = 0, direct = 0, errors = 0;
    for (auto const& o : outcomes) {
        times.push_back(o.time_ms);
        errors += o.error;
        if (!o.success) continue;
        ++success;
        valid += o.valid;
        direct += o.direct;
        durations.push_back(o.duration);
        ratios.push_back(o.ratio);
    }
    std::printf("  %-14s %4zu pairs  success %5.1f %%", label, outcomes.size(),
                outcomes.empty() ? 0.0 : 100.0 * double(success) / double(outcomes.size()));
    if (check) std::printf("  valid %4zu/%-4zu", valid, success);
    std::printf("  direct %4zu", direct);
    if (errors) std::printf("  errors %zu", errors);
    std::printf("  time median %8.2f ms  p95 %8.2f ms  duration median %6.3f s  ratio median %5.3f  p95 %5.3f\n",
                quantile(times, 0.5), quantile(times, 0.95), quantile(durations, 0.5), quantile(ratios, 0.5),
                quantile(ratios, 0.95));
}

int run_benchmark(Options const& options) {
    std::vector<Outcome> all;
    auto exact_scenes = scenes::make_all_scenes();
    auto planned = scenes::make_all_scenes(options.margin);
    for (std::size_t i = 0; i < planned.size(); ++i) {
        auto& scene = planned[i];
        if (scene.name.find(options.scene) == std::string::npos) continue;
        Planner planner(scene.environment);
        planner.set_seed(static_cast<std::uint32_t>(options.seed));
        scenes::RandomConfigurations random(scene.environment, scene.robot, options.seed, options.range);
        std::vector<Outcome> outcomes, free_line, detour;
        for (std::size_t k = 0; k < options.pairs; ++k) {
            JointPair pair{"random", random.next(), random.next()};
            auto const outcome = plan_pair(planner, scene, exact_scenes[i], pair, options.check);
            outcomes.push_back(outcome);
            (outcome.straight_free ? free_line : detour).push_back(outcome);
        }
        // The scene's own detours (into and out of compartments, around a box,
        // through the cage wall), planned after the random pairs.
        std::vector<Outcome> scene_detours;
        for (auto const& pair : scene.detour_pairs) {
            scene_detours.push_back(plan_pair(planner, scene, exact_scenes[i], pair, options.check));
        }
        std::printf("%s (delta_time %.4f s, margin %.3f m, joints within +-%.3f rad)\n", scene.name.c_str(),
                    planner.delta_time, options.margin, options.range);
        report("all", outcomes, options.check);
        report("straight free", free_line, options.check);
        report("detour", detour, options.check);
        report("scene detours", scene_detours, options.check);
        // Tool poses as goals (the goal's tool pose, its joint position as
        // the reference of the inverse kinematics), with and without an approach.
        if (options.pose_pairs > 0) {
            scenes::RandomConfigurations poses(scene.environment, scene.robot, options.seed + 1, options.range);
            std::vector<Outcome> to_pose, with_approach;
            for (std::size_t k = 0; k < options.pose_pairs; ++k) {
                JointPair pair{"pose", poses.next(), poses.next()};
                to_pose.push_back(plan_to_pose(planner, scene, pair, false));
                with_approach.push_back(plan_to_pose(planner, scene, pair, true));
            }
            report("pose goal", to_pose, true);
            report("pose+approach", with_approach, true);
        }
        std::fflush(stdout);
        all.insert(all.end(), outcomes.begin(), outcomes.end());
    }
    std::printf("all scenes\n");
    report("all", all, options.check);
    return 0;
}

int run_profile(Options const& options) {
    std::string const wanted = options.scene.empty() ? "Panda shelf" : options.scene;
    auto exact_scenes = scenes::make_all_scenes();
    auto planned = scenes::make_all_scenes(options.margin);
    for (std::size_t i = 0; i < planned.size(); ++i) {
        auto& scene = planned[i];
        if (scene.name.find(wanted) == std::string::npos) continue;
        if (options.pair >= scene.detour_pairs.size()) {
            std::fprintf(stderr, "%s has %zu detour pairs\n", scene.name.c_str(), scene.detour_pairs.size());
            return 2;
        }
        auto const& pair = scene.detour_pairs[options.pair];
        Planner planner(scene.environment);
        for (std::size_t r = 1; r <= options.repeats; ++r) {
            planner.set_seed(static_cast<std::uint32_t>(r));
            auto const outcome = plan_pair(planner, scene, exact_scenes[i], pair, options.check);
            std::printf("%s, %s, seed %zu: %s in %.2f ms (planner %.2f ms), duration %.3f s, ratio %.3f%s\n",
                        scene.name.c_str(), pair.name.c_str(), r, outcome.success ? "found" : "not found",
                        outcome.time_ms, planner.last_calculation_duration, outcome.duration, outcome.ratio,
                        options.check && outcome.success ? (outcome.valid ? ", valid" : ", INVALID") : "");
        }
        return 0;
    }
    std::fprintf(stderr, "no scene matches '%s'\n", wanted.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        auto value = [&]() -> char const* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--pairs") {
            options.pairs = std::strtoull(value(), nullptr, 10);
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value(), nullptr, 10);
        } else if (arg == "--scene") {
            options.scene = value();
        } else if (arg == "--margin") {
            options.margin = std::strtof(value(), nullptr);
        } else if (arg == "--pose-pairs") {
            options.pose_pairs = std::strtoull(value(), nullptr, 10);
        } else if (arg == "--range") {
            options.range = std::stod(value());
        } else if (arg == "--no-check") {
            options.check = false;
        } else if (arg == "--profile") {
            options.profile = true;
        } else if (arg == "--pair") {
            options.pair = std::strtoull(value(), nullptr, 10);
        } else if (arg == "--repeats") {
            options.repeats = std::strtoull(value(), nullptr, 10);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    // Benchmark requests are no usage records.
    ::unsetenv("VELKOR_TELEMETRY");
    return options.profile ? run_profile(options) : run_benchmark(options);
}
