// Configurations checked per second: a six-axis arm with seven link hulls
// among 20 mixed obstacles, free and colliding, with and without margins; and
// the catalogue Panda (its own hulls, joint positions inside its limits) among
// the same obstacles, which also prices its forward kinematics and posing.

#include <random>

#include <benchmark/benchmark.h>

#include <velkor/environment/environment.hpp>
#include <velkor/robots/franka_panda.hpp>

#include "support/test_arm.hpp"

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

}  // namespace

BENCHMARK_CAPTURE(check, free, 0.0f, false);
BENCHMARK_CAPTURE(check, colliding, 0.0f, true);
BENCHMARK_CAPTURE(check, free_with_margins, 0.02f, false);
BENCHMARK_CAPTURE(check, colliding_with_margins, 0.02f, true);
BENCHMARK_CAPTURE(check, panda_free, 0.0f, false, Arm::panda);
BENCHMARK_CAPTURE(check, panda_colliding, 0.0f, true, Arm::panda);
BENCHMARK_CAPTURE(check, panda_free_with_margins, 0.02f, false, Arm::panda);
