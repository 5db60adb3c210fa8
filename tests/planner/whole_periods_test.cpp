// A motion that ends in motion hands over to the next one, so it must last
// whole control periods: its limits are scaled down until it does. Through
// intermediate positions the optimised states there are held (scaled alike),
// so the sections between them keep their path; re-optimised for each scale,
// they jumped between optima and the search for the scale could end off the
// grid. Where the duration itself jumps over the grid, the end moves to the
// first period after the jump.
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/generator_call.hpp>
#include <velkor/tervak/trajectory.hpp>
#include <velkor/whole_periods.hpp>

namespace velkor {
namespace {

constexpr double delta_time = 0.01;

using Joints = std::vector<double>;

// A motion of a six-joint arm (a catalogue arm's limits) through one
// position, at rest where a velocity is empty.
tervak::InputParameter six_joint_motion(Joints const& start, Joints const& start_velocity, Joints const& through,
                                        Joints const& goal, Joints const& goal_velocity) {
    tervak::InputParameter input(6, 1);
    input.synchronization = tervak::Synchronization::Phase;
    input.current_position = start;
    input.current_velocity = start_velocity.empty() ? Joints(6, 0.0) : start_velocity;
    input.current_acceleration.assign(6, 0.0);
    input.intermediate_positions = {through};
    input.target_position = goal;
    input.target_velocity = goal_velocity;
    input.target_acceleration.assign(6, 0.0);
    input.max_velocity = {5.236, 4.0143, 5.9341, 8.7266, 6.9813, 13.9626};
    input.max_acceleration = {20.9, 16.1, 23.7, 34.9, 27.9, 55.9};
    input.max_jerk = {104.7, 80.3, 118.7, 174.5, 139.6, 279.3};
    input.min_position = Joints{-3.2289, -1.7453, -2.6005, -3.3161, -2.1817, -6.2832};
    input.max_position = Joints{3.2289, 2.5307, 4.8869, 3.3161, 2.1817, 6.2832};
    return input;
}

// From rest through one position into a goal velocity, as a search ended
// it; with the optimiser's budget of 4 or 8 rounds, re-optimising found no
// scale that lands on the grid.
tervak::InputParameter through_one_position() {
    return six_joint_motion({-0.072238419981480728, -0.65040892747974532, 3.472183449237872, -2.7889249116738428,
                             1.575015498381934, -0.81357200097807869},
                            {},
                            {2.2327412077501458, 0.83224217723979932, 2.979399020676234, 0.71921587139392207,
                             -0.51788011028176029, -1.0113318698348936},
                            {2.669692673008432, 1.8189360920943995, 3.2743765611764584, 2.3412688567925373,
                             -0.97751202600768616, -0.56199529177395835},
                            {-1.3199418097850157, 0.8844769483518139, 1.3247586772009889, 2.53879131784239,
                             0.41816407055169164, -2.3032786781515839});
}

// From a start in motion through one position into a goal velocity, with
// the states at the position as a search optimised them. Slowed down, its
// duration jumps from about 1.224 s to 1.289 s: a joint's last section has
// no profile for the durations between.
struct HeldMotion {
    tervak::InputParameter input;
    std::vector<Joints> velocities;
    std::vector<Joints> accelerations;
};

HeldMotion over_a_jump() {
    return {
        six_joint_motion({-0.2355678429155148, 1.1755311705195193, -0.20088361246224995, 1.1857304766462247,
                          0.93761410474363194, -3.746299669253673},
                         {-0.34496546465004663, -0.073451446876187265, 0.76852515520963505, -0.60697815994411031,
                          0.5867118542961165, -3.075308534154054},
                         {0.24389216395611263, 1.4101409706799239, 0.56747071733166821, 1.3456857865690206,
                          0.77248210936356099, -3.3716329514450822},
                         {0.85900037150265085, 0.14670304055975869, 3.8464803902809468, 2.5644640470497024,
                          1.2195623756675116, 1.5936476524944752},
                         {0.04060899138976589, 0.7686929749517657, -1.1010893780207696, 1.8662671153490453,
                          0.15512561712438896, -1.2818865244529765}),
        {{2.652959874445866, 0.56877118166277063, 5.1048248903651805, 0, -0.36113712204757992, 3.8984359168348361}},
        {{-2.6561096510577014, -6.9746108010567411, 14.031033854542086, -2, 3.9523867387860436, -9.4965892388653987}}};
}

// Random motions of a seven-joint arm through one to three positions into a
// goal velocity of up to half the velocity limit.
std::vector<tervak::InputParameter> random_motions(std::size_t count) {
    std::mt19937 engine(11);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); };
    std::vector<tervak::InputParameter> motions;
    for (std::size_t m = 0; m < count; ++m) {
        std::size_t const n = 1 + m % 3;
        tervak::InputParameter input(7, n);
        input.synchronization = tervak::Synchronization::Phase;
        auto position = [&] {
            std::vector<double> q(7);
            for (double& x : q) x = uniform(-2.5, 2.5);
            return q;
        };
        input.current_position = position();
        for (std::size_t k = 0; k < n; ++k) input.intermediate_positions.push_back(position());
        input.target_position = position();
        input.max_velocity = {2.175, 2.175, 2.175, 2.175, 2.61, 2.61, 2.61};
        input.max_acceleration = {15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0};
        input.max_jerk = {7500.0, 3750.0, 5000.0, 6250.0, 7500.0, 10000.0, 10000.0};
        input.current_velocity.assign(7, 0.0);
        input.current_acceleration.assign(7, 0.0);
        input.target_velocity.resize(7);
        for (std::size_t j = 0; j < 7; ++j) input.target_velocity[j] = uniform(-0.5, 0.5) * input.max_velocity[j];
        input.target_acceleration.assign(7, 0.0);
        motions.push_back(input);
    }
    return motions;
}

