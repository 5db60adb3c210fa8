// Point-to-point planning on the MotionBenchMaker Panda problems (7 scenes of
// 100 problems: shelves, a box, a cage, tables), the catalogue FrankaPanda,
// planner defaults and one fresh planner per problem. Every result is checked
// by the independent trajectory checker (limits at every sample, collisions
// at every sample and at ten points between samples); the check is not part
// of the planning time. Beside it, when built with OMPL, the peer: RRTConnect
// with shortcutting on this project's collision checker, its path timed by
// this project's generator through its vertices, on the same problems in the
// same run.
//
//   velkor-bench-mbm [--problems PATH] [--scene TEXT] [--index I,J,...] [--per-scene N] [--seed S]
//                    [--skip-goal-at-limit] [--no-peer] [--peer-time S] [--peer-resolution R] [--each]
//                    [--time-limit MS] [--planner-seeds A-B]
//
// PATH is the problems file or its folder (default: the benchmark folder
// beside the repository). --scene keeps the scenes whose name contains TEXT;
// --index keeps the problems of those numbers within their scene;
// --per-scene plans the first N valid problems of each scene.
// --skip-goal-at-limit leaves out problems with a goal coordinate exactly on
// a position limit. Per scene it prints the valid problems, then for each
// planner the problems solved, those whose check found a fault, the median
// and 95th percentile of the planning time over all valid problems, the
// median duration and cycle (planning time plus duration, what a cell waits
// for), and the median ratio of our duration to the peer's where both
// solved. Failures and faults go to stderr, one line each. --each also
// prints one line per problem with a digest of every bit of our trajectory
// (times and positions), so that a change meant to keep results can be
// compared problem by problem. --time-limit sets our planner's
// max_calculation_duration (the optimisation of a free trajectory stops after
// that many milliseconds), to show what a time limit costs in duration.
// --planner-seeds A-B (or one seed A) plans every problem once with each of
// the seeds A ... B, the same for all problems, instead of the benchmark's
// seed S + index: a problem solved only with lucky seeds shows up as a failure
// on the others. The scene table is printed once per seed, then one line per
// seed with its solved and faulty counts.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>

#include "support/scenes/mbm_problems.hpp"
#include "support/trajectory_validity.hpp"
#ifdef VELKOR_BENCH_PEER
#include "mbm_peer.hpp"
#endif

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string problems = VELKOR_SOURCE_DIR "/../shared/benchmarks/mbm-panda";
    std::string scene;
    std::vector<int> indices;  // empty: all
    std::size_t per_scene = 0;  // 0: all
    std::uint32_t seed = 1;
    bool skip_goal_at_limit = false;
    bool peer = true;
    bool each = false;
    double peer_time = 10.0;
    double peer_resolution = 0.001;
    std::optional<float> time_limit;  // ms: our max_calculation_duration
    // Fixed planner seeds, each for every problem; empty: the seed S + index.
    std::vector<std::uint32_t> planner_seeds;
};

// One planner's outcome on one problem.
struct Run {
    bool solved = false;
    bool faulty = false;
    double time_ms = 0.0;
    double duration = 0.0;
    std::uint64_t digest = 0;  // of our trajectory's times and positions; 0 when unsolved
};

// FNV-1a over the bit patterns of the times and positions.
std::uint64_t digest_of(Trajectory const& trajectory) {
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i, bits >>= 8) hash = (hash ^ (bits & 0xffu)) * 1099511628211ull;
    };
    for (double const time : trajectory.times) add(time);
    for (auto const& position : trajectory.positions) {
        for (double const value : position) add(value);
    }
    return hash;
}

