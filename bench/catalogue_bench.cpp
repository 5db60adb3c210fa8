// Forward kinematics (every link frame) and inverse kinematics per call for
// each catalogue model: build/bench/velkor-bench-catalogue. Beside the
// catalogue Panda's forward kinematics, the same arm read from its maker's
// URDF file (a chain of joint origins and axes, as any URDF arm).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "velkor/robots/abb_irb1200_5_90.hpp"
#include "velkor/robots/abb_irb1300_7_14.hpp"
#include "velkor/robots/abb_irb1600_6_12.hpp"
#include "velkor/robots/abb_irb4600_60_205.hpp"
#include "velkor/robots/abb_irb6700_150_320.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"
#include "velkor/robots/fanuc_lr_10ia10.hpp"
#include "velkor/robots/fanuc_lrmate200id7l.hpp"
#include "velkor/robots/fanuc_m_20ib25.hpp"
#include "velkor/robots/fanuc_m_710ic45m.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kinova_gen3_7dof.hpp"
#include "velkor/robots/kuka_iiwa7.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/kuka_kr70_r2100.hpp"
#include "velkor/robots/mecademic_meca500.hpp"
#include "velkor/robots/ufactory_xarm7.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/yaskawa_gp12.hpp"
#include "velkor/robots/yaskawa_gp50.hpp"
#include "velkor/robots/yaskawa_hc10.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"

#include "support/reference_urdf.hpp"

