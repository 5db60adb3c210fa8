#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <velkor/cartesian/braking_check.hpp>
#include <velkor/cartesian/cartesian_limits.hpp>
#include <velkor/cartesian/cartesian_to_joint.hpp>
#include <velkor/cartesian/joint_speed_limit.hpp>
#include <velkor/cartesian/linear_section.hpp>
#include <velkor/error.hpp>
#include <velkor/generator_call.hpp>

#include <velkor/environment/environment.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/yaskawa_gp12.hpp>
#include "planner/ur5e_scene.hpp"
#include "support/cartesian_checks.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor::motion {
namespace {

using testing::distance_from_segment;
using testing::largest_speed_ratio;
using testing::ur5e_above_table;
using testing::Ur5eScene;

constexpr double dt = 0.002;  // the UR5e's control period
// Joint speeds measured between samples may exceed the limits by rounding only.
constexpr double speed_tolerance = 1e-6;

Frame const lift = Frame::z(-0.1);  // 10 cm back along the tool axis
Frame const slanted = Frame::from_euler(0.05, 0.03, -0.08, 0.0, 0.0, 0.3);

// The section planned by the driver for either end.
Trajectory plan(bool retraction, Ur5eScene const& scene, LinearSection const& section, std::vector<double> const& q) {
    return retraction ? plan_linear_section<true>(scene.arm, scene.environment, section, q, dt)
                      : plan_linear_section<false>(scene.arm, scene.environment, section, q, dt);
}

LinearSection section_of(Frame const& offset, LinearSection::Approximation approximation, bool smooth,
                         double speed = 1.0) {
    LinearSection section;
    section.offset = offset;
    section.approximation = approximation;
    section.smooth_transition = smooth;
    section.speed = speed;
    return section;
}

double norm(std::vector<double> const& v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return std::sqrt(sum);
}

// The TCP velocity of a joint state, by forward kinematics alone.
Eigen::Vector3d tcp_velocity(RobotArm& arm, std::vector<double> const& q, std::vector<double> const& dq) {
    constexpr double h = 1e-7;
    std::vector<double> ahead = q, behind = q;
    for (std::size_t j = 0; j < q.size(); ++j) {
        ahead[j] += h * dq[j];
        behind[j] -= h * dq[j];
    }
    return (arm.calculate_tcp(ahead).translation() - arm.calculate_tcp(behind).translation()) / (2 * h);
}

// What every section must satisfy, checked by forward kinematics: it meets
// q at its near end (at rest), reaches q's TCP pose times the offset at its
// far end, keeps the joint position and velocity limits, and at the far end
// rests (no smooth transition) or moves along the section (smooth
// transition). The Cartesian form also keeps the tool on the segment.
void expect_section(RobotArm& arm, Trajectory const& t, bool retraction, std::vector<double> const& q,
                    LinearSection const& section, double max_speed_ratio = 1.0, bool transition_may_rest = false) {
    ASSERT_FALSE(t.times.empty());
    ASSERT_EQ(t.times.size(), t.positions.size());
    EXPECT_EQ(t.times.front(), 0.0);
    EXPECT_DOUBLE_EQ(t.times.back(), t.duration);
    for (std::size_t k = 1; k < t.times.size(); ++k) EXPECT_GT(t.times[k], t.times[k - 1]);

    Frame const near = arm.calculate_tcp(q);
    Frame const far(near * section.offset);
    State const near_state = retraction ? t.front() : t.back();
    State const far_state = retraction ? t.back() : t.front();
    for (std::size_t j = 0; j < q.size(); ++j) {
        EXPECT_NEAR(near_state.position[j], q[j], 1e-6) << j;
        EXPECT_NEAR(near_state.velocity[j], 0.0, 1e-9) << j;
    }
    Frame const reached = arm.calculate_tcp(far_state.position);
    EXPECT_LT(reached.translational_distance(far), 1e-6);
    EXPECT_LT(reached.angular_distance(far), 1e-6);

    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        for (std::size_t j = 0; j < q.size(); ++j) {
            EXPECT_GE(t.positions[k][j], arm.min_position[j]);
            EXPECT_LE(t.positions[k][j], arm.max_position[j]);
        }
        if (section.approximation == LinearSection::Never) {
            Eigen::Vector3d const tcp = arm.calculate_tcp(t.positions[k]).translation();
            EXPECT_LT(distance_from_segment(tcp, near.translation(), far.translation()), 1e-4) << "sample " << k;
        }
    }
    EXPECT_LE(largest_speed_ratio(t, arm.max_velocity), max_speed_ratio * (1 + speed_tolerance));

