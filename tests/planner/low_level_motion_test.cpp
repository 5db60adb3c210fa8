#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/abb_irb4600_60_205.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/thin_intermediate_positions.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::check_trajectory_validity;
using testing::ur5e_above_table;

Joints const ur5e_right{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};

Joints along(Joints const& a, Joints const& b, double s) {
    Joints q(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) q[j] = a[j] + s * (b[j] - a[j]);
    return q;
}

// The closest any sample comes to q (largest joint difference).
double closest_approach(Trajectory const& t, Joints const& q) {
    double closest = INFINITY;
    for (auto const& p : t.positions) {
        double d = 0;
        for (std::size_t j = 0; j < q.size(); ++j) d = std::max(d, std::abs(p[j] - q[j]));
        closest = std::min(closest, d);
    }
    return closest;
}

class LowLevel : public ::testing::Test {
protected:
    LowLevelMotion motion(Joints const& start, Joints const& goal) const {
        LowLevelMotion m("sweep", scene.arm);
        m.start.position = start;
        m.goal.position = goal;
        return m;
    }

    testing::Ur5eScene scene;
    Planner planner{scene.environment};
};

// Trajectories of several kinds of request keep every limit, start and end
// at rest where asked, and pass the positions they were given.
TEST_F(LowLevel, PlansWithinTheLimitsThroughTheGivenPositions) {
    struct Case {
        char const* name;
        std::function<void(LowLevelMotion&)> change;
        std::vector<Joints> passed;  // positions the trajectory must come close to
    };
    // A detour off the straight line, then many positions on a bent line.
    Joints const detour{0.0, -1.5, 1.6, -1.67, -1.2, 0.0};
    std::vector<Joints> bent;
    for (int k = 1; k <= 30; ++k) {
        double const s = k / 31.0;
        Joints q = along(ur5e_above_table, ur5e_right, s);
        q[4] += 0.4 * std::sin(M_PI * s);
        bent.push_back(q);
    }
    std::vector<Case> const cases = {
        {"direct", [](LowLevelMotion&) {}, {}},
        {"one detour", [&](LowLevelMotion& m) { m.intermediate_positions = {detour}; }, {detour}},
        {"thirty positions, thinned out", [&](LowLevelMotion& m) { m.intermediate_positions = bent; },
         {bent[14]}},
        {"minimum duration", [](LowLevelMotion& m) { m.minimum_duration = 4.0; }, {}},
        {"time synchronisation", [](LowLevelMotion& m) { m.synchronization = LowLevelMotion::Time; }, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        c.change(m);
        planner.last_calculation_result = -1;
        auto const t = planner.plan(m);
        ASSERT_TRUE(t);
        EXPECT_EQ(planner.last_calculation_result, 0);
        EXPECT_EQ(t->motion, "sweep");
        auto const faults = check_trajectory_validity(*t, *scene.environment, scene.arm, ur5e_above_table, ur5e_right,
                                                      planner.delta_time);
        // A low-level motion is not checked for collisions; these pass above the table.
        EXPECT_TRUE(faults.empty()) << faults.front();
        for (auto const& q : c.passed) EXPECT_LT(closest_approach(*t, q), 0.02);
        if (m.minimum_duration) EXPECT_GE(t->duration, *m.minimum_duration - 1e-9);
        // The robot the motion was built with now stands where the trajectory ends, at the goal.
        EXPECT_EQ(scene.arm->joint_position, t->positions.back());
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(scene.arm->joint_position[j], ur5e_right[j], 1e-8);
    }
}

// A start and goal in motion are kept, within the limits.
TEST_F(LowLevel, StartsAndEndsInTheGivenStates) {
    LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
    m.start.velocity = {0.3, 0, 0, 0, 0, 0};
    m.goal.velocity = {0, 0.2, 0, 0, 0, 0};
    m.goal.acceleration = {0, 0, 0, 0, 0, 0};  // set; the start's acceleration is left empty: at rest
    auto const t = planner.plan(m);
    ASSERT_TRUE(t);
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_NEAR(t->positions.front()[j], ur5e_above_table[j], 1e-9);
        EXPECT_NEAR(t->velocities.front()[j], m.start.velocity[j], 1e-9);
        EXPECT_NEAR(t->positions.back()[j], ur5e_right[j], 1e-8);
        EXPECT_NEAR(t->velocities.back()[j], m.goal.velocity[j], 1e-8);
        EXPECT_NEAR(t->accelerations.front()[j], 0.0, 1e-9);
    }
    testing::ValidityTolerances moving;
    moving.rest_at_start = false;
    moving.rest_at_end = false;
    auto const faults = check_trajectory_validity(*t, *scene.environment, scene.arm, ur5e_above_table, ur5e_right,
                                                  planner.delta_time, moving);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

// A start a little beyond a velocity limit (a measured state, or one left by
// a lower speed override) is braked back within it, as a start beyond a
// position limit is; the low-level motion refused it as a trajectory that
// would exceed the limit, for the samples of its own start.
TEST_F(LowLevel, AStartBeyondTheVelocityLimitIsBroughtBack) {
    double const limit = scene.arm->get_max_velocity()[0];
    double const jerk = scene.arm->get_max_jerk()[0];
    for (double const over : {1.001, 1.2}) {
        for (double const acceleration : {0.0, 2.0, -2.0}) {
            SCOPED_TRACE(::testing::Message() << over << " times the limit, accelerating at " << acceleration);
            LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
            m.start.velocity = {over * limit, 0, 0, 0, 0, 0};
            m.start.acceleration = {acceleration, 0, 0, 0, 0, 0};
            auto const t = planner.plan(m);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->velocities.front()[0], m.start.velocity[0]);
            for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t->positions.back()[j], ur5e_right[j], 1e-8);
            // Never faster than the start forces, and within the limit once back.
            double const reach =
                std::max(over * limit, over * limit + acceleration * std::abs(acceleration) / (2 * jerk));
            bool back = false;
            for (std::size_t k = 0; k < t->velocities.size(); ++k) {
                double const v = std::abs(t->velocities[k][0]);
                EXPECT_LE(v, reach * (1 + 1e-9)) << "sample " << k;
                back = back || v <= limit;
                if (back) EXPECT_LE(v, limit * (1 + 1e-9)) << "sample " << k;
            }
            EXPECT_TRUE(back);
        }
    }
}

