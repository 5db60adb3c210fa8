// Inverse kinematics per call: the closed forms with all eight candidates and
// their selection, and the numeric solver on a seven-axis chain.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <velkor/frame.hpp>
#include <velkor/kinematics/analytic_ik.hpp>
#include <velkor/kinematics/ik.hpp>
#include <velkor/kinematics/numeric_ik.hpp>
#include <velkor/kinematics/ur_analytic_ik.hpp>

#include "support/test_arm.hpp"

namespace {

using velkor::Frame;
using namespace velkor::kinematics;

AnalyticIK opw_arm() {
    AnalyticIK ik;
    ik.a1 = 0.15;
    ik.a2 = -0.11;
    ik.b = 0.0;
    ik.c1 = 0.4865;
    ik.c2 = 0.7;
    ik.c3 = 0.678;
    ik.c4 = 0.135;
    ik.offsets = {0.0, 0.0, -M_PI / 2, 0.0, 0.0, 0.0};
    return ik;
}

// Reachable flange poses: a spread of positions in front of the arm with the
// tool pointing forward and down.
std::vector<Frame> poses(std::size_t count) {
    // The fixed seed restarts the sequence on each call, so the closed-form cases below all work
    // on the same 256 poses and their times can be compared.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Frame> result;
    for (std::size_t i = 0; i < count; ++i) {
        // With u between -1 and 1, x runs from 0.4 to 0.8, y from -0.3 to 0.3 and z from 0.3 to
        // 0.7. The pitch stays within 0.5 rad of a quarter turn, and the last rotation spins the
        // tool about its own axis.
        result.push_back(Frame::from_translation(0.6 + 0.2 * u(rng), 0.3 * u(rng), 0.5 + 0.2 * u(rng)) *
                         Frame::Ry(M_PI / 2 + 0.5 * u(rng)) * Frame::Rz(u(rng)));
    }
    return result;
}

void opw_inverse(benchmark::State& state) {
    AnalyticIK const ik = opw_arm();
    auto const targets = poses(256);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ik.inverse(targets[i++ % targets.size()]));
    }
}
BENCHMARK(opw_inverse);

// Differs from opw_inverse only by the call to find_best, so the difference between their times is
// the price of the selection.
void opw_inverse_and_selection(benchmark::State& state) {
    AnalyticIK const ik = opw_arm();
    auto const targets = poses(256);
    std::vector<double> const reference(6, 0.0);
    // Limits of a full turn either way exclude no angle between -π and π, so they do not thin out
    // candidates given in that range.
    std::vector<double> const lower(6, -2 * M_PI);
    std::vector<double> const upper(6, 2 * M_PI);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IK::find_best(ik.inverse(targets[i++ % targets.size()]), reference, lower, upper));
    }
}
BENCHMARK(opw_inverse_and_selection);

void ur_inverse(benchmark::State& state) {
    // The values are matched by position, unlike the named fields in opw_arm, so their order and
    // signs must follow the type's declaration.
    URAnalyticIK const ik{0.1625, 0.1333, 0.0997, 0.0996, -0.425, -0.3922};
    auto const targets = poses(256);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ik.inverse(targets[i++ % targets.size()]));
    }
}
BENCHMARK(ur_inverse);

// Numeric inverse kinematics of a seven-axis arm for poses it can reach, from
// a reference away from the answer.
void numeric_seven_axis(benchmark::State& state) {
    using velkor::testing::JointSpec;
    auto arm = std::make_shared<velkor::testing::TestArm>(std::vector<JointSpec>{
        {{0, 0, 0.34}, 2}, {{0, 0, 0.0}, 1}, {{0, 0, 0.2}, 2}, {{0, 0, 0.2}, 1},
        {{0, 0, 0.2}, 2}, {{0, 0, 0.19}, 1}, {{0, 0, 0.08}, 2}});
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<Frame> targets;
    for (int i = 0; i < 64; ++i) {
        std::vector<double> q(7);
        for (auto& v : q) v = u(rng);
        // Taking each target from the arm's own forward kinematics guarantees that a solution
        // exists, with every joint within 2 rad of zero.
        targets.push_back(arm->calculate_tcp(q));
    }
    NumericIK const ik;
    // One fixed reference serves all targets, so a joint may start up to 2.3 rad from the value
    // that made the target.
    std::vector<double> const reference(7, 0.3);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ik.solve(arm.get(), targets[i++ % targets.size()], reference, true, arm->min_position, arm->max_position));
    }
}
BENCHMARK(numeric_seven_axis)->Unit(benchmark::kMicrosecond);

}  // namespace
