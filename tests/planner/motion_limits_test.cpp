// Every trajectory of a linear motion or a motion with Cartesian sections
// keeps the joint position, velocity, acceleration and jerk limits at every
// sample and across the seams of its pieces, as the independent checker
// sees it; so does the README's example.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/cartesian/linear_section.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/linear_path.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/abb_yumi_irb14000.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/kuka_iiwa7.hpp>
#include <velkor/robots/robot.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/robots/yaskawa_gp12.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::check_trajectory_validity;
using testing::ur5e_right;
using testing::ValidityTolerances;

Joints const panda_start{0.0, -0.3, 0.0, -2.2, 0.0, 2.0, 0.785};
Joints const panda_goal{1.0, 0.2, 0.3, -1.6, 0.2, 1.8, 0.5};

LinearSection section_of(Frame const& offset, bool smooth, LinearSection::Approximation approximation) {
    LinearSection section;
    section.offset = offset;
    section.smooth_transition = smooth;
    section.approximation = approximation;
    return section;
}

// Checked from the start to wherever the trajectory ends (a Cartesian goal
// is reached on a configuration found by inverse kinematics). The inner
// velocities of a Cartesian piece are central differences of its positions,
// off by up to h²·J/6 at the jerk limit J (1.7e-4 rad/s for the UR5e at
// 2 ms, 1.3e-3 rad/s for the Panda at 1 ms): a third of what the Taylor step
// of the continuity check allows, which it therefore gets as slack.
void expect_valid(Trajectory const& trajectory, Environment& environment, std::shared_ptr<Robot> const& robot,
                  Joints const& start, double delta_time, ValidityTolerances options = {}) {
    ASSERT_FALSE(trajectory.positions.empty());
    options.continuity = 2e-3;
    auto const faults = check_trajectory_validity(trajectory, environment, robot, start, trajectory.positions.back(),
                                                  delta_time, options);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

TEST(MotionLimits, LinearMotions) {
    struct Case {
        std::string name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        Joints goal;
    };
    // The last two are short lines (10 cm) where the redundant joints of
    // the numeric inverse kinematics once jittered from sample to sample:
    // accelerations that no slowing down lowered, so planning failed.
    std::vector<Case> const cases{
        {"UR5e", std::make_shared<robots::UniversalUR5e>(), testing::ur5e_above_table, ur5e_right},
        {"Panda", std::make_shared<robots::FrankaPanda>(), panda_start, panda_goal},
        {"Panda, short line",
         std::make_shared<robots::FrankaPanda>(),
         {1.3230633217983474, -1.004906201557316, 1.5807421571026259, -1.1216006723472973, 0.072600375462620992,
          2.6206408239980257, 0.35559197515523699},
         {1.2353933126077421, -0.99366856904420564, 1.6063216188041984, -0.77516090420653516, 0.080592669699690783,
          2.3465372861098452, 0.34843767487713273}},
        {"Panda, short line with a turned wrist",
         std::make_shared<robots::FrankaPanda>(),
         {-0.095511126707110483, -1.1427882965462064, -2.0037739631783151, -0.68012191829868618, 0.72010394640361497,
          3.1560096760637477, -0.1231436207380503},
         {-0.06059372402905136, -1.0154897374326042, -2.0312948190500615, -0.80591763453290977, 0.77540012155417715,
          3.2872596744072005, -0.083473809177446401}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = std::make_shared<Environment>(c.arm);
        Planner planner(environment);
        auto const trajectory = planner.plan(LinearMotion("line", c.arm, c.start, c.goal));
        ASSERT_TRUE(trajectory);
        ValidityTolerances options;
        options.collisions = false;  // a linear motion that ignores collisions
        expect_valid(*trajectory, *environment, c.arm, c.start, planner.delta_time, options);
    }
}

// A line to a joint goal draws the Panda's redundant joints toward the
// goal's configuration: at coarse control periods they left the start in
// one step, up to four times the acceleration limit as streamed, while the
// samples' own states (central differences) kept it. Either such a line
// keeps the limits as streamed, or it is refused.
TEST(MotionLimits, ALinearMotionKeepsItsLimitsAsStreamedAtCoarsePeriods) {
    // Both ways: the line ends at rest up to rounding (velocities of 1e-16),
    // which must count as rest for its last step to be judged.
    Joints const there{-0.9177, 0.9546, 0.095, -0.4543, -0.4266, 0.4444, 1.1446};
    Joints const back{0.0362, 0.8843, 0.095, -0.4543, -0.4266, 0.4444, 1.1446};
    for (auto const& [start, goal, delta_time] : {std::tuple{there, back, 0.01}, std::tuple{there, back, 0.04},
                                                  std::tuple{there, back, 0.05}, std::tuple{back, there, 0.05}}) {
        SCOPED_TRACE(std::to_string(delta_time) + (start == there ? " there" : " back"));
        auto const arm = std::make_shared<robots::FrankaPanda>();
        auto environment = std::make_shared<Environment>(arm);
        Planner planner(environment, delta_time);
        std::optional<Trajectory> trajectory;
        try {
            trajectory = planner.plan(LinearMotion("line", arm, start, goal));
        } catch (VelkorError const& error) {
            EXPECT_NE(error.message.find("Could not find a Cartesian trajectory."), std::string::npos);
            continue;
        }
        ASSERT_TRUE(trajectory);
        ValidityTolerances options;
        options.collisions = false;  // a linear motion that ignores collisions
        expect_valid(*trajectory, *environment, arm, start, delta_time, options);
    }
}

// Each section alone: the end where it hands over to the middle part of a
// motion moves with a smooth transition.
TEST(MotionLimits, Sections) {
    testing::Ur5eScene const scene;
    for (bool const retraction : {true, false}) {
        for (bool const smooth : {false, true}) {
            for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
                SCOPED_TRACE(std::string(retraction ? "retraction" : "approach") + (smooth ? ", smooth" : "") +
                             (approximation == LinearSection::Always ? ", joint space" : ", Cartesian"));
                LinearSection const section = section_of(Frame::z(-0.1), smooth, approximation);
                double const dt = 0.002;
                Joints const& q = testing::ur5e_above_table;
                Trajectory const t =
                    retraction ? motion::plan_linear_section<true>(scene.arm, scene.environment, section, q, dt)
                               : motion::plan_linear_section<false>(scene.arm, scene.environment, section, q, dt);
                ValidityTolerances options;
                options.rest_at_end = !(retraction && smooth);
                options.rest_at_start = !(!retraction && smooth);
                options.collisions = false;  // sections are not tested for collisions
                expect_valid(t, *scene.environment, scene.arm, t.positions.front(), dt, options);
                EXPECT_LT(Frame(scene.arm->calculate_tcp(retraction ? t.positions.front() : t.positions.back()))
                              .translational_distance(scene.arm->calculate_tcp(q)),
                          1e-6);
            }
        }
    }
}

// Whole motions: retraction, middle part and approach, joined.
TEST(MotionLimits, MotionsWithSections) {
    struct Case {
        std::string name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        Point goal;
        bool retraction;
        bool table;  // a table 1 cm below the base
    };
    auto const ur5e = std::make_shared<robots::UniversalUR5e>();
    auto const panda = std::make_shared<robots::FrankaPanda>();
    std::vector<Case> const cases{
        {"UR5e, retraction and approach", ur5e, testing::ur5e_above_table, ur5e_right, true, true},
        {"Panda, approach to a pose", panda, panda_start, CartesianWaypoint(panda->calculate_tcp(panda_goal)), false,
         false},
    };
    for (auto const& c : cases) {
        for (bool const smooth : {false, true}) {
            for (auto const approximation : {LinearSection::Never, LinearSection::Always}) {
                SCOPED_TRACE(c.name + (smooth ? ", smooth" : "") +
                             (approximation == LinearSection::Always ? ", joint space" : ", Cartesian"));
                auto environment = std::make_shared<Environment>(c.arm);
                if (c.table) {
                    environment->add_obstacle("table", Box{2.0f, 2.0f, 0.04f}, Frame::from_translation(0, 0, -0.03),
                                              "808080", 0.0f);
                }
                Planner planner(environment);
                planner.set_seed(3);
                Motion motion("pick", c.arm, c.start, c.goal);
                if (c.retraction) motion.linear_retraction = section_of(Frame::z(-0.1), smooth, approximation);
                motion.linear_approach = section_of(Frame::z(-0.1), smooth, approximation);
                auto const trajectory = planner.plan(motion);
                ASSERT_TRUE(trajectory);
                expect_valid(*trajectory, *environment, c.arm, c.start, planner.delta_time);
            }
        }
    }
}

// A section and the free part meet at rest; sent one sample a period, the
// last steps into that rest and the first out of it add up. An iiwa 7's
// 1.5 mm retraction at 50 ms (its redundant joints turning 0.02 rad on the
// way) read 1.39 times the jerk limit at the seam; the rest is held a
// period there now.
TEST(MotionLimits, ASeamAtRestKeepsTheLimitsAsStreamed) {
    Joints const start{0.7544634232702684, 1.3350264527736115, -1.9597037950095921, -0.19120354718839305,
                       -1.925049578968876, -1.220153125273319, -0.15201563635610557};
    Joints const goal{-0.05470273604050924, 1.1502025594467027,  -1.5585912949043317, -0.10333796093256814,
                      -1.3452877667714769,  -0.9194538460963655, -0.7521031610532745};
    Frame const offset = Frame::from_translation(0.0008663564581965173, 0.0001876579109037503, 0.0012633871264227472);
    for (bool const smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "to rest");
        auto const arm = std::make_shared<robots::KukaIiwa7>();
        auto const environment = std::make_shared<Environment>(arm);
        Planner planner(environment, 0.05);
        Motion motion("leave", arm, start, goal);
        motion.linear_retraction = section_of(offset, smooth, LinearSection::Never);
        auto const trajectory = planner.plan(motion);
        ASSERT_TRUE(trajectory);
        // The section's states at 50 ms are central differences of its
        // positions: its first one reads rest before a step of 0.017 rad.
        // What is checked here is what is streamed.
        ValidityTolerances coarse;
        coarse.continuity = 1.0;
        auto const faults = check_trajectory_validity(*trajectory, *environment, arm, start,
                                                      trajectory->positions.back(), planner.delta_time, coarse);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
    }
}

