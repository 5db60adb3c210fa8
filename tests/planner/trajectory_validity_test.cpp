// The trajectory checker accepts a sampled generator trajectory and finds
// each kind of fault put into a copy of it.

#include <algorithm>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <velkor/sample_trajectory.hpp>
#include <velkor/tervak/calculator.hpp>

#include "support/scenes/scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor::testing {
namespace {

using scenes::Arm;
using scenes::Layout;

bool has_fault(std::vector<std::string> const& faults, std::string const& kind) {
    return std::any_of(faults.begin(), faults.end(),
                       [&](std::string const& line) { return line.rfind(kind + ": ", 0) == 0; });
}

// The time-optimal straight line of the free pair of the UR5e among boxes,
// sampled at `delta_time`.
class TrajectoryValidity : public ::testing::Test {
protected:
    Trajectory straight_line(double delta_time) {
        auto const& pair = scene.free_pair;
        tervak::InputParameter input(6);
        input.current_position = pair.start;
        input.current_velocity.assign(6, 0.0);
        input.current_acceleration.assign(6, 0.0);
        input.target_position = pair.goal;
        input.target_velocity.assign(6, 0.0);
        input.target_acceleration.assign(6, 0.0);
        input.max_velocity = scene.robot->get_max_velocity();
        input.max_acceleration = scene.robot->get_max_acceleration();
        input.max_jerk = scene.robot->get_max_jerk();
        tervak::Calculator calculator(6);
        tervak::Trajectory generated(6);
        EXPECT_EQ(calculator.calculate(input, generated, delta_time), 0);
        return sample_trajectory(generated, "", scene.robot, std::nullopt, delta_time);
    }

    std::vector<std::string> check(Trajectory const& trajectory, double delta_time = 0.002,
                                   ValidityTolerances const& tolerances = {}) {
        return check_trajectory_validity(trajectory, *scene.environment, scene.robot, scene.free_pair.start,
                                         scene.free_pair.goal, delta_time, tolerances);
    }