struct State {
    double position;
    double velocity;
    double acceleration;
};

State start_of(tervak::Trajectory const& trajectory, std::size_t section, std::size_t joint) {
    tervak::Profile const& profile = trajectory.profiles[section][joint];
    return {profile.p[0], profile.v[0], profile.a[0]};
}

// The input's trajectory, off the grid as calculated (its duration then in
// `original`), stretched to whole periods.
tervak::Trajectory stretched_to_the_grid(tervak::InputParameter const& input, double& original) {
    auto generator = motion::make_generator(6, 0, delta_time);
    tervak::Trajectory trajectory(6, 0);
    EXPECT_GE(motion::generate(generator, input, trajectory, delta_time), 0);
    original = trajectory.duration;
    EXPECT_GT(std::abs(original / delta_time - std::round(original / delta_time)), 1e-3);
    EXPECT_TRUE(regenerate_in_whole_periods(generator, input, trajectory, delta_time));
    double const periods = trajectory.duration / delta_time;
    EXPECT_NEAR(periods, std::round(periods), 1e-7);
    return trajectory;
}

// Every limit of the input holds at every period of the trajectory.
void expect_within_limits_at_every_period(tervak::Trajectory const& trajectory, tervak::InputParameter const& input) {
    std::vector<double> p(6), v(6), a(6), jerk(6);
    std::size_t section = 0;
    for (long k = 0; k <= std::lround(trajectory.duration / delta_time); ++k) {
        trajectory.at_time(static_cast<double>(k) * delta_time, p, v, a, jerk, section);
        for (std::size_t j = 0; j < 6; ++j) {
            EXPECT_LE(std::abs(v[j]), input.max_velocity[j] * (1 + 1e-9)) << "joint " << j << " at period " << k;
            EXPECT_LE(std::abs(a[j]), input.max_acceleration[j] * (1 + 1e-9)) << "joint " << j << " at period " << k;
            EXPECT_LE(std::abs(jerk[j]), input.max_jerk[j] * (1 + 1e-9)) << "joint " << j << " at period " << k;
        }
    }
}

State end_of(tervak::Trajectory const& trajectory, std::size_t joint) {
    tervak::Profile const& profile = trajectory.profiles.back()[joint];
    return {profile.p[7], profile.v[7], profile.a[7]};
}

