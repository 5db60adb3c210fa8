// Configurations checked per second: a six-axis arm with seven link hulls
// among 20 mixed obstacles, free and colliding, with and without margins; and
// the catalogue Panda (its own hulls, joint positions inside its limits) among
// the same obstacles, which also prices its forward kinematics and posing.
//
// Then the Panda in the first problem of each MotionBenchMaker scene kind
// (the test copy of the problems), every case cycling through all seven
// scenes: single configurations (free, colliding) by the exact test alone
// and with the sphere filter in front of it (eight at a time, the exact test
// for those it cannot call free); candidate trajectories between random free
// configurations (free, colliding) through the planner's two trajectory
// tests, with the filter switched off and on; and the filter's building,
// which each plan pays once (its link spheres known from the plan before).
// The same cases (but the building) for the Panda read from its maker's URDF
// file, whose chain to panda_link8 holds a fixed joint and whose two finger
// entries move nothing of it.
//
// Last, a UR5e under a camera's depth map (a table with a wall across it) at
// 120 × 160 and 480 × 640 depths: configurations checked (free, colliding)
// and a point-to-point plan over the wall, checked.

#include <array>
#include <map>
#include <random>

#include <benchmark/benchmark.h>

#include <velkor/collision/sphere_filter.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/tervak/calculator.hpp>
#include <velkor/trajectory_collision.hpp>

#include "checked_result.hpp"
#include "support/reference_urdf.hpp"
#include "support/scenes/mbm_problems.hpp"
#include "support/test_arm.hpp"
#include "timed_plans.hpp"