    if (!section.smooth_transition) {
        for (double v : far_state.velocity) EXPECT_NEAR(v, 0.0, 1e-9);
        return;
    }
    // Moving along the section, away from the near end for the retraction,
    // towards it for the approach.
    if (transition_may_rest && norm(far_state.velocity) < 1e-9) return;
    ASSERT_GT(norm(far_state.velocity), 0.01);
    Eigen::Vector3d const along = (far.translation() - near.translation()).normalized();
    Eigen::Vector3d const moving = tcp_velocity(arm, far_state.position, far_state.velocity);
    double const cosine = moving.normalized().dot(retraction ? along : Eigen::Vector3d(-along));
    EXPECT_GT(cosine, section.approximation == LinearSection::Never ? 1 - 1e-6 : 0.9);
    // The velocity handed over is the one the samples move with: over the
    // last two steps next to the far end they move at its velocity, changed
    // by its acceleration over half their time. (The last step alone may be
    // so short that the inverse kinematics' rounding shows in it.)
    ASSERT_GE(t.times.size(), 3u);
    std::size_t const last = t.times.size() - 1;
    std::size_t const a = retraction ? last - 2 : 0, b = retraction ? last : 2;
    double const step = t.times[b] - t.times[a];
    for (std::size_t j = 0; j < q.size(); ++j) {
        double const difference = (t.positions[b][j] - t.positions[a][j]) / step;
        double const expected = far_state.velocity[j] + (retraction ? -0.5 : 0.5) * far_state.acceleration[j] * step;
        EXPECT_NEAR(difference, expected, 0.01 * norm(far_state.velocity) + 1e-4) << j;
    }
}

TEST(LinearSection, CartesianFormKeepsTheToolOnTheSegment) {
    Ur5eScene const scene;
    for (bool const retraction : {true, false}) {
        for (bool const smooth : {false, true}) {
            for (Frame const& offset : {lift, slanted}) {
                SCOPED_TRACE(std::string(retraction ? "retraction" : "approach") + (smooth ? ", smooth" : ", resting") +
                             (&offset == &lift ? ", lift" : ", slanted"));
                LinearSection const section = section_of(offset, LinearSection::Never, smooth);
                Trajectory const t = plan(retraction, scene, section, ur5e_above_table);
                EXPECT_GT(t.times.size(), 20u);
                EXPECT_TRUE(t.id.empty() && t.motion.empty());
                expect_section(*scene.arm, t, retraction, ur5e_above_table, section);
            }
        }
    }
}

// On an arm with a redundant joint the solutions drift along the path; the
// section still leaves from (retraction) or arrives at (approach) the given
// configuration itself.
TEST(LinearSection, RedundantArmMeetsTheGivenConfiguration) {
    auto const arm = std::make_shared<robots::FrankaPanda>();
    auto const environment = std::make_shared<Environment>(arm);
    std::vector<double> const q{0.2, 0.3, -0.1, -2.0, 0.1, 2.3, 0.6};
    for (bool const retraction : {true, false}) {
        for (bool const smooth : {false, true}) {
            SCOPED_TRACE(std::string(retraction ? "retraction" : "approach") + (smooth ? ", smooth" : ", resting"));
            LinearSection const section = section_of(slanted, LinearSection::Never, smooth);
            Trajectory const t = retraction ? plan_linear_section<true>(arm, environment, section, q, 0.005)
                                            : plan_linear_section<false>(arm, environment, section, q, 0.005);
            expect_section(*arm, t, retraction, q, section);
        }
    }
}

// The joint-space form runs on a straight line between the two
// configurations, within the joint limits scaled by the section's speed.
TEST(LinearSection, JointFormIsALineInJointSpace) {
    Ur5eScene const scene;
    for (bool const retraction : {true, false}) {
        for (bool const smooth : {false, true}) {
            for (double const speed : {1.0, 0.5}) {
                SCOPED_TRACE(std::string(retraction ? "retraction" : "approach") + (smooth ? ", smooth" : ", resting") +
                             ", speed " + std::to_string(speed));
                LinearSection const section = section_of(slanted, LinearSection::Always, smooth, speed);
                Trajectory const t = plan(retraction, scene, section, ur5e_above_table);
                expect_section(*scene.arm, t, retraction, ur5e_above_table, section, speed);
                if (smooth) continue;
                Eigen::VectorXd const from = testing::as_eigen(t.positions.front());
                Eigen::VectorXd const to = testing::as_eigen(t.positions.back());
                for (auto const& q : t.positions) {
                    Eigen::VectorXd const p = testing::as_eigen(q);
                    double const s = (p - from).dot(to - from) / (to - from).squaredNorm();
                    EXPECT_LT((p - from - s * (to - from)).norm(), 1e-9);
                }
            }
        }
    }
}