// Regenerates `original` (a trajectory of `input` made by `generator`) in
// whole periods and checks what the result must keep: the boundary states,
// the states at the intermediate positions scaled by one common r, and the
// limits at every control period. Returns the stretched duration.
double expect_on_the_grid(tervak::Tervak& generator, tervak::InputParameter const& input,
                          tervak::Trajectory const& original) {
    std::size_t const dof = input.degrees_of_freedom;
    std::size_t const n = input.intermediate_positions.size();
    tervak::Trajectory stretched = original;
    EXPECT_TRUE(regenerate_in_whole_periods(generator, input, stretched, delta_time));

    double const periods = stretched.duration / delta_time;
    EXPECT_NEAR(periods, std::round(periods), 1e-7);

    // The scale from the largest velocity at an intermediate position, or
    // from the largest acceleration where every joint turns there.
    double r = 1.0;
    double largest = 0.0;
    for (std::size_t k = 1; k <= n; ++k) {
        for (std::size_t j = 0; j < dof; ++j) {
            double const v = start_of(original, k, j).velocity;
            if (std::abs(v) > largest) {
                largest = std::abs(v);
                r = start_of(stretched, k, j).velocity / v;
            }
        }
    }
    for (std::size_t k = 1; k <= n && largest == 0.0; ++k) {
        for (std::size_t j = 0; j < dof; ++j) {
            double const a = start_of(original, k, j).acceleration;
            if (a != 0.0) r = std::sqrt(start_of(stretched, k, j).acceleration / a);
        }
    }
    EXPECT_LT(r, 1.0);
    for (std::size_t j = 0; j < dof; ++j) {
        EXPECT_EQ(start_of(stretched, 0, j).position, input.current_position[j]);
        EXPECT_EQ(start_of(stretched, 0, j).velocity, input.current_velocity[j]);
        EXPECT_NEAR(end_of(stretched, j).position, input.target_position[j], 1e-9);
        EXPECT_NEAR(end_of(stretched, j).velocity, input.target_velocity[j], 1e-9);
        for (std::size_t k = 1; k <= n; ++k) {
            State const before = start_of(original, k, j);
            State const after = start_of(stretched, k, j);
            EXPECT_EQ(after.position, before.position);
            EXPECT_NEAR(after.velocity, before.velocity * r, 1e-9);
            EXPECT_NEAR(after.acceleration, before.acceleration * r * r, 1e-9);
        }
    }
    std::vector<double> p(dof), v(dof), a(dof), jerk(dof);
    std::size_t section = 0;
    for (long i = 0; i <= std::lround(periods); ++i) {
        stretched.at_time(static_cast<double>(i) * delta_time, p, v, a, jerk, section);
        for (std::size_t j = 0; j < dof; ++j) {
            EXPECT_LE(std::abs(v[j]), input.max_velocity[j] * (1 + 1e-9)) << "joint " << j << " at period " << i;
            EXPECT_LE(std::abs(a[j]), input.max_acceleration[j] * (1 + 1e-9)) << "joint " << j << " at period " << i;
        }
    }
    return stretched.duration;
}

// The same for the trajectory that `generator` optimises with `budget`
// rounds: it ends in the first period after it.
void expect_on_the_grid(tervak::InputParameter const& input, std::size_t budget, std::string const& what) {
    SCOPED_TRACE(what + ", budget " + std::to_string(budget));
    std::size_t const n = input.intermediate_positions.size();
    auto generator = motion::make_generator(input.degrees_of_freedom, n, delta_time);
    motion::set_waypoint_budget(generator, budget);
    tervak::Trajectory original(input.degrees_of_freedom, n);
    ASSERT_GE(motion::generate(generator, input, original, delta_time), 0);
    double const stretched = expect_on_the_grid(generator, input, original);
    EXPECT_EQ(std::lround(stretched / delta_time), static_cast<long>(whole_periods(original.duration, delta_time)));
}

TEST(WholePeriods, AMotionThroughPositionsEndsOnTheGridWithItsStatesHeld) {
    for (std::size_t budget : {1, 4, 8, 256}) expect_on_the_grid(through_one_position(), budget, "six joints");
    auto const motions = random_motions(24);
    for (std::size_t m = 0; m < motions.size(); ++m) {
        expect_on_the_grid(motions[m], m % 2 ? 8 : 256, "random motion " + std::to_string(m));
    }
}