// A Cartesian section is judged as it is sent: stretched to whole control
// periods, its line runs a little slower, and its joints' finite differences
// fall elsewhere on the grid. A YuMi arm's 20 cm retraction at 50 ms, judged
// before the stretch, read 1.03 times joint 2's jerk limit after it; a
// Panda's smooth approach (1.5 mm and a turn of 21 degrees at 20 ms, the arm
// at 0.3 of its speed) that kept its line to rest read 1.005 times a
// velocity limit.
TEST(MotionLimits, ASectionIsJudgedStretchedToWholePeriods) {
    struct Case {
        std::string name;
        std::shared_ptr<Robot> robot;
        std::shared_ptr<RobotArm> arm;
        Joints q;  // where the section leaves (a retraction) or ends (an approach)
        std::array<double, 16> offset;
        double section_speed, arm_speed, delta_time;
        bool retraction;
    };
    auto const yumi = std::make_shared<robots::ABBYuMiIRB14000>();
    auto const panda = std::make_shared<robots::FrankaPanda>();
    std::vector<Case> const cases{
        {"YuMi, retraction",
         yumi,
         yumi->right,
         {1.3457706217833267, -2.2087964625130025, -1.400612189174246, 0.16609065286624736, 0.7388586690686306,
          -0.1102992001751909, -1.773584679832158},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.12138220134916992, -0.15285588587272406, -0.009451784156411952, 1},
         0.5,
         1.0,
         0.05,
         true},
        {"Panda, retraction",
         panda,
         panda,
         {-1.6619262669366794, -0.11959809955690903, 0.9986541578010187, -1.8489409451510206, 1.8020365594537202,
          0.7721085860226866, 0.1496379543011948},
         {0.9988972680979739, -0.010326736475029906, 0.04579963209655463, 0.0, 0.012269012129460927, 0.999028272779587,
          -0.04233180280123228, 0.0, -0.045317977975320244, 0.04284703841353056, 0.9980533112872367, 0.0,
          0.021180262046566596, -0.1909467210641711, -0.03239678014109617, 1.0},
         0.5,
         0.3,
         0.02,
         true},
    };
    for (auto const& c : cases) {
        for (bool const smooth : {false, true}) {
            SCOPED_TRACE(c.name + (smooth ? ", smooth" : ", to rest"));
            auto const environment = std::make_shared<Environment>(c.robot);
            c.arm->set_speed(c.arm_speed);
            LinearSection section = section_of(Frame::from_matrix(c.offset), smooth, LinearSection::Never);
            section.speed = c.section_speed;
            double const dt = c.delta_time;
            Trajectory const t = c.retraction
                                     ? motion::plan_linear_section<true>(c.arm, environment, section, c.q, dt)
                                     : motion::plan_linear_section<false>(c.arm, environment, section, c.q, dt);
            EXPECT_NEAR(std::remainder(t.duration, dt), 0.0, 1e-9);
            ValidityTolerances coarse;
            coarse.continuity = 1.0;  // the section's states at coarse periods are central differences
            coarse.collisions = false;
            coarse.rest_at_end = !(c.retraction && smooth);
            coarse.rest_at_start = !(!c.retraction && smooth);
            auto const faults =
                check_trajectory_validity(t, *environment, c.arm, t.positions.front(), t.positions.back(), dt, coarse);
            c.arm->set_speed(1.0);
            EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        }
    }
}

