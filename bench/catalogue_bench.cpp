// Forward kinematics (every link frame) and inverse kinematics per call for
// each catalogue model: build/bench/velkor-bench-catalogue
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "velkor/robots/abb_irb1200_590.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/abb_irb1300_714.hpp"
#include "velkor/robots/abb_irb1600_612.hpp"
#include "velkor/robots/abb_irb4600_60205.hpp"
#include "velkor/robots/abb_irb6700_150320.hpp"
#include "velkor/robots/fanuc_lr_10ia10.hpp"
#include "velkor/robots/fanuc_lrmate200id7l.hpp"
#include "velkor/robots/fanuc_m_20ib25.hpp"
#include "velkor/robots/fanuc_m_710ic45m.hpp"
#include "velkor/robots/kuka_kr70_r2100.hpp"
#include "velkor/robots/mecademic_meca500.hpp"
#include "velkor/robots/yaskawa_gp12.hpp"
#include "velkor/robots/yaskawa_gp50.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"

namespace {

// A joint position inside the limits and away from singularities.
template <class Model>
std::vector<double> working_position(Model const& arm) {
    std::vector<double> q(arm.degrees_of_freedom);
    for (std::size_t i = 0; i < q.size(); ++i) {
        q[i] = arm.min_position[i] + (0.37 + 0.05 * static_cast<double>(i)) * (arm.max_position[i] - arm.min_position[i]);
    }
    return q;
}

template <class Model>
void forward_position(benchmark::State& state) {
    Model arm;
    auto q = working_position(arm);
    for (auto _ : state) {
        q[0] += 1e-9;
        arm.forward_position(q);
        benchmark::DoNotOptimize(arm.link_frames.data());
    }
}

template <class Model>
void jacobian(benchmark::State& state) {
    Model arm;
    arm.forward_position(working_position(arm));
    for (auto _ : state) benchmark::DoNotOptimize(arm.calculate_jacobian());
}

template <class Model>
void inverse_kinematics(benchmark::State& state) {
    Model arm;
    auto const q = working_position(arm);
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

}  // namespace
