// Inputs found by the stress program: a long brake (acceleration far beyond
// its limit at a low jerk limit) makes the common duration thousands of
// seconds, and every other DOF must then be stretched that long.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

// One input in table form, with one entry per DOF in each vector.
struct StressCase {
    char const* name;
    Synchronization synchronization;
    DurationDiscretization discretization;
    // The table fills these by position, and the minimum limits come last, after j_max. As all of
    // them have the same type, a swapped pair would compile and silently describe another motion.
    std::vector<double> p0, v0, a0, pf, vf, af, v_max, a_max, j_max, v_min, a_min;
    // A disabled DOF still needs its entry in every vector, because the sizes have to agree.
    std::vector<bool> enabled;
};

// GoogleTest finds this through the namespace of StressCase and prints the name instead of the raw
// bytes of the object.
void PrintTo(StressCase const& c, std::ostream* os) {
    *os << c.name;
}

// The number of DOFs is taken from p0 alone. Nothing here compares the other vectors with it; the
// validity check in the test does that before calculating.
InputParameter input_of(StressCase const& c) {
    InputParameter input(c.p0.size());
    input.synchronization = c.synchronization;
    input.duration_discretization = c.discretization;
    input.current_position = c.p0;
    input.current_velocity = c.v0;
    input.current_acceleration = c.a0;
    input.target_position = c.pf;
    input.target_velocity = c.vf;
    input.target_acceleration = c.af;
    input.max_velocity = c.v_max;
    input.max_acceleration = c.a_max;
    input.max_jerk = c.j_max;
    // The minimum limits are always given, so they need not mirror the maximum ones: DOF 5 of the
    // first case may move at up to 2.40 upwards but only 0.476 downwards.
    input.min_velocity = c.v_min;
    input.min_acceleration = c.a_min;
    input.enabled = c.enabled;
    return input;
}