namespace {

// A joint position inside the limits and away from singularities.
template <class Model>
std::vector<double> working_position(Model const& arm) {
    // One entry per joint, as the model itself counts them, so the same template serves arms with
    // six and with seven axes.
    std::vector<double> q(arm.degrees_of_freedom);
    for (std::size_t i = 0; i < q.size(); ++i) {
        // Joint i stands at the fraction 0.37 + 0.05·i of its range: for limits of -2 and 2, joint
        // 0 gets -2 + 0.37·4 = -0.52. No index gives exactly 0.5, so a joint with symmetric limits
        // never lands on zero. The fraction stays below 1 up to i = 12, which bounds the number of
        // joints this formula can serve.
        q[i] = arm.min_position[i] + (0.37 + 0.05 * static_cast<double>(i)) * (arm.max_position[i] - arm.min_position[i]);
    }
    return q;
}

// Every link frame of `arm`, again and again at nearly the same position.
template <class Arm>
void time_forward_position(benchmark::State& state, Arm& arm) {
    auto q = working_position(arm);
    for (auto _ : state) {
        // The tiny step gives each call a new input, so no call can reuse the answer to an
        // identical one. The drift stays small: a million iterations move the first joint by 0.001
        // in total.
        q[0] += 1e-9;
        arm.forward_position(q);
        // The result is read from the arm's own link_frames, not from a return value, so their
        // address is what the benchmark library is told to treat as used.
        benchmark::DoNotOptimize(arm.link_frames.data());
    }
}

template <class Model>
void forward_position(benchmark::State& state) {
    Model arm;
    time_forward_position(state, arm);
}

void urdf_panda_forward_position(benchmark::State& state) {
    // A pointer returned by value lives until this full expression ends, so the arm it owns
    // outlasts the whole timing loop. Binding the dereferenced arm to a reference in a statement
    // of its own would lose that.
    time_forward_position(state, *velkor::testing::reference_arm(VELKOR_SOURCE_DIR, "panda"));
}

template <class Model>
void jacobian(benchmark::State& state) {
    Model arm;
    // calculate_jacobian takes no joint position and works from what the arm holds, so the arm
    // must be posed first. Doing it once, before the loop, keeps forward kinematics out of the
    // measured time.
    arm.forward_position(working_position(arm));
    for (auto _ : state) benchmark::DoNotOptimize(arm.calculate_jacobian());
}

template <class Model>
void inverse_kinematics(benchmark::State& state) {
    Model arm;
    auto const q = working_position(arm);
    // The target is computed from a known joint position, so at least one solution exists. That
    // position is not passed on: the solver gets only the pose and, as its reference, the model's
    // default position.
    velkor::Frame const tcp = arm.calculate_tcp(q);
    auto reference = arm.default_position;
    for (auto _ : state) {
        auto result = arm._inverse_kinematics(tcp, reference);
        benchmark::DoNotOptimize(result);
    }
}

using velkor::robots::ABBIRB1200590;
using velkor::robots::FrankaPanda;
using velkor::robots::KukaKR6R700sixx;
using velkor::robots::UniversalUR5e;

BENCHMARK(forward_position<ABBIRB1200590>);
BENCHMARK(forward_position<KukaKR6R700sixx>);
BENCHMARK(forward_position<UniversalUR5e>);
BENCHMARK(forward_position<FrankaPanda>);
// Registered right after the catalogue Panda, since cases run in the order of registration and the
// two results then stand next to each other in the report.
BENCHMARK(urdf_panda_forward_position);
BENCHMARK(jacobian<ABBIRB1200590>);
BENCHMARK(jacobian<FrankaPanda>);
BENCHMARK(inverse_kinematics<ABBIRB1200590>);
BENCHMARK(inverse_kinematics<KukaKR6R700sixx>);
BENCHMARK(inverse_kinematics<UniversalUR5e>);
BENCHMARK(inverse_kinematics<FrankaPanda>);

// The closed-form six-axis arms: forward kinematics and inverse kinematics.
BENCHMARK(forward_position<velkor::robots::ABBIRB1300714>);
BENCHMARK(forward_position<velkor::robots::ABBIRB1600612>);
BENCHMARK(forward_position<velkor::robots::ABBIRB460060205>);
BENCHMARK(forward_position<velkor::robots::ABBIRB6700150320>);
BENCHMARK(forward_position<velkor::robots::FanucLR10iA10>);
BENCHMARK(forward_position<velkor::robots::FanucLRMate200iD7L>);
BENCHMARK(forward_position<velkor::robots::FanucM20iB25>);
BENCHMARK(forward_position<velkor::robots::FanucM710iC45M>);
BENCHMARK(forward_position<velkor::robots::KukaKR70R2100>);
BENCHMARK(forward_position<velkor::robots::MecademicMeca500>);
BENCHMARK(forward_position<velkor::robots::YaskawaGP12>);
BENCHMARK(forward_position<velkor::robots::YaskawaGP50>);
BENCHMARK(forward_position<velkor::robots::YaskawaHC20>);
// The same models in the same order as the forward kinematics cases above; a model added to one
// list needs its line in the other to keep both figures available.
BENCHMARK(inverse_kinematics<velkor::robots::ABBIRB1300714>);
BENCHMARK(inverse_kinematics<velkor::robots::ABBIRB1600612>);
BENCHMARK(inverse_kinematics<velkor::robots::ABBIRB460060205>);
BENCHMARK(inverse_kinematics<velkor::robots::ABBIRB6700150320>);
BENCHMARK(inverse_kinematics<velkor::robots::FanucLR10iA10>);
BENCHMARK(inverse_kinematics<velkor::robots::FanucLRMate200iD7L>);
BENCHMARK(inverse_kinematics<velkor::robots::FanucM20iB25>);
BENCHMARK(inverse_kinematics<velkor::robots::FanucM710iC45M>);
BENCHMARK(inverse_kinematics<velkor::robots::KukaKR70R2100>);
BENCHMARK(inverse_kinematics<velkor::robots::MecademicMeca500>);
BENCHMARK(inverse_kinematics<velkor::robots::YaskawaGP12>);
BENCHMARK(inverse_kinematics<velkor::robots::YaskawaGP50>);
BENCHMARK(inverse_kinematics<velkor::robots::YaskawaHC20>);
// Numeric inverse kinematics as the planner calls it along a straight tool
// line: the reference is the previous sample, a few hundredths of a radian
// from the answer. Targets cycle through 64 working positions.
template <class Model>
void numeric_ik_near_reference(benchmark::State& state) {
    Model arm;
    auto const centre = working_position(arm);
    std::vector<std::vector<double>> references;
    std::vector<velkor::Frame> targets;
    for (int i = 0; i < 64; ++i) {
        auto q = centre;
        // Sines of the two indices spread the targets without a random generator, so a model gets
        // the same ones on each run. A joint moves at most 0.3 from the centre: for i = 0, joint 0
        // stays put and joint 1 moves by 0.3·sin(1.3) ≈ 0.29.
        for (std::size_t j = 0; j < q.size(); ++j) q[j] += 0.3 * std::sin(0.7 * i + 1.3 * static_cast<double>(j));
        targets.push_back(arm.calculate_tcp(q));
        // This shift must come after the target is taken from q; before it, the reference would
        // already be the answer. Each joint moves by at most 0.02, which for seven joints is at
        // most 0.02·√7 ≈ 0.053 in all.
        for (std::size_t j = 0; j < q.size(); ++j) q[j] += 0.02 * std::cos(0.9 * i + static_cast<double>(j));
        references.push_back(q);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // Both lists are read with the same index because each reference was made for the target
        // at its own place.
        auto result = arm._inverse_kinematics(targets[i % 64], references[i % 64]);
        benchmark::DoNotOptimize(result);
        ++i;
    }
}

// A pose two metres beyond every numeric model's reach.
template <class Model>
void numeric_ik_out_of_reach(benchmark::State& state) {
    Model arm;
    // The point lies √(3.0² + 0.5²) ≈ 3.04 from the origin. No joint position gets there, so what
    // is timed is the solver's cost of giving up.
    velkor::Frame const target = velkor::Frame::from_translation(3.0, 0.0, 0.5);
    for (auto _ : state) {
        auto result = arm._inverse_kinematics(target, arm.default_position);
        benchmark::DoNotOptimize(result);
    }
}

using velkor::robots::ABBYuMiIRB14000;
using velkor::robots::KinovaGen37DoF;
using velkor::robots::KukaIiwa7;
using velkor::robots::UfactoryXArm7;
using velkor::robots::YaskawaHC10;

BENCHMARK(numeric_ik_near_reference<FrankaPanda>);
BENCHMARK(numeric_ik_near_reference<KinovaGen37DoF>);
BENCHMARK(numeric_ik_near_reference<KukaIiwa7>);
BENCHMARK(numeric_ik_near_reference<UfactoryXArm7>);
BENCHMARK(numeric_ik_near_reference<YaskawaHC10>);
// The two-armed robot is measured through its nested Arm type, which offers the joint count,
// limits and kinematics of a single arm that the template uses.
BENCHMARK(numeric_ik_near_reference<ABBYuMiIRB14000::Arm>);
BENCHMARK(numeric_ik_out_of_reach<FrankaPanda>);
BENCHMARK(numeric_ik_out_of_reach<KukaIiwa7>);

}  // namespace