namespace {

using velkor::Frame;
using velkor::testing::TestArm;

struct Scene {
    std::shared_ptr<velkor::Robot> robot;
    std::unique_ptr<velkor::Environment> env;
    std::vector<std::vector<double>> free;
    std::vector<std::vector<double>> colliding;
};

enum class Arm { six_axis, panda };

std::shared_ptr<velkor::Robot> make_arm(Arm kind) {
    if (kind == Arm::panda) return std::make_shared<velkor::robots::FrankaPanda>();
    auto arm = std::make_shared<TestArm>(TestArm::six_axis(), TestArm::LinkShape::Hull, 0.05);
    arm->end_effector_obstacle =
        TestArm::link_obstacle(Eigen::Vector3d(0, 0, 0.12), TestArm::LinkShape::Hull, 0.04, "gripper");
    return arm;
}

Scene make_scene(float margin, Arm kind) {
    Scene s;
    s.robot = make_arm(kind);
    s.env = std::make_unique<velkor::Environment>(s.robot, margin);

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    std::uniform_real_distribution<double> radius(0.45, 1.3);
    std::uniform_real_distribution<double> height(0.0, 1.6);
    std::uniform_real_distribution<float> size(0.05f, 0.2f);
    for (int i = 0; i < 20; ++i) {
        double const a = angle(rng);
        double const r = radius(rng);
        Frame const pose = Frame::from_euler(r * std::cos(a), r * std::sin(a), height(rng), angle(rng), angle(rng), 0);
        float const own_margin = margin > 0 ? 0.01f : 0.0f;
        switch (i % 5) {
            case 0: s.env->add_obstacle(velkor::Box{size(rng), size(rng), size(rng)}, pose, "000000", own_margin); break;
            case 1: s.env->add_obstacle(velkor::Sphere{size(rng)}, pose, "000000", own_margin); break;
            case 2: s.env->add_obstacle(velkor::Capsule{size(rng) / 2, size(rng)}, pose, "000000", own_margin); break;
            case 3: s.env->add_obstacle(velkor::Cylinder{size(rng) / 2, size(rng)}, pose, "000000", own_margin); break;
            default:
                s.env->add_obstacle(TestArm::link_obstacle(Eigen::Vector3d(0, 0, size(rng)), TestArm::LinkShape::Hull,
                                                           size(rng) / 2, "hull")
                                        .with_origin(pose));
        }
    }
    auto const lower = kind == Arm::panda ? s.robot->get_min_position() : std::vector<double>(6, -2.5);
    auto const upper = kind == Arm::panda ? s.robot->get_max_position() : std::vector<double>(6, 2.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    while (s.free.size() < 256 || s.colliding.size() < 256) {
        std::vector<double> q(lower.size());
        for (std::size_t k = 0; k < q.size(); ++k) q[k] = lower[k] + (upper[k] - lower[k]) * unit(rng);
        auto& bucket = s.env->check_collision(s.robot, q) ? s.colliding : s.free;
        if (bucket.size() < 256) bucket.push_back(q);
    }
    return s;
}

void check(benchmark::State& state, float margin, bool colliding, Arm kind = Arm::six_axis) {
    Scene s = make_scene(margin, kind);
    auto const& configurations = colliding ? s.colliding : s.free;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.env->check_collision(s.robot, configurations[i++ % configurations.size()]));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["configs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

struct MbmScene {
    velkor::scenes::MbmWorld world;
    std::shared_ptr<velkor::Robot> robot;
    std::vector<std::vector<double>> free, colliding;
    std::vector<velkor::tervak::Trajectory> free_paths, colliding_paths;
};

constexpr std::size_t mbm_configurations = 256;
// Iterations of the cases (eight configurations each, or one trajectory).
constexpr benchmark::IterationCount mbm_configuration_rounds = 20000;
constexpr benchmark::IterationCount mbm_trajectory_rounds = 2000;
constexpr std::size_t mbm_paths = 16;

enum class MbmArm { catalogue, urdf };

// The seven scenes, built once per arm.
std::vector<MbmScene>& mbm_scenes(MbmArm arm = MbmArm::catalogue) {
    static std::map<MbmArm, std::vector<MbmScene>> built;
    auto const [known, fresh] = built.try_emplace(arm);
    if (!fresh) return known->second;
    known->second = [arm] {
        std::vector<MbmScene> out;
        auto const problems =
            velkor::scenes::load_mbm_problems(VELKOR_SOURCE_DIR "/tests/data/mbm-panda/panda_problems.json");
        std::map<std::string, velkor::scenes::MbmProblem> first;
        for (auto const& problem : problems) first.emplace(problem.scene, problem);
        std::mt19937 rng(5);
        for (auto const& [name, problem] : first) {
            MbmScene s;
            s.world = velkor::scenes::make_mbm_world(
                problem, arm == MbmArm::urdf ? velkor::testing::reference_arm(VELKOR_SOURCE_DIR, "panda") : nullptr);
            s.robot = s.world.robot;
            auto& env = *s.world.environment;
            auto const lower = s.robot->get_min_position();
            auto const upper = s.robot->get_max_position();
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            while (s.free.size() < mbm_configurations || s.colliding.size() < mbm_configurations) {
                std::vector<double> q(lower.size());
                for (std::size_t k = 0; k < q.size(); ++k) q[k] = lower[k] + (upper[k] - lower[k]) * unit(rng);
                auto& bucket = env.check_collision(s.robot, q) ? s.colliding : s.free;
                if (bucket.size() < mbm_configurations) bucket.push_back(q);
            }
            // Candidate trajectories: rest to rest between two free configurations.
            std::size_t const dof = lower.size();
            velkor::tervak::Calculator calculator(dof);
            velkor::tervak::InputParameter input(dof);
            input.current_velocity.assign(dof, 0.0);
            input.current_acceleration.assign(dof, 0.0);
            input.target_velocity.assign(dof, 0.0);
            input.target_acceleration.assign(dof, 0.0);
            input.max_velocity = s.robot->get_max_velocity();
            input.max_acceleration = s.robot->get_max_acceleration();
            input.max_jerk = s.robot->get_max_jerk();
            for (std::size_t k = 0; s.free_paths.size() < mbm_paths || s.colliding_paths.size() < mbm_paths; ++k) {
                input.current_position = s.free[k % s.free.size()];
                input.target_position = s.free[(k * 7 + 3) % s.free.size()];
                velkor::tervak::Trajectory trajectory;
                if (calculator.calculate(input, trajectory, 0.001) != 0) continue;
                auto& bucket = velkor::check_trajectory_collision(*env.collision, s.robot, trajectory)
                                   ? s.colliding_paths
                                   : s.free_paths;
                if (bucket.size() < mbm_paths) bucket.push_back(trajectory);
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return known->second;
}

// Builds the scenes before the cases run, so that a profiler can tell the
// cases apart from the building: their counts of iterations are fixed, and
// the instructions of valgrind --tool=callgrind build/bench/collision_bench
// --benchmark_filter='mbm_setup/catalogue|mbm_configuration/free_exact'
// within the case's function (callgrind_annotate --inclusive=yes) divided
// by them are the instructions of one iteration.
void mbm_setup(benchmark::State& state, MbmArm arm) {
    for (auto _ : state) benchmark::DoNotOptimize(mbm_scenes(arm).size());
}

void set_filter(MbmArm arm, bool filtered) {
    for (auto& s : mbm_scenes(arm)) s.world.environment->collision->sphere_filter_enabled = filtered;
}

// Configurations of all scenes, eight of a scene at a time.
[[gnu::noinline]] void mbm_configuration(benchmark::State& state, bool colliding, bool filtered,
                                         MbmArm arm = MbmArm::catalogue) {
    auto& scenes = mbm_scenes(arm);
    std::size_t round = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        auto& s = scenes[round % scenes.size()];
        auto const& configurations = colliding ? s.colliding : s.free;
        std::size_t const at = (round / scenes.size() * velkor::SphereFilter::lanes) % configurations.size();
        ++round;
        auto& env = *s.world.environment;
        std::array<bool, velkor::SphereFilter::lanes> touch;
        touch.fill(true);
        if (filtered) {
            std::array<double const*, velkor::SphereFilter::lanes> pointers;
            for (std::size_t k = 0; k < pointers.size(); ++k) pointers[k] = configurations[at + k].data();
            if (auto const filter = env.collision->sphere_filter(s.robot)) {
                filter->may_touch(pointers.data(), pointers.size(), touch.data());
            }
        }
        for (std::size_t k = 0; k < touch.size(); ++k) {
            if (touch[k]) benchmark::DoNotOptimize(env.check_collision(s.robot, configurations[at + k]));
        }
        count += touch.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
    state.counters["us/config"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

// Candidate trajectories of all scenes through check_trajectory_collision
// (every sample) or certify_trajectory_collision (the search's test).
[[gnu::noinline]] void mbm_trajectory(benchmark::State& state, bool colliding, bool filtered, bool certify,
                                      MbmArm arm = MbmArm::catalogue) {
    auto& scenes = mbm_scenes(arm);
    set_filter(arm, filtered);
    std::size_t round = 0;
    for (auto _ : state) {
        auto& s = scenes[round % scenes.size()];
        auto const& paths = colliding ? s.colliding_paths : s.free_paths;
        auto const& path = paths[(round / scenes.size()) % paths.size()];
        ++round;
        auto& collision = *s.world.environment->collision;
        if (certify) {
            benchmark::DoNotOptimize(velkor::certify_trajectory_collision(collision, s.robot, path, nullptr));
        } else {
            benchmark::DoNotOptimize(velkor::check_trajectory_collision(collision, s.robot, path));
        }
    }
    set_filter(arm, true);
    state.SetItemsProcessed(state.iterations());
    state.counters["us/trajectory"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

// Building the filter of a scene.
void mbm_filter_build(benchmark::State& state) {
    auto& scenes = mbm_scenes();
    std::size_t round = 0;
    for (auto _ : state) {
        auto& s = scenes[round++ % scenes.size()];
        benchmark::DoNotOptimize(velkor::SphereFilter::build(*s.world.environment->collision, s.robot));
    }
}

// A camera 1.2 m above the table looks down on a UR5e's work area: its depth
// map of `rows` × 4/3 `rows` depths over 1.2 × 0.9 m holds the table 2 cm
// below the arm's base and a wall 35 cm high and 60 cm long across it.
struct CameraScene {
    std::shared_ptr<velkor::Robot> robot;
    std::shared_ptr<velkor::Environment> env;
    std::vector<std::vector<double>> free, colliding;
};

CameraScene& camera_scene(std::size_t rows) {
    static std::map<std::size_t, CameraScene> built;
    auto const [known, fresh] = built.try_emplace(rows);
    CameraScene& s = known->second;
    if (!fresh) return s;
    s.robot = std::make_shared<velkor::robots::UniversalUR5e>();
    s.env = std::make_shared<velkor::Environment>(s.robot);
    std::size_t const columns = rows * 4 / 3;
    velkor::DepthMap map;
    map.x = 1.2f;
    map.y = 0.9f;
    double const height = 1.2;
    map.depths.assign(rows, std::vector<double>(columns, height + 0.02));
    for (std::size_t k = 0; k < rows; ++k) {
        for (std::size_t j = 0; j < columns; ++j) {
            double const x = -map.x / 2.0 + double(j) * map.x / double(columns - 1);
            double const y = map.y / 2.0 - double(k) * map.y / double(rows - 1);
            if (std::abs(x) < 0.3 && std::abs(y) < 0.06) map.depths[k][j] = height - 0.35;
        }
    }
    // Looking down: the map's z axis points to the floor.
    s.env->add_obstacle(map, Frame::from_euler(0.45, 0.0, height, M_PI, 0.0, 0.0), "000000", 0.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    while (s.free.size() < 64 || s.colliding.size() < 64) {
        std::vector<double> q(6);
        for (auto& value : q) value = angle(rng);
        auto& bucket = s.env->check_collision(s.robot, q) ? s.colliding : s.free;
        if (bucket.size() < 64) bucket.push_back(q);
    }
    return s;
}

void depth_map_configuration(benchmark::State& state, std::size_t rows, bool colliding) {
    auto& s = camera_scene(rows);
    auto const& configurations = colliding ? s.colliding : s.free;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.env->check_collision(s.robot, configurations[i++ % configurations.size()]));
    }
    state.counters["configs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// From one side of the wall to the other, the tool pointing down 15 cm above the table.
void depth_map_plan(benchmark::State& state, std::size_t rows) {
    auto& s = camera_scene(rows);
    std::vector<double> const start{2.804, -2.3444, -1.3834, 2.157, -1.5708, 1.2332};
    std::vector<double> const goal{0.3376, -0.7972, 1.3834, 0.9846, 1.5708, 1.9084};
    velkor::Planner planner(s.env);
    auto const trajectory =
        velkor::bench::timed_plan(state, planner, velkor::Motion("over the wall", s.robot, start, goal), [] {});
    if (!trajectory) return;
    velkor::bench::check_result(state, *trajectory, *s.env, s.robot, start, goal, planner.delta_time);
}

}  // namespace

BENCHMARK_CAPTURE(check, free, 0.0f, false);
BENCHMARK_CAPTURE(check, colliding, 0.0f, true);
BENCHMARK_CAPTURE(check, free_with_margins, 0.02f, false);
BENCHMARK_CAPTURE(check, colliding_with_margins, 0.02f, true);
BENCHMARK_CAPTURE(check, panda_free, 0.0f, false, Arm::panda);
BENCHMARK_CAPTURE(check, panda_colliding, 0.0f, true, Arm::panda);
BENCHMARK_CAPTURE(check, panda_free_with_margins, 0.02f, false, Arm::panda);
BENCHMARK_CAPTURE(mbm_setup, catalogue, MbmArm::catalogue)->Iterations(1);
BENCHMARK_CAPTURE(mbm_configuration, free_exact, false, false)->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, free_filtered, false, true)->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, colliding_exact, true, false)->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, colliding_filtered, true, true)->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, check_free_exact, false, false, false)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, check_free_filtered, false, true, false)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, check_colliding_exact, true, false, false)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, check_colliding_filtered, true, true, false)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, certify_free_exact, false, false, true)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, certify_free_filtered, false, true, true)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, certify_colliding_exact, true, false, true)->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, certify_colliding_filtered, true, true, true)->Iterations(mbm_trajectory_rounds);
BENCHMARK(mbm_filter_build);
BENCHMARK_CAPTURE(mbm_setup, urdf, MbmArm::urdf)->Iterations(1);
BENCHMARK_CAPTURE(mbm_configuration, urdf_free_exact, false, false, MbmArm::urdf)->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, urdf_free_filtered, false, true, MbmArm::urdf)
    ->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, urdf_colliding_exact, true, false, MbmArm::urdf)
    ->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_configuration, urdf_colliding_filtered, true, true, MbmArm::urdf)
    ->Iterations(mbm_configuration_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, urdf_check_free_exact, false, false, false, MbmArm::urdf)
    ->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, urdf_check_free_filtered, false, true, false, MbmArm::urdf)
    ->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, urdf_certify_free_exact, false, false, true, MbmArm::urdf)
    ->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(mbm_trajectory, urdf_certify_free_filtered, false, true, true, MbmArm::urdf)
    ->Iterations(mbm_trajectory_rounds);
BENCHMARK_CAPTURE(depth_map_configuration, free_120x160, 120, false);
BENCHMARK_CAPTURE(depth_map_configuration, colliding_120x160, 120, true);
BENCHMARK_CAPTURE(depth_map_configuration, free_480x640, 480, false);
BENCHMARK_CAPTURE(depth_map_configuration, colliding_480x640, 480, true);
BENCHMARK_CAPTURE(depth_map_plan, 120x160, 120)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(depth_map_plan, 480x640, 480)->Unit(benchmark::kMillisecond);