TEST(WholePeriods, ADurationThatJumpsOverTheGridEndsInTheFirstPeriodAfterTheJump) {
    HeldMotion const motion = over_a_jump();
    auto generator = motion::make_generator(6, 1, delta_time);
    tervak::Trajectory original(6, 1);
    ASSERT_GE(
        motion::generate_through_states(generator, motion.input, motion.velocities, motion.accelerations, original), 0);
    ASSERT_NEAR(original.duration, 1.2226, 1e-4);
    EXPECT_NEAR(expect_on_the_grid(generator, motion.input, original), 1.29, 1e-9);
}

TEST(WholePeriods, AMotionThatEndsAtRestOrOnTheGridStaysAsItIs) {
    tervak::InputParameter resting = through_one_position();
    resting.target_velocity.assign(6, 0.0);
    auto generator = motion::make_generator(6, 1, delta_time);
    motion::set_waypoint_budget(generator, 8);
    tervak::Trajectory trajectory(6, 1);
    ASSERT_GE(motion::generate(generator, resting, trajectory, delta_time), 0);
    double const duration = trajectory.duration;
    EXPECT_FALSE(regenerate_in_whole_periods(generator, resting, trajectory, delta_time));
    EXPECT_EQ(trajectory.duration, duration);

    // Once on the grid, a second stretch changes nothing.
    tervak::InputParameter const moving = through_one_position();
    ASSERT_GE(motion::generate(generator, moving, trajectory, delta_time), 0);
    ASSERT_TRUE(regenerate_in_whole_periods(generator, moving, trajectory, delta_time));
    double const stretched = trajectory.duration;
    EXPECT_TRUE(regenerate_in_whole_periods(generator, moving, trajectory, delta_time));
    EXPECT_EQ(trajectory.duration, stretched);
}

// A minimum duration that holds the motion back keeps its duration whatever
// the limits: it is rounded up to whole periods instead, for every kind of
// synchronisation. One that does not hold it back changes nothing.
TEST(WholePeriods, AMinimumDurationIsRoundedUpToWholePeriods) {
    struct Case {
        tervak::Synchronization synchronization;
        double minimum_duration;
        double expected;  // duration in whole periods
    };
    for (auto const& c :
         {Case{tervak::Synchronization::Phase, 4.85257, 4.86}, Case{tervak::Synchronization::Time, 4.85257, 4.86},
          Case{tervak::Synchronization::TimeIfNecessary, 2.96607, 2.97},
          Case{tervak::Synchronization::None, 1.52921, 1.53}, Case{tervak::Synchronization::Phase, 0.1, 0.0}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.synchronization)) + ", " + std::to_string(c.minimum_duration));
        tervak::InputParameter input = through_one_position();
        input.intermediate_positions.clear();
        input.synchronization = c.synchronization;
        input.minimum_duration = c.minimum_duration;
        auto generator = motion::make_generator(6, 0, delta_time);
        tervak::Trajectory trajectory(6, 0);
        ASSERT_GE(motion::generate(generator, input, trajectory, delta_time), 0);
        double const original = trajectory.duration;
        if (c.expected > 0.0) ASSERT_NEAR(original, c.minimum_duration, 1e-9);
        ASSERT_TRUE(regenerate_in_whole_periods(generator, input, trajectory, delta_time));
        double const periods = trajectory.duration / delta_time;
        EXPECT_NEAR(periods, std::round(periods), 1e-7);
        EXPECT_EQ(std::lround(periods), static_cast<long>(whole_periods(original, delta_time)));
        if (c.expected > 0.0) EXPECT_NEAR(trajectory.duration, c.expected, 1e-9);
        for (std::size_t j = 0; j < 6; ++j) {
            EXPECT_NEAR(end_of(trajectory, j).position, input.target_position[j], 1e-9);
            EXPECT_NEAR(end_of(trajectory, j).velocity, input.target_velocity[j], 1e-9);
        }
    }
}