// A speed above 1 does not lift the section beyond the robot's own limits.
TEST(LinearSection, SpeedAboveOneKeepsTheRobotsLimits) {
    Ur5eScene const scene;
    for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
        LinearSection const fast = section_of(slanted, approximation, false, 3.0);
        Trajectory const t = plan(true, scene, fast, ur5e_above_table);
        Trajectory const normal = plan(true, scene, section_of(slanted, approximation, false, 1.0), ur5e_above_table);
        EXPECT_DOUBLE_EQ(t.duration, normal.duration);
        expect_section(*scene.arm, t, true, ur5e_above_table, fast);
    }
}

TEST(LinearSection, IdentityOffsetGivesOneSample) {
    Ur5eScene const scene;
    for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
        for (bool const retraction : {true, false}) {
            SCOPED_TRACE(std::string(approximation == LinearSection::Never ? "Cartesian" : "joint space") +
                         (retraction ? ", retraction" : ", approach"));
            Trajectory const t = plan(retraction, scene, section_of(Frame::Identity(), approximation, true),
                                      ur5e_above_table);
            ASSERT_EQ(t.times.size(), 1u) << t.duration;
            EXPECT_EQ(t.duration, 0.0);
            for (std::size_t j = 0; j < 6; ++j) {
                EXPECT_NEAR(t.positions[0][j], ur5e_above_table[j], 1e-9);
                EXPECT_EQ(t.velocities[0][j], 0.0);
            }
        }
    }
}

TEST(LinearSection, FailuresAreClearErrors) {
    Ur5eScene const scene;
    std::string const retraction_ik = "Could not find an inverse kinematics for the linear retraction from the start point.";
    std::string const approach_ik = "Could not find an inverse kinematics for the linear approach to the goal point.";
    // A far pose whose rotation is no rotation would be reached in position only.
    std::string const not_rigid = "The offset of a linear section must be a rigid transform (an orthonormal rotation "
                                  "and a translation within 10000 m of the origin).";
    Frame scaled_lift = lift;
    scaled_lift.linear() *= 1.2;
    Frame mirrored_lift = lift;
    mirrored_lift.linear().col(2) *= -1.0;
    struct Case {
        char const* name;
        bool retraction;
        LinearSection section;
        std::vector<double> q;
        std::string message;
    };
    for (Case const& c : {
             Case{"retraction out of reach", true, section_of(Frame::z(-3), LinearSection::Never, false), ur5e_above_table,
                  retraction_ik},
             Case{"approach out of reach", false, section_of(Frame::z(-3), LinearSection::Never, false), ur5e_above_table,
                  approach_ik},
             Case{"joint form out of reach", true, section_of(Frame::x(2), LinearSection::Always, false),
                  ur5e_above_table, retraction_ik},
             Case{"speed zero", true, section_of(lift, LinearSection::Never, false, 0.0), ur5e_above_table,
                  "Please specify a positive 'speed' for the linear section."},
             Case{"speed not a number", false,
                  section_of(lift, LinearSection::Always, false, std::numeric_limits<double>::quiet_NaN()),
                  ur5e_above_table, "Please specify a positive 'speed' for the linear section."},
             Case{"configuration too short", true, section_of(lift, LinearSection::Never, false), {0.1, 0.2},
                  "The configuration of a linear section needs one position per joint of the robot."},
             Case{"offset scaled", false, section_of(scaled_lift, LinearSection::Never, false), ur5e_above_table,
                  not_rigid},
             Case{"offset mirrored", true, section_of(mirrored_lift, LinearSection::Always, false), ur5e_above_table,
                  not_rigid},
         }) {
        SCOPED_TRACE(c.name);
        try {
            plan(c.retraction, scene, c.section, c.q);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& error) {
            EXPECT_EQ(error.category, "planner");
            EXPECT_EQ(error.message, c.message);
        }
    }
    EXPECT_THROW(plan_linear_section<true>(nullptr, scene.environment, section_of(lift, LinearSection::Never, false),
                                           ur5e_above_table, dt),
                 VelkorError);
}