    scenes::Scene scene = scenes::make_scene(Arm::UR5e, Layout::Boxes);
};

TEST_F(TrajectoryValidity, ASampledTimeOptimalLineIsValid) {
    auto const trajectory = straight_line(0.002);
    ASSERT_GT(trajectory.times.size(), 100u);
    EXPECT_EQ(check(trajectory), std::vector<std::string>{});
}

TEST_F(TrajectoryValidity, EachKindOfFaultIsFound) {
    struct Case {
        std::string kind;
        std::function<void(Trajectory&, RobotArm&)> corrupt;
    };
    double const dt = 0.002;
    std::vector<Case> const cases{
        {"start", [](Trajectory& t, RobotArm&) { t.positions.front()[1] += 2e-6; }},
        {"goal", [](Trajectory& t, RobotArm&) { t.positions.back()[4] -= 2e-6; }},
        {"rest", [](Trajectory& t, RobotArm&) { t.velocities.back()[0] = 1e-3; }},
        {"times", [](Trajectory& t, RobotArm&) { t.times[5] = t.times[4]; }},
        {"times",
         [](Trajectory& t, RobotArm&) {
             // a dropped sample leaves a gap of two control periods
             std::size_t const k = t.times.size() / 2;
             t.times.erase(t.times.begin() + k);
             t.positions.erase(t.positions.begin() + k);
             t.velocities.erase(t.velocities.begin() + k);
             t.accelerations.erase(t.accelerations.begin() + k);
         }},
        {"samples", [](Trajectory& t, RobotArm&) { t.velocities.pop_back(); }},
        {"position limit",
         [](Trajectory& t, RobotArm& arm) { arm.max_position[0] = t.positions[t.times.size() / 2][0] - 0.01; }},
        {"velocity limit", [](Trajectory& t, RobotArm& arm) { arm.max_velocity[0] = 0.9 * t.get_max_velocity()[0]; }},
        {"acceleration limit",
         [](Trajectory& t, RobotArm& arm) { arm.max_acceleration[2] = 0.9 * t.get_max_acceleration()[2]; }},
        {"jerk limit",
         [dt](Trajectory& t, RobotArm& arm) { t.accelerations[t.times.size() / 2][3] += 1.5 * arm.max_jerk[3] * dt; }},
        {"continuity", [](Trajectory& t, RobotArm&) { t.positions[t.times.size() / 3][5] += 1e-5; }},
    };
    auto const valid = straight_line(dt);
    for (auto const& c : cases) {
        auto trajectory = valid;
        auto const arm = std::static_pointer_cast<RobotArm>(scene.robot->clone());
        c.corrupt(trajectory, *arm);
        auto const faults = check_trajectory_validity(trajectory, *scene.environment, arm, scene.free_pair.start,
                                                      scene.free_pair.goal, dt);
        EXPECT_TRUE(has_fault(faults, c.kind)) << c.kind << " not among:\n" << joined_faults(faults);
    }
    // A goal of the wrong size is a fault of the request, not a read beyond it.
    std::vector<double> const short_goal(scene.free_pair.goal.begin(), scene.free_pair.goal.end() - 1);
    EXPECT_TRUE(has_fault(
        check_trajectory_validity(valid, *scene.environment, scene.robot, scene.free_pair.start, short_goal, dt),
        "request"));
}

// A controller sends one sample per control period, whatever the time
// stamps say: a repeated sample (as joined pieces once repeated the state at
// their seam) and a step off the period are faults, a shorter last step is
// one only where the motion does not come to rest, and a sample that stands
// still for a period in motion is an acceleration the positions show.
TEST_F(TrajectoryValidity, SamplesAreStreamedOnePerControlPeriod) {
    double const dt = 0.002;
    auto const valid = straight_line(dt);
    std::size_t const k = valid.times.size() / 2;
    auto insert_copy = [&](Trajectory& t, std::size_t at) {
        t.times.insert(t.times.begin() + std::ptrdiff_t(at), t.times[at]);
        t.positions.insert(t.positions.begin() + std::ptrdiff_t(at), t.positions[at]);
        t.velocities.insert(t.velocities.begin() + std::ptrdiff_t(at), t.velocities[at]);
        t.accelerations.insert(t.accelerations.begin() + std::ptrdiff_t(at), t.accelerations[at]);
    };
    ASSERT_LT(valid.times.back() - valid.times[valid.times.size() - 2], dt - 1e-6);  // a short last step into rest
    EXPECT_EQ(check(valid, dt), std::vector<std::string>{});

    Trajectory repeated = valid;
    insert_copy(repeated, k);
    auto const repeated_faults = check(repeated, dt);
    EXPECT_TRUE(has_fault(repeated_faults, "times")) << joined_faults(repeated_faults);

    Trajectory held = repeated;  // the repeated sample given its own period
    for (std::size_t i = k + 1; i < held.times.size(); ++i) held.times[i] += dt;
    held.duration += dt;
    auto const held_faults = check(held, dt);
    EXPECT_FALSE(has_fault(held_faults, "times")) << joined_faults(held_faults);
    EXPECT_TRUE(has_fault(held_faults, "streamed acceleration")) << joined_faults(held_faults);

    // Cut in the middle, where it moves: a shorter last step is off the period.
    Trajectory cut = valid;
    for (auto* samples : {&cut.positions, &cut.velocities, &cut.accelerations}) samples->resize(k + 1);
    cut.times.resize(k + 1);
    ValidityTolerances moving_end;
    moving_end.rest_at_end = false;
    std::vector<double> const end = cut.positions.back();
    auto check_cut = [&] {
        return check_trajectory_validity(cut, *scene.environment, scene.robot, scene.free_pair.start, end, dt,
                                         moving_end);
    };
    cut.duration = cut.times.back();
    EXPECT_EQ(check_cut(), std::vector<std::string>{});
    cut.times.back() -= 0.3 * dt;
    cut.duration = cut.times.back();
    EXPECT_TRUE(has_fault(check_cut(), "times")) << joined_faults(check_cut());

    // A tremor of the positions: three times its size over dt³ is a jerk.
    Trajectory shaken = valid;
    auto const jerk = scene.robot->get_max_jerk();
    shaken.positions[k][1] += 0.5 * jerk[1] * dt * dt * dt;
    auto const shaken_faults = check(shaken, dt);
    EXPECT_TRUE(has_fault(shaken_faults, "streamed jerk")) << joined_faults(shaken_faults);
}

// A piece that hands over in motion is exempt from resting at that end.
TEST_F(TrajectoryValidity, ExemptionsOfMotionKinds) {
    double const dt = 0.002;
    auto trajectory = straight_line(dt);
    trajectory.velocities.back()[0] = 1e-3;
    ValidityTolerances options;
    options.rest_at_end = false;
    EXPECT_FALSE(has_fault(check(trajectory, dt, options), "rest"));
    options.rest_at_end = true;
    options.rest_at_start = false;
    EXPECT_TRUE(has_fault(check(trajectory, dt, options), "rest"));
}

TEST_F(TrajectoryValidity, ACollisionAtASampleIsFound) {
    auto const trajectory = straight_line(0.002);
    // a ball around the wrist at the middle sample
    scene.robot->forward_position(trajectory.positions[trajectory.times.size() / 2]);
    Eigen::Vector3d const wrist = scene.robot->link_frames[5].translation();
    scene.environment->add_obstacle("ball", Sphere{0.02f}, Frame::from_translation(wrist.x(), wrist.y(), wrist.z()),
                                    "000000", 0.0f);
    auto const faults = check(trajectory);
    ASSERT_TRUE(has_fault(faults, "collision")) << joined_faults(faults);
    EXPECT_NE(joined_faults(faults).find("'ball'"), std::string::npos) << joined_faults(faults);
}

// Sampled every 0.1 s, the flange moves about 15 cm between two
// samples; a small ball on its way halfway between them touches neither
// sample but is found at the interpolated positions.
TEST_F(TrajectoryValidity, ACollisionBetweenSamplesIsFound) {
    double const dt = 0.1;
    auto const trajectory = straight_line(dt);
    std::size_t const k = trajectory.times.size() / 2;
    std::vector<double> middle(6);
    for (std::size_t j = 0; j < 6; ++j) {
        middle[j] = 0.5 * (trajectory.positions[k][j] + trajectory.positions[k + 1][j]);
    }
    // A vector, not an expression into the temporary frame that dies here.
    Eigen::Vector3d const flange = scene.robot->calculate_tcp(middle).translation();
    scene.environment->add_obstacle("ball", Sphere{0.01f}, Frame::from_translation(flange.x(), flange.y(), flange.z()),
                                    "000000", 0.0f);
    ASSERT_TRUE(scene.environment->check_collision(scene.robot, middle));
    ASSERT_FALSE(scene.environment->check_collision(scene.robot, trajectory.positions[k]));
    ASSERT_FALSE(scene.environment->check_collision(scene.robot, trajectory.positions[k + 1]));

    EXPECT_TRUE(has_fault(check(trajectory, dt), "collision"));
    // However few checks a period asks for, the joints move at most
    // `collision_joint_step` from one checked position to the next.
    ValidityTolerances by_joint_step;
    by_joint_step.collision_substeps = 1;
    EXPECT_TRUE(has_fault(check(trajectory, dt, by_joint_step), "collision"));
    ValidityTolerances samples_only = by_joint_step;
    samples_only.collision_joint_step = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(has_fault(check(trajectory, dt, samples_only), "collision"));
}

}  // namespace
}  // namespace velkor::testing