// A target state that needs all of a limit (its acceleration on the limit,
// or the speed it came from while its acceleration built up on the velocity
// limit, as a linear approach slowed for a tool speed cut-off hands over)
// keeps what it needs of the limits when they are scaled down: before, no
// scaled input was valid and the motion kept its short last step. Where
// such a joint sets the duration itself no scale slows it (both at once:
// the speed it came from on the velocity limit while its acceleration is on
// its limit), and the generator is asked for the duration of whole periods
// instead: before, the motion kept its short last step.
TEST(WholePeriods, ATargetThatNeedsAllOfALimitStillEndsOnTheGrid) {
    struct Case {
        char const* name;
        std::size_t joint;
        double velocity;      // of the target, at that joint
        double acceleration;  // of the target, at that joint
        bool on_velocity_limit;
        bool sets_duration;
        tervak::Synchronization synchronization;
    };
    using Sync = tervak::Synchronization;
    // Joint 1's limits: velocity 4.0143, acceleration 16.1, jerk 80.3.
    double const from_the_limit = 4.0143 - 16.1 * 16.1 / (2.0 * 80.3);
    for (auto const& c :
         {Case{"speed it came from on the velocity limit", 0, 0.7, -2.5, true, false, Sync::Phase},
          Case{"acceleration on its limit", 1, 0.1, -16.1, false, false, Sync::Phase},
          Case{"both, setting the duration (time)", 1, -from_the_limit, 16.1, false, true, Sync::Time},
          Case{"both, setting the duration (phase)", 1, -from_the_limit, 16.1, false, true, Sync::Phase},
          Case{"both, setting the duration (time if necessary)", 1, -from_the_limit, 16.1, false, true,
               Sync::TimeIfNecessary}}) {
        SCOPED_TRACE(c.name);
        tervak::InputParameter input = through_one_position();
        input.intermediate_positions.clear();
        input.synchronization = c.synchronization;
        input.target_velocity.assign(6, 0.0);
        input.target_acceleration.assign(6, 0.0);
        // A short way for that joint: another one sets the duration, and is
        // slowed; or the others move a little and this joint sets it.
        input.target_position[c.joint] = input.current_position[c.joint] + 0.3;
        if (c.sets_duration) {
            for (std::size_t j = 0; j < 6; ++j) input.target_position[j] = input.current_position[j] + 0.01;
        }
        input.target_velocity[c.joint] = c.velocity;
        input.target_acceleration[c.joint] = c.acceleration;
        double const reach = c.velocity + c.acceleration * c.acceleration / (2.0 * input.max_jerk[c.joint]);
        if (c.on_velocity_limit) input.max_velocity[c.joint] = reach;
        ASSERT_LE(reach, input.max_velocity[c.joint]);
        double original = 0.0;
        tervak::Trajectory const trajectory = stretched_to_the_grid(input, original);
        EXPECT_EQ(std::lround(trajectory.duration / delta_time),
                  static_cast<long>(whole_periods(original, delta_time)));
        expect_within_limits_at_every_period(trajectory, input);
        EXPECT_NEAR(end_of(trajectory, c.joint).velocity, c.velocity, 1e-9);
        EXPECT_NEAR(end_of(trajectory, c.joint).acceleration, c.acceleration, 1e-9);
    }
}

// A start whose acceleration heads to a velocity limit reaches it exactly
// while the acceleration is brought to zero at the jerk limit. Scaled with
// the rest, the jerk limit no longer brought it to zero in time: the motion
// ended on the grid but passed the velocity limit (by 0.1 % on a catalogue
// arm's low-level motion).
TEST(WholePeriods, AStartHeadingToAVelocityLimitStaysWithinIt) {
    for (auto const synchronization : {tervak::Synchronization::Phase, tervak::Synchronization::Time}) {
        SCOPED_TRACE(static_cast<int>(synchronization));
        tervak::InputParameter input = through_one_position();
        input.intermediate_positions.clear();
        input.synchronization = synchronization;
        // Joint 1: velocity limit 4.0143, acceleration 16.1, jerk 80.3.
        input.current_acceleration[1] = 16.1;
        input.current_velocity[1] = 4.0143 - 16.1 * 16.1 / (2.0 * 80.3);
        double original = 0.0;
        expect_within_limits_at_every_period(stretched_to_the_grid(input, original), input);
    }
}

}  // namespace
}  // namespace velkor