// Without synchronisation a joint that reaches its goal first carries on at
// its goal velocity until the others arrive: the robot is left where the
// trajectory ends, past that joint's goal (it was posed at the goal, so the
// collision world no longer showed where the robot is).
TEST_F(LowLevel, TheRobotIsLeftWhereTheTrajectoryEnds) {
    LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
    m.synchronization = LowLevelMotion::None;
    m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
    m.minimum_duration = 2.0;
    auto const t = planner.plan(m);
    ASSERT_TRUE(t);
    EXPECT_GT(std::abs(t->positions.back()[5] - ur5e_right[5]), 0.1);
    EXPECT_EQ(scene.arm->joint_position, t->positions.back());
}

// Every kind of unusable request is a VelkorError with its message, never a
// trajectory; the planner does not report success for it.
TEST_F(LowLevel, UnusableRequestsAreErrors) {
    auto const& limits = scene.arm->max_position;
    Joints beyond = ur5e_right;
    beyond[1] = limits[1] + 0.1;
    Joints near_limit = ur5e_above_table;
    near_limit[0] = limits[0] - 0.01;
    struct Case {
        char const* name;
        std::function<void(LowLevelMotion&)> change;
        std::string message;
        bool calculated;  // the generator ran (and failed)
    };
    std::vector<Case> const cases = {
        {"start size",
         [](LowLevelMotion& m) {
             m.start.position = {0, 0, 0};
         },
         "Start waypoint has different degrees of freedom (3) than the robot (6).", false},
        {"goal size", [](LowLevelMotion& m) { m.goal.position.push_back(0.0); },
         "Goal waypoint has different degrees of freedom (7) than the robot (6).", false},
        {"start velocity size", [](LowLevelMotion& m) { m.start.velocity = {0.1}; },
         "Start velocity has different degrees of freedom (1) than the robot (6).", false},
        {"goal acceleration size", [](LowLevelMotion& m) { m.goal.acceleration = {0, 0, 0, 0, 0, 0, 0, 0}; },
         "Goal acceleration has different degrees of freedom (8) than the robot (6).", false},
        {"intermediate size",
         [](LowLevelMotion& m) {
             m.intermediate_positions = {{0.1, 0.2}};
         },
         "Intermediate waypoint has different degrees of freedom (2) than the robot (6).", false},
        {"not finite", [](LowLevelMotion& m) { m.goal.position[2] = NAN; },
         "Goal waypoint [-0.4, -1.8, nan, -1.67, -1.57, -0.3] is not finite.", false},
        {"goal beyond a limit", [&](LowLevelMotion& m) { m.goal.position = beyond; },
         "Goal position [-0.4, 6.383, 1.9, -1.67, -1.57, -0.3] is outside of the robot's limits of "
         "[-6.283, -6.283, -3.142, -6.283, -6.283, -6.283] and [6.283, 6.283, 3.142, 6.283, 6.283, 6.283].",
         false},
        {"goal velocity above the limit", [](LowLevelMotion& m) { m.goal.velocity = {10, 0, 0, 0, 0, 0}; },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal velocity is "
         "beyond the joint velocity limits.",
         true},
        {"goal acceleration above the limit", [](LowLevelMotion& m) { m.goal.acceleration = {0, 0, 0, 0, -90, 0}; },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal acceleration is "
         "beyond the joint acceleration limits.",
         true},
        // Braking at full jerk into this acceleration, the joint was faster than its limit just before.
        {"goal acceleration after a velocity limit",
         [](LowLevelMotion& m) {
             m.goal.velocity = {0, 0, 0, 3.0, 0, 0};
             m.goal.acceleration = {0, 0, 0, -10.0, 0, 0};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal acceleration "
         "cannot be reached without passing a joint velocity limit.",
         true},
        {"minimum duration with intermediate positions",
         [](LowLevelMotion& m) {
             m.minimum_duration = 3.0;
             m.intermediate_positions = {{0.0, -1.5, 1.6, -1.67, -1.2, 0.0}};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: intermediate positions "
         "cannot be combined with a minimum duration.",
         true},
        {"discrete durations with intermediate positions",
         [](LowLevelMotion& m) {
             m.duration_discretization = LowLevelMotion::Discrete;
             m.intermediate_positions = {{0.0, -1.5, 1.6, -1.67, -1.2, 0.0}};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: intermediate positions "
         "cannot be combined with discrete durations.",
         true},
        {"overshooting a limit",
         [&](LowLevelMotion& m) {
             m.start.position = near_limit;
             m.start.velocity = {3.0, 0, 0, 0, 0, 0};
         },
         "The low-level motion 'sweep' would leave the joint position limits.", true},
        // Without synchronisation a joint that arrives early carries on at
        // its goal velocity and acceleration until the slowest one arrives.
        {"carrying on past a position limit",
         [](LowLevelMotion& m) {
             m.synchronization = LowLevelMotion::None;
             m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
             m.minimum_duration = 30.0;
         },
         "The low-level motion 'sweep' would leave the joint position limits.", true},
        {"carrying on past a velocity limit",
         [](LowLevelMotion& m) {
             m.synchronization = LowLevelMotion::None;
             m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
             m.goal.acceleration = {0, 0, 0, 0, 0, 2.0};
             m.minimum_duration = 2.0;
         },
         "The low-level motion 'sweep' would exceed the joint velocity limits.", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        c.change(m);
        planner.last_calculation_result = 0;
        try {
            planner.plan(m);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "planner");
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(planner.last_calculation_result, c.calculated ? -1 : 0);
    }
}

// Positions on the straight joint-space line are dropped; 24 positions reach
// the generator as they are, 25 are thinned.
TEST(LowLevelThinning, DropsPositionsOnTheLineBetweenKeptOnes) {
    tervak::Tervak const generator{tervak::Calculator(2), 0, 2, 0.01};
    tervak::InputParameter input(2);
    input.current_position = {0.0, 0.0};
    input.target_position = {1.0, 2.0};
    // Two positions on the line from the start towards the goal, a corner,
    // and two on the line from the corner to the goal: the last position
    // before the corner and the corner are kept.
    input.intermediate_positions = {{0.25, 0.5}, {0.5, 1.0}, {0.6, 0.2}, {0.7, 0.65}, {0.8, 1.1}};
    auto const kept = motion::thin_intermediate_positions(generator, input, {1e-9, 1e-9});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], (Joints{0.5, 1.0}));
    EXPECT_EQ(kept[1], (Joints{0.6, 0.2}));

    // A joint that does not move between the ends never rejects a point.
    input.target_position = {1.0, 0.0};
    input.intermediate_positions = {{0.5, 0.0}};
    EXPECT_TRUE(motion::thin_intermediate_positions(generator, input, {1e-9, 1e-9}).empty());
}

TEST_F(LowLevel, LongListsAreThinnedBeforeTheGenerator) {
    for (int count : {24, 25, 60}) {
        SCOPED_TRACE(count);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        // Every position on the straight line: thinned lists leave none, so
        // the result is the direct trajectory.
        for (int k = 1; k <= count; ++k) m.intermediate_positions.push_back(along(ur5e_above_table, ur5e_right, k / (count + 1.0)));
        auto const t = planner.plan(m);
        ASSERT_TRUE(t);
        auto const direct = planner.plan(motion(ur5e_above_table, ur5e_right));
        if (count == 24) {
            EXPECT_GT(t->duration, direct->duration);  // stops (nearly) at each of the 24
        } else {
            EXPECT_NEAR(t->duration, direct->duration, 1e-12);
        }
    }
}

// Low-level motions through many positions at a control period of 1 ms,
// streamed within the limits. The generator's sections meet within its
// precision; the sampler runs each section on from where the one before it
// ends and takes up its velocity step, and takes the rest back over the
// motion: no step is streamed (at the seams of the second, velocities differ
// by a few nanoradians per second, which streamed at 1 kHz broke the jerk
// limit of a joint at it), and the velocity this adds to a joint that
// cruises at its limit (the last joint of the first) is no reason to refuse
// the motion.
TEST(LowLevelThroughManyPositions, IsStreamedWithinTheLimitsAtAFinePeriod) {
    struct Case {
        char const* name;
        std::shared_ptr<Robot> arm;
        Joints start, goal;
        std::vector<Joints> positions;
    };
    std::vector<Case> const cases = {
        {"a cruise at the velocity limit",
         std::make_shared<robots::UniversalUR5e>(),
         {-3.9100451855826321, -1.9452836404091967, 2.4372295182519945, -2.2600727746056322, -4.810635244140042,
          1.6939682938710803},
         {-4.9316734574971841, 0.50352101195321353, 2.4159495326721241, -0.19256185489429328, -5.0810985304658303,
          0.76857758897030215},
         {
             {-4.0589780928947974, -2.0208950680530426, 2.8111349481412553, -2.0505824805134538, -4.8297026159917502,
              1.4142696821928238},
             {-4.0285307823216732, -1.8864376969692382, 2.4216912396003849, -2.0071997178811607, -4.9548572411408305,
              1.5884542823178567},
             {-4.1611435168872255, -2.0909219015771048, 2.7854899371237805, -1.6325647525573039, -4.5907799877262274,
              1.9421446386585903},
             {-4.5533492733236516, -1.8867118758656884, 2.6793198764875563, -1.3961728472178931, -4.6237455508016199,
              1.7551896439889387},
             {-4.6891373792173656, -2.0330174098390468, 2.7437858104851842, -1.2517389227588418, -4.6163804227190424,
              1.4198875018377131},
             {-4.3989456165383682, -1.7111446767297391, 2.7956923016716457, -0.87387625559810844, -4.9991212578150463,
              1.3434814735885516},
             {-4.3807115155171958, -1.7495715142110093, 2.7078358959646454, -1.0771937344297644, -5.0624892894451543,
              1.4217699147832972},
             {-4.4029917610296012, -1.6288920210164761, 2.3921062355580127, -0.86262389079666157, -5.3167376234063335,
              1.7605644284579087},
             {-4.3731884042772391, -1.3148834992024936, 2.1171040716836931, -0.46938926942111636, -5.3518731108666246,
              1.4068003042415396},
             {-4.0108587529897148, -1.2736599023938204, 1.8924677951298527, -0.30355247709879685, -5.6398766462909684,
              1.7175156723419547},
             {-4.0417770269032349, -1.2450956129247917, 1.8718776450808976, -0.34617474424417261, -5.6058169478575248,
              1.6583859610284069},
             {-4.1889554208656907, -1.4785800287560729, 2.0198150454755877, -0.74017369615146322, -5.5446889325336493,
              1.6577412456508702},
             {-4.1442584907157878, -1.1017682224600711, 1.669768372581788, -0.67772287300171241, -5.5136132381939014,
              1.8082221666281773},
             {-3.9566941130192439, -0.89319215924454975, 1.3694900960522074, -0.59982854711395694, -5.4870318717780595,
              1.5601260480289987},
             {-4.0450888336478519, -0.6486058886617353, 1.764390171914471, -0.2666337359799269, -5.1470276704267377,
              1.2254544228854973},
             {-4.3001129237919073, -0.35903953128480182, 2.0107678835649931, -0.22254580791822393, -5.1129354345154763,
              1.0163230084440251},
             {-4.1170128460262339, -0.36816905737858741, 1.8423716342532861, -0.14109731124978769, -5.2111450514280984,
              0.74674391446413013},
             {-4.1689395282988251, -0.46047565145550656, 1.946272115799395, 0.083165242445231324, -5.4177044900728024,
              0.85784337610097539},
             {-4.488436898004279, -0.060710524935139565, 2.0837797883000659, 0.25387026559576714, -5.1501789028882641,
              0.46186198352081465},
             {-4.3392017446114259, 0.1544741460297106, 1.7916722297329541, -0.1191181584353444, -4.896369470686297,
              0.22257077938590339},
             {-4.6856244428733529, 0.23405084502317491, 1.4575476405243866, 0.0048786977298803103, -4.7493041587244864,
              0.2593070119124542},
             {-4.6736348947803954, 0.1501826302706849, 1.7969513260210868, 0.064154163664789488, -4.8981626367936446,
              0.041215211994718143},
             {-5.0681757824070424, 0.34195572849324185, 1.912002252498306, 0.45836857542494941, -5.2607957007752448,
              -0.24582717715634214},
             {-5.0705055068609921, 0.13348890697162041, 1.9911036583974031, 0.1714816036766259, -5.0886170076704644,
              0.08952619550364041},
             {-5.2511189796769804, -0.1315116061345446, 1.9734007612241944, 0.032456650527351583, -5.4701487440103147,
              0.41277691083141721},
             {-5.6364414773595684, -0.11927925657982386, 2.0664043179385425, -0.19195371630693187, -5.4759028215102044,
              0.32989673376045625},
             {-5.3206775164366729, 0.26254719897212098, 1.8683450288577814, -0.26111820740999264, -5.4382932825209256,
              0.72256471382520226},
             {-5.0450171318874855, 0.37954440687553803, 2.1662670883399482, -0.33193530420777273, -5.1930074210845829,
              0.64169322939678297},
             {-4.9462181617204042, 0.63888595564872119, 2.1390408721407677, -0.40163957841589687, -4.9746991903864526,
              0.55433721999204533},
             {-5.2356919082892333, 0.39834391889278747, 2.0012419308296971, -0.065911334421979106, -5.1591438445681872,
              0.5180040457736067},
             {-4.877867632238261, 0.69217813534722494, 2.0162344333070337, -0.41025883573017047, -4.9685980958769074,
              0.45587216417775533},
         }},
        {"seams where velocities step",
         std::make_shared<robots::ABBIRB460060205>(),
         {-2.6298257091843058, 1.1135127352736895, 0.34178153246770115, 3.8697849790262495, -1.6192825776026423,
          5.4214665465630461},
         {-2.3390621605574191, 1.6366117304371823, 0.63191932060388434, 4.8381184062582943, -0.81926625225581329,
          5.3697596087878354},
         {
             {-2.772846421846213, 1.0176223864442666, 0.50308927014568516, 3.8535345927979869, -1.4919794326842784,
              5.1174923539078829},
             {-2.4989847664253744, 1.1024717921214842, 0.14807573374692778, 3.9318819901905022, -1.8729086554968795,
              5.1587562994279272},
             {-2.2482939866442582, 0.91845003833053163, -0.21067237435405323, 3.5858103769610867, -1.7076950735164411,
              5.3080383317642408},
             {-2.311700851684575, 0.75350944519526819, -0.24640200736178836, 3.5869277243707955, -1.3460380793451936,
              5.4680682796673343},
             {-2.2790331452397159, 1.0519930875606884, -0.62165325838316732, 3.5301734196330727, -1.0886028245115904,
              5.127007949401543},
             {-2.1380252357400273, 1.003946369289701, -0.87264716933757402, 3.8801616321237939, -1.1846776915016375,
              5.0336644560555523},
             {-2.5316084854911263, 1.189884972770705, -0.54341554461634134, 3.988560570017246, -0.99042622084468079,
              5.1452659704520913},
             {-2.6936600383758162, 1.4691310858240734, -0.2144571139012369, 3.6450558804302728, -1.3868593231505335,
              4.9988085341172281},
             {-2.6534391051964872, 1.2480218105391516, -0.19060597561953596, 4.0294696916309505, -1.7140678923443815,
              4.9673613856096468},
             {-2.3280419047748988, 1.3723892464713243, 0.19895898189102112, 4.2450106847025433, -1.4564409984523201,
              5.1095291964574221},
             {-2.1092713526602318, 1.4174528924505356, 0.27791977260236, 4.544419800027776, -1.0770070348492045,
              5.3350137442749395},
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Planner planner(c.arm, 0.001);
        LowLevelMotion m("many", c.arm);
        m.start.position = c.start;
        m.goal.position = c.goal;
        m.intermediate_positions = c.positions;
        auto const t = planner.plan(m);
        ASSERT_TRUE(t);
        testing::ValidityTolerances tolerances;
        tolerances.collisions = false;
        auto const faults =
            check_trajectory_validity(*t, *planner.environment, c.arm, c.start, c.goal, planner.delta_time, tolerances);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

}  // namespace
}  // namespace velkor