struct SceneFigures {
    std::size_t problems = 0, valid = 0, at_limit = 0;
    std::vector<Run> ours, peer;
    std::vector<double> ratios;  // ours / peer where both solved
};

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    std::size_t const rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double elapsed_ms(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Checks a result against the problem's world; prints its faults.
bool check(char const* who, scenes::MbmProblem const& problem, scenes::MbmWorld& world, Trajectory const& trajectory,
           double delta_time) {
    auto const faults = testing::check_trajectory_validity(trajectory, *world.environment, world.robot, problem.start,
                                                           problem.goal, delta_time);
    for (auto const& fault : faults) {
        std::fprintf(stderr, "%s %d %s: invalid: %s\n", problem.scene.c_str(), problem.index, who, fault.c_str());
    }
    return faults.empty();
}

Run plan_ours(scenes::MbmProblem const& problem, scenes::MbmWorld& world, std::uint32_t seed,
               std::optional<float> time_limit) {
    Run run;
    Planner planner(world.environment);
    planner.set_seed(seed);
    planner.max_calculation_duration = time_limit;
    std::optional<Trajectory> trajectory;
    auto const begin = Clock::now();
    try {
        trajectory = planner.plan(problem.start, problem.goal);
    } catch (VelkorError const& e) {
        std::fprintf(stderr, "%s %d ours: %s\n", problem.scene.c_str(), problem.index, e.message.c_str());
    }
    run.time_ms = elapsed_ms(begin);
    if (!trajectory) {
        std::fprintf(stderr, "%s %d ours: no trajectory\n", problem.scene.c_str(), problem.index);
        return run;
    }
    run.solved = true;
    run.duration = trajectory->duration;
    run.digest = digest_of(*trajectory);
    run.faulty = !check("ours", problem, world, *trajectory, planner.delta_time);
    return run;
}

#ifdef VELKOR_BENCH_PEER
Run plan_peer(scenes::MbmProblem const& problem, scenes::MbmWorld& world, Options const& options) {
    Run run;
    double const delta_time = Planner(world.environment).delta_time;
    auto const begin = Clock::now();
    auto const result = bench::plan_with_peer(world.environment, world.robot, problem.start, problem.goal, delta_time,
                                              options.peer_time, options.peer_resolution);
    run.time_ms = elapsed_ms(begin);
    if (!result.trajectory) {
        std::fprintf(stderr, "%s %d peer: %s\n", problem.scene.c_str(), problem.index,
                     result.path_found ? "the generator failed on the path" : "no path");
        return run;
    }
    run.solved = true;
    run.duration = result.trajectory->duration;
    run.faulty = !check("peer", problem, world, *result.trajectory, delta_time);
    return run;
}
#endif

void print_runs(char const* who, std::vector<Run> const& runs) {
    // The cycle is what a user waits for: planning, then the motion itself.
    std::vector<double> times, durations, cycles;
    std::size_t solved = 0, faulty = 0;
    for (auto const& run : runs) {
        times.push_back(run.time_ms);
        if (!run.solved) continue;
        ++solved;
        faulty += run.faulty;
        durations.push_back(run.duration);
        cycles.push_back(run.time_ms / 1000.0 + run.duration);
    }
    std::printf("  %-4s solved %3zu  faulty %2zu  time median %8.2f ms  p95 %8.2f ms  duration median %6.3f s"
                "  cycle median %6.3f s",
                who, solved, faulty, quantile(times, 0.5), quantile(times, 0.95), quantile(durations, 0.5),
                quantile(cycles, 0.5));
}

void print_scene(std::string const& name, SceneFigures const& figures, bool peer) {
    std::printf("%-18s %3zu valid of %3zu (goal at a limit %3zu)", name.c_str(), figures.valid, figures.problems,
                figures.at_limit);
    print_runs("ours", figures.ours);
    if (peer) {
        print_runs("peer", figures.peer);
        std::printf("  ratio median %5.3f", quantile(figures.ratios, 0.5));
    }
    std::printf("\n");
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        bool const has_value = i + 1 < argc;
        if (arg == "--problems" && has_value) {
            options.problems = argv[++i];
        } else if (arg == "--scene" && has_value) {
            options.scene = argv[++i];
        } else if (arg == "--index" && has_value) {
            for (char* text = argv[++i]; *text != '\0';) {
                options.indices.push_back(static_cast<int>(std::strtol(text, &text, 10)));
                if (*text == ',') ++text;
                else if (*text != '\0') return std::fprintf(stderr, "bad index list '%s'\n", argv[i]), false;
            }
        } else if (arg == "--per-scene" && has_value) {
            options.per_scene = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && has_value) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--skip-goal-at-limit") {
            options.skip_goal_at_limit = true;
        } else if (arg == "--each") {
            options.each = true;
        } else if (arg == "--no-peer") {
            options.peer = false;
        } else if (arg == "--peer-time" && has_value) {
            options.peer_time = std::strtod(argv[++i], nullptr);
        } else if (arg == "--peer-resolution" && has_value) {
            options.peer_resolution = std::strtod(argv[++i], nullptr);
        } else if (arg == "--time-limit" && has_value) {
            options.time_limit = std::strtof(argv[++i], nullptr);
        } else if (arg == "--planner-seeds" && has_value) {
            char* text = argv[++i];
            unsigned long const first = std::strtoul(text, &text, 10);
            unsigned long last = first;
            if (*text == '-') last = std::strtoul(text + 1, &text, 10);
            if (*text != '\0' || first == 0 || last < first || last - first > 1000) {
                return std::fprintf(stderr, "bad seed range '%s'\n", argv[i]), false;
            }
            for (unsigned long seed = first; seed <= last; ++seed) {
                options.planner_seeds.push_back(static_cast<std::uint32_t>(seed));
            }
        } else {
            std::fprintf(stderr, "unknown or incomplete option '%s'\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
#ifndef VELKOR_BENCH_PEER
    if (options.peer) std::fprintf(stderr, "built without OMPL: no peer\n");
    options.peer = false;
#else
    if (options.peer) bench::seed_peer(options.seed);
#endif
    std::string path = options.problems;
    if (std::filesystem::is_directory(path)) path += "/panda_problems.json";
    std::vector<scenes::MbmProblem> problems;
    try {
        problems = scenes::load_mbm_problems(path);
    } catch (std::exception const& e) {
        // The whole set lives beside the repository, not in it; a clone has
        // the 21 problems the tests plan.
        std::fprintf(stderr,
                     "%s\nGive the MotionBenchMaker Panda problems with --problems PATH (the file or its folder); "
                     "tests/data/mbm-panda holds 21 of them.\n",
                     e.what());
        return 2;
    }

    // One table of scenes per planner seed; seed 0 stands for the benchmark's S + index.
    std::vector<std::uint32_t> seeds = options.planner_seeds;
    bool const fixed_seeds = !seeds.empty();
    if (!fixed_seeds) seeds.push_back(0);
    std::map<std::uint32_t, std::map<std::string, SceneFigures>> tables;
    std::map<std::string, SceneFigures> counts;  // problems and valid ones per scene
    for (auto const& problem : problems) {
        if (problem.scene.find(options.scene) == std::string::npos) continue;
        if (!options.indices.empty() &&
            std::find(options.indices.begin(), options.indices.end(), problem.index) == options.indices.end()) {
            continue;
        }
        auto& count = counts[problem.scene];
        if (options.per_scene && count.valid >= options.per_scene) continue;
        ++count.problems;
        auto world = scenes::make_mbm_world(problem);
        auto const fault = scenes::mbm_problem_fault(world, problem);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s %d: not valid: %s\n", problem.scene.c_str(), problem.index, fault.c_str());
            continue;
        }
        bool const at_limit = scenes::mbm_goal_at_limit(*world.robot, problem);
        if (at_limit && options.skip_goal_at_limit) continue;
        ++count.valid;
        count.at_limit += at_limit;
        std::vector<Run> ours;
        for (std::uint32_t const seed : seeds) {
            std::uint32_t const planner_seed =
                fixed_seeds ? seed : options.seed + static_cast<std::uint32_t>(problem.index);
            // Each seed plans in a world of its own, as fresh as the first.
            auto own_world = ours.empty() ? scenes::MbmWorld{} : scenes::make_mbm_world(problem);
            ours.push_back(plan_ours(problem, ours.empty() ? world : own_world, planner_seed, options.time_limit));
            if (options.each) {
                std::printf("%s %d", problem.scene.c_str(), problem.index);
                if (fixed_seeds) std::printf(" seed %u", seed);
                std::printf(" solved %d duration %.17g digest %016llx time %.2f ms\n", ours.back().solved,
                            ours.back().duration, static_cast<unsigned long long>(ours.back().digest),
                            ours.back().time_ms);
            }
        }
        std::optional<Run> peer;
#ifdef VELKOR_BENCH_PEER
        if (options.peer) peer = plan_peer(problem, world, options);
#endif
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            auto& scene = tables[seeds[k]][problem.scene];
            scene.ours.push_back(ours[k]);
            if (peer) {
                scene.peer.push_back(*peer);
                if (ours[k].solved && peer->solved) scene.ratios.push_back(ours[k].duration / peer->duration);
            }
        }
    }
    std::vector<SceneFigures> totals;
    for (std::uint32_t const seed : seeds) {
        if (fixed_seeds) std::printf("planner seed %u\n", seed);
        SceneFigures total;
        for (auto const& [name, count] : counts) {
            auto& scene = tables[seed][name];
            scene.problems = count.problems;
            scene.valid = count.valid;
            scene.at_limit = count.at_limit;
            print_scene(name, scene, options.peer);
            total.problems += scene.problems;
            total.valid += scene.valid;
            total.at_limit += scene.at_limit;
            total.ours.insert(total.ours.end(), scene.ours.begin(), scene.ours.end());
            total.peer.insert(total.peer.end(), scene.peer.begin(), scene.peer.end());
            total.ratios.insert(total.ratios.end(), scene.ratios.begin(), scene.ratios.end());
        }
        print_scene("all", total, options.peer);
        totals.push_back(std::move(total));
    }
    if (fixed_seeds) {
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            std::size_t solved = 0, faulty = 0;
            for (auto const& run : totals[k].ours) {
                solved += run.solved;
                faulty += run.solved && run.faulty;
            }
            std::printf("seed %2u: solved %4zu of %4zu  faulty %zu\n", seeds[k], solved, totals[k].valid, faulty);
        }
    }
    return 0;
}