// A far pose whose every inverse-kinematics solution collides still gives a
// section: the section itself is not tested for collisions.
TEST(LinearSection, FarPoseInCollisionStillPlans) {
    Ur5eScene const scene;
    Frame const far(scene.arm->calculate_tcp(ur5e_above_table) * lift);
    scene.environment->add_obstacle("block", Box{0.1f, 0.1f, 0.1f}, Frame::from_translation(far.translation().x(), far.translation().y(), far.translation().z()),
                                    "ff0000", 0.0f);
    ASSERT_TRUE(scene.environment->check_collision(scene.arm, far, ur5e_above_table));
    for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
        LinearSection const section = section_of(lift, approximation, false);
        expect_section(*scene.arm, plan(true, scene, section, ur5e_above_table), true, ur5e_above_table, section);
    }
}

// The transition speed is the fastest whose stop stays free of collisions:
// an obstacle just beyond the far end of the retraction slows it down.
TEST(LinearSection, ObstacleBeyondTheSectionSlowsTheTransition) {
    for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
        SCOPED_TRACE(approximation == LinearSection::Never ? "Cartesian" : "joint space");
        LinearSection const section = section_of(lift, approximation, true);
        Ur5eScene const free_scene;
        double const free_speed =
            free_scene.arm->calculate_tcp_speed(plan(true, free_scene, section, ur5e_above_table).back().position,
                                                plan(true, free_scene, section, ur5e_above_table).back().velocity);

        // A plate 1 cm above the highest point of the robot at the far end.
        Ur5eScene const scene;
        std::vector<double> const far_q = plan(true, scene, section_of(lift, approximation, false), ur5e_above_table)
                                              .back()
                                              .position;
        Eigen::Vector3d const far = scene.arm->calculate_tcp(far_q).translation();
        double height = far.z();
        for (bool touching = true; touching; height += 0.01) {
            auto const plate = scene.environment->add_obstacle(
                "plate", Box{0.6f, 0.6f, 0.01f}, Frame::from_translation(far.x(), far.y(), height + 0.005), "ff0000",
                0.0f);
            touching = scene.environment->check_collision(scene.arm, far_q);
            if (touching) scene.environment->remove_obstacle(plate);
        }
        ASSERT_LT(height, far.z() + 1.0);
        Trajectory const t = plan(true, scene, section, ur5e_above_table);
        expect_section(*scene.arm, t, true, ur5e_above_table, section, 1.0, true);
        State const end = t.back();
        double const speed = scene.arm->calculate_tcp_speed(end.position, end.velocity);
        EXPECT_GT(free_speed, 0.1);
        EXPECT_LT(speed, free_speed);
        Waypoint state(end.position, end.velocity);
        state.acceleration = end.acceleration;
        EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, state, dt));
    }
}

// Joint speeds of the mapped line grow near the wrist singularity while the
// Cartesian limits follow only the two ends. The section is slowed down
// until every joint keeps its limit, also when the excess is small.
TEST(LinearSection, JointSpeedsStayWithinTheLimits) {
    Frame const offset = Frame::from_translation(0.05, 0.05, -0.05);
    struct Case {
        double q5;
        double low, high;  // bounds of the unslowed ratio
    };
    for (Case const& c : {Case{0.24, 1.0, 1.5}, Case{0.1, 1.5, 100.0}}) {
        SCOPED_TRACE(c.q5);
        Ur5eScene const scene;
        std::vector<double> q = ur5e_above_table;
        q[4] = c.q5;

        // Unslowed: the limits derived at the two ends, mapped as they are.
        Frame const near = scene.arm->calculate_tcp(q);
        auto const q_far = scene.arm->inverse_kinematics(Frame(near * offset), q);
        ASSERT_TRUE(q_far.has_value());
        Frame const quarter = Frame::from_euler(0, 0, 0, M_PI / 2, 0, 0);
        tervak::InputParameter input(6);
        input.synchronization = tervak::Synchronization::Phase;
        auto const from = quarter.to_euler();
        auto const to = Frame(quarter * offset).to_euler();
        input.current_position.assign(from.begin(), from.end());
        input.target_position.assign(to.begin(), to.end());
        input.max_velocity.assign(6, std::numeric_limits<double>::max());
        input.max_acceleration = input.max_jerk = input.max_velocity;
        apply_cartesian_limits(q, scene.arm, input, 1.0);
        apply_cartesian_limits(*q_far, scene.arm, input, 1.0);
        tervak::Trajectory cartesian(6);
        ASSERT_TRUE(calculate_trajectory(input, cartesian, dt));
        double const unslowed = joint_speed_ratio(
            cartesian_to_joint_trajectory(scene.arm, cartesian, q, Frame(near * quarter.inverse()), dt),
            scene.arm->max_velocity);
        EXPECT_GT(unslowed, c.low);
        EXPECT_LT(unslowed, c.high);

        for (bool const smooth : {false, true}) {
            LinearSection const section = section_of(offset, LinearSection::Never, smooth);
            expect_section(*scene.arm, plan(true, scene, section, q), true, q, section);
            expect_section(*scene.arm, plan(false, scene, section, q), false, q, section);
        }
    }
}