// In the first case DOF 5 starts with acceleration 9.17 against a limit of 6.68, at a jerk limit
// of 0.598. Removing it takes 9.17 / 0.598 = 15.3 s and adds about 70 to the velocity, so the DOF
// runs far past its target and has to come back at 0.476 or slower, which takes thousands of
// seconds. In the second case DOF 4 does the same in the other direction, from -11.0 at a jerk
// limit of 0.556, and returns at 0.440 or slower.
const StressCase stress_cases[] = {
    // Common duration 4543 s; DOF 3 cruises near zero velocity between two
    // acceleration plateaus.
    {"SevenDofsStretchedOver4543s", Synchronization::Phase, DurationDiscretization::Continuous,
     {-1.0813294116573573, 0.51915901649626761, 2.0597704267215899, -3.2240122638509843, -3.4748891298161628,
      1.9742481436103221, -2.3355398300462253},
     {-0.89938070726559571, -1.1401712957318157, -2.674410740573153, 0.71631340061346682, -2.188772522078795,
      1.3104094882611081, -1.7376900940168492},
     {0.3375700627439171, 1.2411377578489005, 2.9344095433435067, -4.5940252914748516, -2.969376871613707,
      9.1744436440714239, -3.9996240532902334},
     {0.15313705988833082, 1.8253745374559207, 3.7500663325612829, -2.6644886806745043, -1.3834031180778492,
      -3.0221681631915818, -2.6951110763179531},
     {-0.72776894768953282, -0.44847036913456051, -2.705547911345243, 1.1523078438713776, 1.1514567255940489,
      1.4482732400561567, -0.4012227563401296},
     {0, 0, -2.3237427516763054, -4.6237927837512149, 4.6251802236616761, -1.0687008648450875, 0},
     {0.31600661282102371, 2.071541178286556, 0.90434416760484204, 1.5132480471254699, 2.6216693910094864,
      2.4032053227156918, 0.41834809808939188},
     {6.7336629223707511, 2.2464927638058967, 6.3925916733524399, 2.7512423829100818, 5.2296179328470798,
      6.6846022860866761, 6.5664922944109261},
     {58.801120706537688, 26.047632257791289, 7.6646584545461121, 54.424879536680827, 4.2474518437297011,
      0.5980119210885505, 14.59043773577479},
     {-2.0248439399129614, -1.3509482199102536, -3.2194169673697104, -0.51445759371196331, -3.2267123657865926,
      -0.47635666683880207, -2.2888424256732924},
     {-7.202422497584557, -1.2889376380474584, -5.4801792115937209, -6.3537118059023028, -3.7316477287689094,
      -2.0370781268466462, -6.4795788159416094},
     {true, true, true, true, true, true, true}},
    // Common duration 6760 s; DOF 0 cruises near zero velocity.
    {"FiveDofsStretchedOver6760s", Synchronization::Phase, DurationDiscretization::Continuous,
     {0.15968734637232984, 2.6899026320478496, -1.5454427866103857, 2.8374660080074383, 3.3248044627165623},
     {-2.252004995904465, 0.83393270924647256, -1.6561058992356585, -1.5066639869443001, 0.3294334616923883},
     {0.60446304170051812, 0.050644363595542252, 3.1477450081619787, -1.7357961874376251, -11.018999233051991},
     {2.3927032339266656, 2.6899026320478496, -1.2588775481001773, -0.29120942225228807, -2.7477766952999882},
     {-1.9836887068233335, -0.18923931582887143, -0.57023559909632482, -0.90165406262198666, 0.41503261654921164},
     {0, 0.65488489560326091, 3.3399483213107248, -2.2003177268010816, 0},
     {3.0843701592909434, 1.2898027339803546, 2.8770737055391984, 1.9266601473113181, 0.44036529610101083},
     {2.4266996066010833, 4.3371844763890604, 3.8229865696096641, 3.6054601086479781, 7.7266375839689765},
     {17.081917169507715, 20.393230757582334, 52.427140463596693, 28.191952072296726, 0.55549950923332769},
     {-3.0843701592909434, -1.2898027339803546, -2.8770737055391984, -1.9266601473113181, -0.44036529610101083},
     {-2.4266996066010833, -4.3371844763890604, -3.8229865696096641, -3.6054601086479781, -7.7266375839689765},
     {true, false, true, true, true}},
    // Discrete durations: DOF 3 limits with 132.439 s, rounded up to 132.44;
    // its target state and the end of its brake both touch its minimum
    // velocity, so every longer profile grazes that limit over a long plateau.
    {"DiscreteLimitingDofTouchesItsVelocityLimit", Synchronization::Time, DurationDiscretization::Discrete,
     {1.0716703862776686, -0.99686611370307787, -1.8139521652705093, 0.91668560416631717, -3.2533218248398628},
     {-1.7130222706574587, -0.097479101884367036, -1.1357060840505402, 1.7465407683000116, 0.27493219748610542},
     {-4.3112196253621748, -0.82366949583611815, -2.7405452124316487, 10.570591892323296, -0.12640177981339962},
     {-2.3098836169845338, -1.4324501024700265, -0.98112623748087602, 2.9831065145215909, 2.0993710458819992},
     {-0.35964137118177097, 0.76404799273505031, 1.1407281623641121, 1.4202415568800075, 0.14290794505757987},
     {-0.20731281043181671, 2.3101377273396011, 0, 3.9408216783118375, 3.2541989089848782},
     {0.58195041509197409, 3.5892622761605084, 3.2001221095845498, 1.9285571323132227, 1.4110921657377693},
     {2.7015446398555545, 2.407575343763849, 2.4882757330510992, 7.4024744715924422, 3.632081296267732},
     {26.575548116311303, 36.357616235999743, 20.140305327305931, 4.2035227820771102, 13.815635250477198},
     {-2.0627161805772327, -2.1782571506512522, -2.0688402805715898, -0.42702754398811771, -3.5157848378557626},
     {-5.0879005812291664, -1.6043683925041152, -3.4199843352662582, -6.5581306038239235, -1.6372225091727219},
     {true, true, false, true, false}},
};

// Carries no state of its own; it only ties the test body to the table entries.
class LongBrake : public ::testing::TestWithParam<StressCase> {};

// Each table entry runs as a test of its own, so one failing input does not hide the others.
TEST_P(LongBrake, EveryDofIsStretchedToTheCommonDuration) {
    const InputParameter input = input_of(GetParam());
    const std::size_t n = input.degrees_of_freedom;
    // The same period goes to Tervak, the calculator and the checker. The discrete case depends on
    // it, as its duration must be a multiple of this value.
    const double delta_time = 0.01;
    Tervak tervak{Calculator(n), 0, n, delta_time};
    // Starts beyond the acceleration limit pass this check, so such an input must be solved and
    // cannot be turned down as invalid. It comes first so that a mistake in the table shows up as
    // an invalid input and not as a solver failure.
    ASSERT_TRUE(tervak.is_input_valid(input, false, true));
    Trajectory trajectory(n);
    // Has to stop the test on failure, since the checks below read the trajectory.
    ASSERT_EQ(tervak.calculator.calculate(input, trajectory, delta_time), Success) << testing::describe(input);
    // Makes sure that the input still leads to a long common duration. The shortest of the three
    // is 132.44 s, so all of them clear the bound, while an entry that lost its long brake would
    // not.
    EXPECT_GT(trajectory.duration, 100.0);
    // This is where the stretching itself is tested: the duration above would look right even if
    // one of the other DOFs had a faulty profile.
    const auto faults = testing::check_trajectory(input, trajectory, delta_time, {20000});
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// The names become part of the test names, so they must be unique and made of letters and digits,
// without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(StressInputs, LongBrake, ::testing::ValuesIn(stress_cases),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::tervak