// A TCP speed cut-off slows whole motions within the joint limits; from
// rest to rest the tool keeps it throughout. With smooth hand-overs to the
// sections the middle part's ends move and are played back as they are;
// where no pace leaves and regains their speed within the limits (the
// generator at its jerk limit there), the middle part is planned again with
// slower joints, and the tool keeps the cut-off between the hand-overs.
TEST(MotionLimits, ToolSpeedCutOff) {
    struct Case {
        std::string name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        Joints goal;
        double cutoff;
        bool sections;
    };
    auto const ur5e = std::make_shared<robots::UniversalUR5e>();
    auto const panda = std::make_shared<robots::FrankaPanda>();
    std::vector<Case> const cases{
        {"UR5e", ur5e, testing::ur5e_above_table, ur5e_right, 0.3, false},
        {"Panda", panda, panda_start, panda_goal, 0.1, false},
        {"UR5e with smooth sections", ur5e, testing::ur5e_above_table, ur5e_right, 0.3, true},
        {"Panda with smooth sections", panda, panda_start, panda_goal, 0.1, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = std::make_shared<Environment>(c.arm);
        Planner planner(environment);
        planner.set_seed(3);
        Motion motion("slow", c.arm, c.start, c.goal);
        motion.cartesian_tcp_speed_cutoff = c.cutoff;
        if (c.sections) {
            motion.linear_retraction = section_of(Frame::z(-0.05), true, LinearSection::Never);
            motion.linear_approach = section_of(Frame::z(-0.05), true, LinearSection::Never);
        }
        auto const trajectory = planner.plan(motion);
        ASSERT_TRUE(trajectory);
        expect_valid(*trajectory, *environment, c.arm, c.start, planner.delta_time);
        // The sections keep their own speed: the middle part lies between
        // the seams, and its ends may be faster for a moment (a quarter of a
        // second here) where the pace leaves and regains their speed.
        double first = 0.0;
        double last = trajectory->duration;
        if (c.sections) {
            // The seams: where the retraction ends and the approach begins.
            Trajectory const retraction = motion::plan_linear_section<true>(
                c.arm, environment, *motion.linear_retraction, c.start, planner.delta_time);
            Trajectory const approach = motion::plan_linear_section<false>(c.arm, environment, *motion.linear_approach,
                                                                           c.goal, planner.delta_time);
            first = retraction.duration + 0.25;
            last = trajectory->duration - approach.duration - 0.25;
        }
        double top = 0.0;
        for (std::size_t k = 0; k < trajectory->times.size(); ++k) {
            if (trajectory->times[k] < first || trajectory->times[k] > last) continue;
            top = std::max(top, c.arm->calculate_tcp_speed(trajectory->positions[k], trajectory->velocities[k]));
        }
        EXPECT_LE(top, c.cutoff * 1.02);
        EXPECT_GT(top, c.cutoff * 0.5);
    }

    // A goal that moves, the tool there slower than the cut-off: the motion
    // is slowed to the cut-off all the way (it came back at twice the
    // cut-off as a success) and still ends in the goal's state.
    auto environment = std::make_shared<Environment>(panda);
    Planner planner(environment, 0.01);
    planner.set_seed(1);
    Joints const start{1.1624557588434739, -0.69131639511322684, 1.6284892829943485,  -2.2989724770688573,
                       1.3478865710139796, 2.5476872221731197,   -0.23722722999225132};
    Joints const goal{-0.5347277245663169,   -0.40198823323248978, -1.4215052181063472, -2.4714529290870928,
                      -0.080489747494381092, 1.7657301762422333,   2.0918429368251972};
    Joints const goal_velocity{-0.29164831163769422, -0.069809814213429841, 0.59757741553198651, -0.41815215166896508,
                               -0.55950714363140719, -0.65222631910995277,  0.073970204421121524};
    Motion motion("slow", panda, start, Waypoint(goal, goal_velocity));
    motion.cartesian_tcp_speed_cutoff = 0.7;
    auto const trajectory = planner.plan(motion);
    ASSERT_TRUE(trajectory);
    ValidityTolerances moving_end;
    moving_end.rest_at_end = false;
    expect_valid(*trajectory, *environment, panda, start, planner.delta_time, moving_end);
    for (std::size_t j = 0; j < goal.size(); ++j) EXPECT_NEAR(trajectory->velocities.back()[j], goal_velocity[j], 1e-9);
    double top = 0.0;
    for (std::size_t k = 0; k < trajectory->times.size(); ++k) {
        top = std::max(top, panda->calculate_tcp_speed(trajectory->positions[k], trajectory->velocities[k]));
    }
    EXPECT_LE(top, 0.7 * 1.02);
}

// A cut-off so low that the slowed motion could never be sampled, next to a
// goal that moves: the motion is planned again with its velocity limits
// scaled down by as much, which is refused at once. It was searched with the
// scaled limits, its collision sweeps walking trajectories of years, for a
// minute (at 1e-9 m/s until the memory ran out).
TEST(MotionLimits, ACutOffTooLowToSampleIsRefusedNextToAMovingGoal) {
    testing::Ur5eScene scene;
    Planner planner(scene.environment, 0.002);
    planner.set_seed(3);
    Waypoint goal(ur5e_right);
    goal.velocity = {0.1, 0, 0, 0, 0, 0};
    Motion motion("slow", scene.arm, testing::ur5e_above_table, goal);
    for (double const cutoff : {1e-6, 1e-9}) {
        SCOPED_TRACE(::testing::Message() << "cut-off " << cutoff);
        motion.cartesian_tcp_speed_cutoff = cutoff;
        try {
            (void)planner.plan(motion);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.message.rfind("Sampling the trajectory would need more than 10000000 samples", 0), 0u)
                << e.message;
        }
    }
}