// A smooth section is stretched to whole control periods by scaling its
// limits, which slows it down evenly only while its six coordinates move in
// phase. This retraction of a GP12 was in phase before the stretch and not
// after it, where the generator synchronised the coordinates in time only:
// the first step broke a joint's jerk limit 1.7 times over.
TEST(LinearSection, ASectionStretchedToWholePeriodsKeepsTheJointLimits) {
    auto const arm = std::make_shared<robots::YaskawaGP12>();
    auto const environment = std::make_shared<Environment>(arm);
    std::vector<double> const q{0.332, 1.112, 0.233, 0.354, -1.112, -0.782};
    LinearSection const section =
        section_of(Frame::from_euler(-0.011, 0.024, -0.036, 0.244, 0, 0), LinearSection::Never, true);
    Trajectory const t = plan_linear_section<true>(arm, environment, section, q, dt);
    expect_section(*arm, t, true, q, section);
    velkor::testing::ValidityTolerances options;
    options.rest_at_end = false;
    options.collisions = false;
    options.continuity = 2e-3;  // the inner samples' central differences
    auto const faults =
        velkor::testing::check_trajectory_validity(t, *environment, arm, q, t.positions.back(), dt, options);
    EXPECT_TRUE(faults.empty()) << velkor::testing::joined_faults(faults);
}

// At the wrist singularity (fifth joint at 0) the Jacobian loses a rank: no
// velocity may become infinite or NaN. The joint-space form plans; the
// Cartesian form plans within the limits or fails with a clear error.
TEST(LinearSection, SingularWristGivesFiniteVelocitiesOrAClearError) {
    Ur5eScene const scene;
    std::vector<double> q = ur5e_above_table;
    q[4] = 0.0;
    for (auto const approximation : {LinearSection::Always, LinearSection::Never}) {
        for (bool const smooth : {false, true}) {
            SCOPED_TRACE(std::string(approximation == LinearSection::Never ? "Cartesian" : "joint space") +
                         (smooth ? ", smooth" : ""));
            LinearSection const section = section_of(slanted, approximation, smooth);
            try {
                Trajectory const t = plan(true, scene, section, q);
                for (std::size_t k = 0; k < t.times.size(); ++k) {
                    for (std::size_t j = 0; j < 6; ++j) {
                        ASSERT_TRUE(std::isfinite(t.velocities[k][j]) && std::isfinite(t.accelerations[k][j]));
                    }
                }
                // Near the singularity no transition speed may pass.
                expect_section(*scene.arm, t, true, q, section, 1.0, true);
            } catch (VelkorError const& error) {
                EXPECT_EQ(approximation, LinearSection::Never) << error.message;
                EXPECT_TRUE(error.message == "Could not find an inverse kinematics for the Cartesian motion." ||
                            error.message == "Could not find a Cartesian sub-trajectory.")
                    << error.message;
            }
        }
    }
}

// A UR5e whose Jacobian loses rows: a coordinate that no joint moves (to
// first order) gets a derived Cartesian limit of 0.
class RowlessUR5e : public robots::UniversalUR5e {
public:
    std::vector<Eigen::Index> zero_rows;
    Eigen::MatrixXd calculate_jacobian() const override {
        Eigen::MatrixXd jacobian = UniversalUR5e::calculate_jacobian();
        for (Eigen::Index row : zero_rows) jacobian.row(row).setZero();
        return jacobian;
    }
};

