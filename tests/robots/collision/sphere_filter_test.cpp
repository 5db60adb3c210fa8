// The sphere filter against the exact test in every kind of MotionBenchMaker
// scene: it may call a free configuration touching, never a colliding one
// free. Random configurations rarely graze an obstacle, so configurations
// just inside a contact (halving the line between a free and a colliding
// one) come too; with spheres a tenth smaller those are missed. The arms: the
// catalogue Panda and arms read from their makers' URDF files, whose chains
// hold fixed joints and entries that move nothing of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include <velkor/collision/sphere_filter.hpp>
#include <velkor/robots/franka_panda.hpp>

#include "support/reference_urdf.hpp"
#include "support/scenes/mbm_problems.hpp"

namespace velkor {
namespace {

struct Tally {
    int colliding = 0;
    int missed = 0;  // colliding, called free
    int free = 0;
    int skipped = 0;  // free, called free
};

// The first problem of each scene kind.
std::vector<scenes::MbmProblem> one_per_scene() {
    auto const all = scenes::load_mbm_problems(VELKOR_SOURCE_DIR "/tests/data/mbm-panda/panda_problems.json");
    std::map<std::string, scenes::MbmProblem> first;
    for (auto const& problem : all) first.emplace(problem.scene, problem);
    std::vector<scenes::MbmProblem> out;
    for (auto& [scene, problem] : first) out.push_back(problem);
    return out;
}

// Random configurations within the limits and, for some pairs of a free and
// a colliding one, the colliding end of their line halved down to 1e-4 rad.
std::vector<std::vector<double>> configurations(Environment& environment, std::shared_ptr<RobotArm> const& robot,
                                                std::mt19937& random, int count, int grazing) {
    auto const low = robot->get_min_position();
    auto const high = robot->get_max_position();
    std::vector<std::vector<double>> out, free, colliding;
    for (int k = 0; k < count; ++k) {
        std::vector<double> q(low.size());
        for (std::size_t j = 0; j < q.size(); ++j)
            q[j] = std::uniform_real_distribution<double>(low[j], high[j])(random);
        (environment.check_collision(robot, q) ? colliding : free).push_back(q);
        out.push_back(q);
    }
    for (int k = 0; k < grazing && !free.empty() && !colliding.empty(); ++k) {
        auto a = free[static_cast<std::size_t>(k) % free.size()];
        auto b = colliding[static_cast<std::size_t>(k) % colliding.size()];
        for (double length = 10.0; length > 1e-4; length /= 2) {
            std::vector<double> middle(a.size());
            length = 0.0;
            for (std::size_t j = 0; j < a.size(); ++j) {
                middle[j] = (a[j] + b[j]) / 2;
                length = std::max(length, std::abs(b[j] - a[j]));
            }
            (environment.check_collision(robot, middle) ? b : a) = middle;
        }
        out.push_back(b);
    }
    return out;
}

std::shared_ptr<RobotArm> arm_of(std::string const& name) {
    if (name == "Panda") return std::make_shared<robots::FrankaPanda>();
    return testing::reference_arm(VELKOR_SOURCE_DIR, name);
}

Tally run(std::string const& arm, double scale, float margin) {
    Tally tally;
    std::mt19937 random(7);
    for (auto const& problem : one_per_scene()) {
        auto world = scenes::make_mbm_world(problem, arm_of(arm));
        auto& collision = *world.environment->collision;
        collision.safety_margin = margin;
        collision.update_requests();
        std::shared_ptr<Robot> const robot = world.robot;
        auto const qs = configurations(*world.environment, world.robot, random, 2000, 400);
        auto const filter = SphereFilter::build(collision, robot, scale);
        EXPECT_NE(filter, nullptr) << problem.scene;
        if (!filter) continue;
        // Eight at a time, as the planner asks, and the rest alone.
        std::vector<double const*> pointers;
        for (auto const& q : qs) pointers.push_back(q.data());
        auto const touch = std::make_unique<bool[]>(qs.size());
        std::size_t const batched = qs.size() - qs.size() % 5;
        filter->may_touch(pointers.data(), batched, touch.get());
        for (std::size_t k = batched; k < qs.size(); ++k) touch[k] = filter->may_touch(qs[k]);
        for (std::size_t k = 0; k < qs.size(); ++k) {
            bool const exact = world.environment->check_collision(robot, qs[k]);
            if (exact) {
                ++tally.colliding;
                if (!touch[k]) {
                    ++tally.missed;
                    if (scale == 1.0)
                        ADD_FAILURE() << problem.scene << " configuration " << k << " collides, called free";
                }
            } else {
                ++tally.free;
                if (!touch[k]) ++tally.skipped;
            }
        }
    }
    std::printf("%s scale %.2f margin %.2f: colliding %d missed %d free %d skipped %d\n", arm.c_str(), scale, margin,
                tally.colliding, tally.missed, tally.free, tally.skipped);
    return tally;
}

class SphereFilterOfArm : public ::testing::TestWithParam<std::string> {};

TEST_P(SphereFilterOfArm, NeverCallsAContactFreeInAnyMbmScene) {
    for (float const margin : {0.0f, 0.02f}) {
        Tally const tally = run(GetParam(), 1.0, margin);
        EXPECT_EQ(tally.missed, 0) << "margin " << margin;
        // The cases cover both answers, and the filter spares the exact test
        // for most free configurations.
        EXPECT_GT(tally.colliding, 3000) << "margin " << margin;
        EXPECT_GT(tally.free, 3000) << "margin " << margin;
        EXPECT_GT(tally.skipped, tally.free / 2) << "margin " << margin;
    }
}

// The test above would catch spheres that leave a tenth of a link out.
TEST_P(SphereFilterOfArm, SpheresATenthSmallerAreCaught) {
    Tally const tally = run(GetParam(), 0.9, 0.0f);
    EXPECT_GT(tally.missed, 0);
}

// Far from the origin single precision is too coarse for the spheres'
// widening: no filter is built for a robot placed there (as for an obstacle
// there), and the exact test answers alone.
TEST(SphereFilterPlacement, NoFilterForARobotFarFromTheOrigin) {
    for (double const distance : {0.0, 900.0, 1100.0, 9990.0}) {
        auto const robot = std::make_shared<robots::FrankaPanda>();
        robot->set_base(Frame::x(distance), Frame());
        Environment environment(robot);
        auto const filter = SphereFilter::build(*environment.collision, robot, 1.0);
        EXPECT_EQ(filter != nullptr, distance < 1000.0) << distance;
    }
}

INSTANTIATE_TEST_SUITE_P(Arms, SphereFilterOfArm,
                         ::testing::Values("Panda", "panda", "iiwa7", "irb1600", "yumi_right_arm"),
                         [](::testing::TestParamInfo<std::string> const& info) { return info.param; });

}  // namespace
}  // namespace velkor