// Where the pace of a slowed motion changes fast (here on its way back to
// the goal's speed, a GP12 at 40 Hz through two waypoints past a post), each
// period's mean jerk can keep the limit while the positions, sent one per
// period, do not: their third differences came to 0.12 % above the limit
// (1.1 % in a motion with a linear approach). The positions alone keep the
// limits now.
TEST(MotionLimits, ASlowedMotionStreamsWithinTheJerkLimit) {
    auto const arm = std::make_shared<robots::YaskawaGP12>();
    auto environment = std::make_shared<Environment>(arm);
    environment->add_obstacle("floor", Box{4.0f, 4.0f, 0.02f}, Frame::from_translation(0.0, 0.0, -0.03), "888888",
                              0.0f);
    environment->add_obstacle("post", Box{0.15f, 0.15f, 0.5f},
                              Frame::from_translation(-0.12810451939583181, 0.41451732612835412, 0.25), "ff0000", 0.0f);
    Planner planner(environment);
    planner.set_seed(16069);
    Joints const start{-1.0586190949094636, 0.65919513750758685, 0.041124258003802039,
                       -1.6987797338701025, 1.8753355536566589,  0.092068239653361861};
    Joints const goal{-0.94835129409306074, -0.62094221470177513, -0.68350204979583817,
                      -1.0110941383834946,  0.90542400776615795,  0.050559591214946131};
    Joints const goal_velocity{-0.39266306622242114, 0.17107522210173354, -0.029533326651342558,
                               0.29350826244583716,  0.44260942688736038, 1.1613954297202986};
    Motion motion("slow", arm, start, Waypoint(goal, goal_velocity));
    motion.waypoints = {Joints{-1.1839829420233903, 0.49749619154644908, -1.1317135286882487, 1.389212292085618,
                               1.8638631984950536, 2.4068952388774809},
                        Joints{1.7534007417883224, -1.0174938166037411, -0.017233115668424004, -1.6755150838689112,
                               -0.8617626954407589, 0.53567058682830737}};
    motion.cartesian_tcp_speed_cutoff = 0.66475930892416912;
    auto const trajectory = planner.plan(motion);
    ASSERT_TRUE(trajectory);
    ValidityTolerances strict;
    strict.rest_at_end = false;
    strict.streamed_limit = 1e-6;
    expect_valid(*trajectory, *environment, arm, start, planner.delta_time, strict);
}