TEST(LinearSection, ZeroLimitFromAJacobianRowIsNoInvalidInput) {
    auto arm = std::make_shared<RowlessUR5e>();
    auto environment = std::make_shared<Environment>(arm);
    LinearSection const section = section_of(slanted, LinearSection::Never, false);

    arm->zero_rows = {1, 4};
    tervak::InputParameter input(6);
    input.max_velocity.assign(6, std::numeric_limits<double>::max());
    input.max_acceleration = input.max_jerk = input.max_velocity;
    apply_cartesian_limits(ur5e_above_table, arm, input, 1.0);
    ASSERT_EQ(input.max_velocity[1], 0.0);
    ASSERT_EQ(input.max_velocity[4], 0.0);

    Trajectory const t = plan_linear_section<true>(arm, environment, section, ur5e_above_table, dt);
    Ur5eScene const reference;  // forward kinematics do not depend on the Jacobian
    expect_section(*reference.arm, t, true, ur5e_above_table, section);

    arm->zero_rows = {0, 1, 2, 3, 4, 5};
    try {
        plan_linear_section<true>(arm, environment, section, ur5e_above_table, dt);
        ADD_FAILURE() << "planned without any usable limit";
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.message, "Could not find any linear Cartesian sub-trajectory.");
    }
}

// A stop from a moving state is tested against the obstacles: a block where
// the tool comes to rest makes it collide, the same state at rest does not.
TEST(BrakingCheck, StopFromAMovingState) {
    Ur5eScene const scene;
    Waypoint moving(ur5e_above_table, {2.5, 0, 0, 0, 0, 0});

    // Where the stop ends, from the generator alone.
    tervak::InputParameter input(6);
    input.control_interface = tervak::ControlInterface::Velocity;
    input.synchronization = tervak::Synchronization::None;
    input.current_position = moving.position;
    input.current_velocity = moving.velocity;
    input.target_position = moving.position;
    input.max_velocity = scene.arm->max_velocity;
    input.max_acceleration = scene.arm->max_acceleration;
    input.max_jerk = scene.arm->max_jerk;
    tervak::Trajectory stop(6);
    ASSERT_TRUE(calculate_trajectory(input, stop, dt));
    std::vector<double> p(6), v(6), a(6);
    stop.at_time(stop.duration, p, v, a);
    ASSERT_GT(p[0] - moving.position[0], 0.1);

    EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, moving, dt));
    Eigen::Vector3d const end = scene.arm->calculate_tcp(p).translation();
    scene.environment->add_obstacle("block", Sphere{0.03f}, Frame::from_translation(end.x(), end.y(), end.z()),
                                    "ff0000", 0.0f);
    EXPECT_FALSE(is_braking_collision_free(scene.arm, scene.environment, moving, dt));
    EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, Waypoint(ur5e_above_table), dt));
    EXPECT_THROW(is_braking_collision_free(scene.arm, scene.environment, Waypoint(3), dt), VelkorError);
}

// A stop that runs past a joint's position limit cannot be made: toward the
// limit from just before it the check fails, away from it it holds.
TEST(BrakingCheck, AStopPastAPositionLimitCannotBeMade) {
    Ur5eScene const scene;
    double const dt = 0.002;
    std::vector<double> near_limit = ur5e_above_table;
    near_limit[0] = scene.arm->max_position[0] - 0.01;
    EXPECT_FALSE(is_braking_collision_free(scene.arm, scene.environment, Waypoint(near_limit, {1.0, 0, 0, 0, 0, 0}), dt));
    EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, Waypoint(near_limit, {-1.0, 0, 0, 0, 0, 0}), dt));
}

// A joint near its top speed whose acceleration still drives it faster
// passes the velocity limit before anything can turn it down: no motion can
// go on from there. Slowing down from the same state, or the same
// acceleration a little further from the limit, is fine.
TEST(BrakingCheck, AStateThatMustPassTheVelocityLimitCannotBeLeft) {
    Ur5eScene const scene;
    double const dt = 0.002;
    double const top = scene.arm->max_velocity[0];
    double const jerk = scene.arm->max_jerk[0];
    double const a = 10.0;
    double const overshoot = a * a / (2.0 * jerk);
    auto state = [&](double v, double acceleration) {
        Waypoint w(ur5e_above_table, {v, 0, 0, 0, 0, 0});
        w.acceleration = {acceleration, 0, 0, 0, 0, 0};
        return w;
    };
    EXPECT_FALSE(is_braking_collision_free(scene.arm, scene.environment, state(top - 0.5 * overshoot, a), dt));
    EXPECT_FALSE(is_braking_collision_free(scene.arm, scene.environment, state(-(top - 0.5 * overshoot), -a), dt));
    EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, state(top - 0.5 * overshoot, -a), dt));
    EXPECT_TRUE(is_braking_collision_free(scene.arm, scene.environment, state(top - 2.0 * overshoot, a), dt));
}

}  // namespace
}  // namespace velkor::motion