// Smooth retractions whose faster candidates hand over in a state from
// which no motion keeps the limits: the fifth joint of a Meca500 running
// toward its position limit (a stop from there would pass it), and the
// fourth joint of an IRB 4600 near its top speed and still accelerating
// (the middle part went on 0.8 % beyond it). Such a candidate is no
// hand-over, and the motion is planned from a slower one.
TEST(MotionLimits, SmoothHandOverNearALimit) {
    struct Case {
        std::string model;
        Joints start;
        Joints goal;
        bool approach;
        unsigned seed;
        double delta_time = 0.0;  // the robot's own period
        Frame offset = Frame::from_translation(0, 0, -0.05);
        double speed = 1.0;
    };
    std::vector<Case> const cases{
        {"mecademic_meca500",
         {1.061083, -0.098781, -0.957318, 1.230201, -1.221420, -1.127598},
         {2.004949, -0.036186, 0.194062, -1.383724, -0.413150, 4.368803},
         false,
         3},
        {"abb_irb4600_60_205",
         {1.6070822767779838, 0.81169491635672453, -1.8881132624029502, -2.7451710559590019, 0.12577659348834724,
          -2.1692823556029368},
         {-0.25838673579398908, 1.5158256609161076, -0.96743346009948494, -3.8330210686848369, 0.052659728746564216,
          4.555973574716826},
         true,
         14},
        // The retraction ends next to joint 2's lower limit. At 10 ms the
        // smooth hand-over, once the line was stretched to whole periods,
        // asked 1.19 times joint 2's acceleration limit.
        {"franka_panda",
         {-1.7032906945661608, -1.4088109584363322, -0.9566297630147925, -1.9813241258442766, 1.2188373894310496,
          1.954485250591154, 1.2178498802515945},
         {-1.917756810403502, -1.551734644532326, -0.0728246306624295, -2.884624920209805, 0.26150085482994734,
          0.9882271985173472, 1.8517130894407248},
         false,
         1,
         0.01,
         Frame::from_translation(0.01482338855848624, 0.20524666567918107, -0.022282781223625956),
         0.5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.model);
        auto const arm = Robot::from_model(c.model);
        auto const environment = std::make_shared<Environment>(arm);
        Planner planner = c.delta_time > 0.0 ? Planner(environment, c.delta_time) : Planner(environment);
        planner.set_seed(c.seed);
        Motion motion("leave", arm, c.start, c.goal);
        motion.linear_retraction = section_of(c.offset, true, LinearSection::Never);
        motion.linear_retraction->speed = c.speed;
        if (c.approach) {
            motion.linear_approach = section_of(c.offset, true, LinearSection::Never);
            motion.linear_approach->speed = c.speed;
        }
        auto const trajectory = planner.plan(motion);
        ASSERT_TRUE(trajectory);
        expect_valid(*trajectory, *environment, arm, c.start, planner.delta_time);
    }
}

// A joint-space approach whose far pose lies past the elbow's stretch on
// this branch: the nearest solution there is on another branch, and the
// joint line between them swung the tool 1.6 m from a 4 cm line, untested
// for collisions. It is refused; the same section in Cartesian space fails
// as well.
TEST(MotionLimits, AJointSpaceSectionOntoAnotherBranchIsRefused) {
    auto const arm = Robot::from_model("universal_ur10");
    auto const environment = std::make_shared<Environment>(arm);
    Planner planner(environment);
    Motion motion("approach", arm, Joints{3.6, -0.9, 0.8, 3.9, 0.9, -4.0},
                  Joints{4.11389, -0.128145, 0.228008, 3.90258, 0.258526, -4.2768});
    motion.linear_approach = section_of(Frame::z(-0.04), false, LinearSection::Always);
    try {
        planner.plan(motion);
        ADD_FAILURE() << "planned";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.message.rfind("The joint-space form of the linear section takes the tool ", 0), 0u) << e.message;
        EXPECT_NE(e.message.find(" m away from its line: its far end lies on another branch"), std::string::npos)
            << e.message;
    }
}

// A motion with sections starts and ends exactly on the joints it is given.
// The closed-form solver names the start's pose by other joints: a wrist
// joint a turn and more away (it shifted one turn only, and the section
// began with a jump of π on joints 4 and 6), or, with the wrist straight,
// the fourth joint at 0 (a jump of 0.5 rad). A straight wrist that the line
// must leave at once cannot be followed: that is an error, not a jump. Ends
// beyond the joint limits are refused as without sections.
TEST(MotionLimits, SectionsStartAndEndOnTheGivenJoints) {
    struct Case {
        std::string name;
        std::string model;
        Joints start;
        Joints goal;
        bool retraction;
        std::string error;  // the start of the message, empty when it plans
    };
    Joints const wide_wrist{0.3, 0.2, 0.1, 1.0, -0.5, 6.44};
    Joints const elsewhere{-0.3, 0.3, 0.2, 0.0, 0.5, 0.0};
    std::vector<Case> const cases{
        {"retraction, wrist a turn away", "abb_irb1600_6_12", wide_wrist, elsewhere, true, ""},
        {"approach, wrist a turn away", "abb_irb1600_6_12", elsewhere, wide_wrist, false, ""},
        {"retraction, straight wrist",
         "abb_irb1600_6_12",
         {0.3, 0.2, 0.1, 0.5, 0.0, 0.4},
         elsewhere,
         true,
         "Could not find a Cartesian sub-trajectory."},
        {"retraction from beyond a limit", "universal_ur5e", wide_wrist, elsewhere, true,
         "Start position [0.3, 0.2, 0.1, 1, -0.5, 6.44] is outside of the robot's limits"},
        {"approach to beyond a limit", "universal_ur5e", elsewhere, wide_wrist, false,
         "Goal position [0.3, 0.2, 0.1, 1, -0.5, 6.44] is outside of the robot's limits"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const arm = Robot::from_model(c.model);
        auto const environment = std::make_shared<Environment>(arm);
        Planner planner(environment);
        planner.set_seed(1);
        Motion motion("sections", arm, c.start, c.goal);
        auto const section = section_of(Frame::z(-0.03), false, LinearSection::Never);
        if (c.retraction) {
            motion.linear_retraction = section;
        } else {
            motion.linear_approach = section;
        }
        if (!c.error.empty()) {
            try {
                planner.plan(motion);
                ADD_FAILURE() << "planned";
            } catch (VelkorError const& e) {
                EXPECT_EQ(e.message.rfind(c.error, 0), 0u) << e.message;
            }
            continue;
        }
        auto const trajectory = planner.plan(motion);
        ASSERT_TRUE(trajectory);
        expect_valid(*trajectory, *environment, arm, c.start, planner.delta_time);
        for (std::size_t j = 0; j < c.start.size(); ++j) {
            EXPECT_EQ(trajectory->positions.front()[j], c.start[j]) << j;
            EXPECT_NEAR(trajectory->positions.back()[j], c.goal[j], 1e-9) << j;
        }
    }
}

// The motion of examples/plan_example.cpp (and of the README).
TEST(MotionLimits, ReadmeExample) {
    auto robot = std::make_shared<robots::UniversalUR5e>();
    auto environment = std::make_shared<Environment>(robot);
    environment->add_obstacle("table", Box{1.6f, 1.6f, 0.05f}, Frame::from_translation(0.0, 0.0, -0.03), "8b8b8b",
                              0.0f);
    environment->add_obstacle("box", Box{0.12f, 0.12f, 0.5f}, Frame::from_translation(0.62, 0.15, 0.25), "d04040",
                              0.0f);
    Joints const start{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Frame const pick = Frame::from_euler(0.35, 0.45, 0.25, 3.14159265358979, 0.0, 0.0);
    for (bool const smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth approach" : "approach as in the example");
        Motion motion("pick", robot, start, CartesianWaypoint(pick));
        motion.linear_approach = section_of(Frame::from_translation(0.0, 0.0, -0.10), smooth, LinearSection::Never);
        Planner planner(environment);
        planner.set_seed(1);
        auto const trajectory = planner.plan(motion);
        ASSERT_TRUE(trajectory);
        expect_valid(*trajectory, *environment, robot, start, planner.delta_time);
        Frame const reached = robot->calculate_tcp(trajectory->positions.back());
        EXPECT_LT(reached.translational_distance(pick), 1e-6);
    }
}

// A controller streams one sample per control period. Every motion kind,
// alone and in sequences with stopping and smooth seams, with the tool speed
// cut-off, on single arms at 2 ms (UR5e) and 4 ms (ABB IRB 1600) and on a
// two-arm robot at 4 ms (YuMi): samples one period apart (the last step into
// rest may be shorter), no time repeated, and the finite differences of the
// positions alone within the limits. A sequence streams its trajectories one
// after the other, the state where one ends and the next begins sent once.
TEST(MotionLimits, EveryMotionKindStreamsOnTheControlGrid) {
    struct Scene {
        std::shared_ptr<Robot> robot;
        std::shared_ptr<Environment> environment;
    };
    // The README's scene: a UR5e beside a box.
    auto const readme_scene = [] {
        auto robot = std::make_shared<robots::UniversalUR5e>();
        auto environment = std::make_shared<Environment>(robot);
        environment->add_obstacle("box", Box{0.1f, 0.1f, 0.5f}, Frame::from_translation(0.6, 0.15, 0.25), "ff0000",
                                  0.0f);
        return Scene{robot, environment};
    };
    auto const alone = [](Scene const& scene) {
        return Scene{scene.robot, std::make_shared<Environment>(scene.robot)};
    };
    Scene const ur5e = readme_scene();
    Scene const irb1600 = alone(Scene{Robot::from_model("abb_irb1600_6_12"), nullptr});
    Scene const yumi = alone(Scene{Robot::from_model("abb_yumi_irb14000"), nullptr});
    Scene const panda = alone(Scene{Robot::from_model("franka_panda"), nullptr});
    Joints const a{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const b{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const b_velocity{0.4, 0.0, 0.0, 0.0, 0.0, 0.0};
    Joints const c{0.2, -1.5, 1.7, -1.8, -1.57, 0.4};
    Joints const abb_a{0.3, 0.2, 0.1, 0.2, 0.6, 0.1};
    Joints const abb_b{-0.5, 0.4, -0.2, -0.3, 0.8, -0.4};
    Joints const yumi_a{0.8, 0, 0, 0, 0, 0, 0, -0.8, 0, 0, 0, 0, 0, 0};
    Joints const yumi_b{1.0, -0.8, 0, 0.4, 0, 0.6, 0, -1.0, -0.8, 0, 0.4, 0, 0.6, 0};
    auto const sections = [](Motion motion, bool smooth, LinearSection::Approximation approximation) {
        motion.linear_retraction = section_of(Frame::z(-0.1), smooth, approximation);
        motion.linear_approach = section_of(Frame::z(-0.1), smooth, approximation);
        return motion;
    };
    auto const with_cutoff = [](Motion motion, double cutoff) {
        motion.cartesian_tcp_speed_cutoff = cutoff;
        return motion;
    };
    auto const low_level = [](std::shared_ptr<Robot> const& robot, Waypoint const& start, Waypoint const& goal) {
        LowLevelMotion motion("low", robot);
        motion.start = start;
        motion.goal = goal;
        return motion;
    };
    auto const rest = [](Joints const& q) {
        Waypoint w(q, Joints(q.size(), 0.0));
        w.acceleration.assign(q.size(), 0.0);
        return w;
    };
    Waypoint moving_b(b, b_velocity);
    moving_b.acceleration.assign(6, 0.0);

    struct Case {
        std::string name;
        Scene scene;
        double delta_time;
        std::vector<AnyMotion> motions;  // one motion, or a sequence
        bool collisions = true;
        bool rest_at_end = true;
    };
    auto const ur5e_robot = std::static_pointer_cast<RobotArm>(ur5e.robot);
    Frame const line_start = ur5e_robot->calculate_tcp(c);
    std::vector<Case> const cases{
        {"the README's example: retraction and approach",
         ur5e,
         0.002,
         {sections(Motion("ra", ur5e_robot, a, b), false, LinearSection::Never)}},
        {"smooth retraction and approach",
         ur5e,
         0.002,
         {sections(Motion("ra", ur5e_robot, a, b), true, LinearSection::Never)}},
        {"joint-space retraction and approach",
         ur5e,
         0.002,
         {sections(Motion("ra", ur5e_robot, a, b), true, LinearSection::Always)}},
        {"point to point", ur5e, 0.002, {Motion("p", ur5e_robot, a, b)}},
        {"point to point into a moving goal", ur5e, 0.002, {Motion("p", ur5e_robot, a, moving_b)}, true, false},
        {"tool speed cut-off", ur5e, 0.002, {with_cutoff(Motion("slow", ur5e_robot, a, b), 0.3)}},
        {"tool speed cut-off with smooth sections",
         ur5e,
         0.002,
         {with_cutoff(sections(Motion("slow", ur5e_robot, a, b), true, LinearSection::Never), 0.3)}},
        {"linear motion", ur5e, 0.002, {LinearMotion("line", ur5e_robot, a, c)}, false},
        {"path following",
         ur5e,
         0.002,
         {PathFollowingMotion("path", ur5e_robot,
                              std::make_shared<LinearPath>(line_start, Frame(line_start * Frame::x(0.2))), 0.2)},
         false},
        {"low-level motion", ur5e, 0.002, {low_level(ur5e_robot, rest(a), rest(b))}, false},
        {"low-level motion into a moving goal", ur5e, 0.002, {low_level(ur5e_robot, rest(a), moving_b)}, false, false},
        {"sequence with stopping seams",
         ur5e,
         0.002,
         {sections(Motion("first", ur5e_robot, a, b), false, LinearSection::Never),
          LinearMotion("line", ur5e_robot, b, c), Motion("back", ur5e_robot, c, a)}},
        {"sequence with a smooth seam",
         ur5e,
         0.002,
         {Motion("first", ur5e_robot, a, moving_b), Motion("on", ur5e_robot, moving_b, c)}},
        {"sequence with a smooth seam and the cut-off",
         ur5e,
         0.002,
         {with_cutoff(Motion("first", ur5e_robot, a, moving_b), 0.3),
          with_cutoff(Motion("on", ur5e_robot, moving_b, c), 0.3)}},
        {"ABB IRB 1600, smooth sections",
         irb1600,
         0.004,
         {sections(Motion("ra", irb1600.robot, abb_a, abb_b), true, LinearSection::Never)}},
        {"ABB IRB 1600, sequence",
         irb1600,
         0.004,
         {sections(Motion("first", irb1600.robot, abb_a, abb_b), false, LinearSection::Never),
          Motion("back", irb1600.robot, abb_b, abb_a)}},
        {"Panda, retraction and approach",
         panda,
         0.001,
         {sections(Motion("ra", panda.robot, panda_start, panda_goal), false, LinearSection::Never)}},
        {"Panda, smooth retraction and approach",
         panda,
         0.001,
         {sections(Motion("ra", panda.robot, panda_start, panda_goal), true, LinearSection::Never)}},
        {"YuMi, both arms", yumi, 0.004, {Motion("both", yumi.robot, yumi_a, yumi_b)}},
        {"YuMi, low-level motion", yumi, 0.004, {low_level(yumi.robot, rest(yumi_a), rest(yumi_b))}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Planner planner(c.scene.environment);
        ASSERT_DOUBLE_EQ(planner.delta_time, c.delta_time);
        planner.set_seed(1);
        std::vector<Trajectory> trajectories;
        if (c.motions.size() == 1) {
            std::optional<Trajectory> one = std::visit(
                [&](auto const& m) -> std::optional<Trajectory> {
                    if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Motion>) {
                        return planner.plan(m);
                    } else {
                        return planner.plan(m);
                    }
                },
                c.motions.front());
            ASSERT_TRUE(one);
            trajectories.push_back(std::move(*one));
        } else {
            auto sequence = planner.plan(c.motions);
            ASSERT_TRUE(sequence);
            trajectories = std::move(*sequence);
        }
        ASSERT_EQ(trajectories.size(), c.motions.size());

        ValidityTolerances options;
        options.collisions = c.collisions;
        auto const at_rest = [](Joints const& velocity) {
            return std::all_of(velocity.begin(), velocity.end(), [](double v) { return std::abs(v) <= 1e-9; });
        };
        Trajectory stream = trajectories.front();
        for (std::size_t i = 0; i < trajectories.size(); ++i) {
            // The first motion starts and the last one ends as the case says;
            // a seam between two rests or moves as the motions meet there.
            ValidityTolerances piece = options;
            piece.rest_at_start = i == 0 || at_rest(trajectories[i].velocities.front());
            piece.rest_at_end =
                i + 1 == trajectories.size() ? c.rest_at_end : at_rest(trajectories[i].velocities.back());
            piece.collisions = options.collisions && std::holds_alternative<Motion>(c.motions[i]);
            expect_valid(trajectories[i], *c.scene.environment, c.scene.robot, trajectories[i].positions.front(),
                         planner.delta_time, piece);
            if (i == 0) continue;
            // The next trajectory starts where this one ended: its first sample is the seam, sent once.
            Trajectory next = trajectories[i];
            for (std::size_t j = 0; j < next.degrees_of_freedom; ++j) {
                EXPECT_NEAR(next.positions.front()[j], stream.positions.back()[j], 1e-9);
            }
            next.times.erase(next.times.begin());
            next.positions.erase(next.positions.begin());
            next.velocities.erase(next.velocities.begin());
            next.accelerations.erase(next.accelerations.begin());
            // A trajectory that comes to rest within its last period rests
            // there until the period ends.
            std::size_t const n = stream.times.size();
            if (n >= 2 && at_rest(stream.velocities.back())) {
                stream.times.back() = stream.duration = stream.times[n - 2] + planner.delta_time;
            }
            stream.append(next);
        }
        if (trajectories.size() > 1) {
            ValidityTolerances whole = options;
            whole.collisions = false;  // each motion's own check above
            whole.rest_at_end = c.rest_at_end;
            expect_valid(stream, *c.scene.environment, c.scene.robot, stream.positions.front(), planner.delta_time,
                         whole);
        }
    }
}

}  // namespace
}  // namespace velkor
