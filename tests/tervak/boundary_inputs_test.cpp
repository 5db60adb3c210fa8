// Valid inputs that once failed or took the long way: a start on the
// boundary where the velocity would just reach its limit, stretching a joint
// to thousands of seconds, a repeated intermediate position with the
// optimiser on, and a duration just above the minimum with boundary
// accelerations at their limit. The stress program draws each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

// One joint under position control with its own minimum velocity.
struct OneJoint {
    double p0, v0, a0, pf, vf, af, v_max, v_min, a_max, j_max;
    std::optional<double> minimum_duration{};
};

InputParameter input_of(OneJoint const& c) {
    InputParameter input(1);
    input.current_position = {c.p0};
    input.current_velocity = {c.v0};
    input.current_acceleration = {c.a0};
    input.target_position = {c.pf};
    input.target_velocity = {c.vf};
    input.target_acceleration = {c.af};
    input.max_velocity = {c.v_max};
    input.min_velocity = std::vector<double>{c.v_min};
    input.max_acceleration = {c.a_max};
    input.max_jerk = {c.j_max};
    input.minimum_duration = c.minimum_duration;
    return input;
}

// Calculates and checks independently; the duration of the result.
double checked_duration(InputParameter const& input) {
    const std::size_t n = input.degrees_of_freedom;
    const std::size_t waypoints = input.intermediate_positions.size();
    Tervak tervak{Calculator(n, waypoints), waypoints, n, 0.01};
    EXPECT_TRUE(tervak.is_input_valid(input, false, true)) << testing::describe(input);
    Trajectory trajectory(n, waypoints);
    const int status = tervak.calculator.calculate(input, trajectory, 0.01);
    EXPECT_EQ(status, Success) << testing::describe(input);
    if (status != Success) {
        return NAN;
    }
    const auto faults = testing::check_trajectory(input, trajectory, 0.01);
    EXPECT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);
    return trajectory.duration;
}

// Quietly, for sweeps that count failures: calculated and accepted by the
// checker.
bool succeeds(InputParameter const& input) {
    Calculator calculator(input.degrees_of_freedom, 0);
    Trajectory trajectory(input.degrees_of_freedom, 0);
    return calculator.calculate(input, trajectory, 0.01) == Success &&
           testing::check_trajectory(input, trajectory, 0.01).empty();
}

// The start lies one ulp beyond the boundary where the velocity would just
// reach its minimum while the acceleration is brought to zero: the brake's
// radicand rounded below zero, and the brake took 0.536 s instead of
// 0.249 s (3.054 s in all instead of 1.647 s).
TEST(BoundaryInputs, StartOnTheOvershootBoundaryBrakesTheShortWay) {
    OneJoint on_boundary{0.66188228687457462, -0.12220084237975193, -11.027919001131082, -1.410768241268967, 0, 0,
                         2.1652219163704327,  -1.4943571682899839,  28.56879742537091,   44.315285073234485};
    OneJoint inside = on_boundary;
    inside.v0 = -0.12220083871;  // 3.7e-9 inside the boundary: no brake
    const double duration = checked_duration(input_of(on_boundary));
    EXPECT_NEAR(duration, checked_duration(input_of(inside)), 1e-6);

    // The mirrored start brakes through the other branch.
    OneJoint mirrored{-on_boundary.p0, -on_boundary.v0, -on_boundary.a0, -on_boundary.pf, 0, 0,
                      -on_boundary.v_min, -on_boundary.v_max, on_boundary.a_max, on_boundary.j_max};
    EXPECT_NEAR(checked_duration(input_of(mirrored)), duration, 1e-6);
}

// Rest to rest, downwards, stretched to a minimum duration of thousands of
// seconds: phases of a fraction of a millisecond around a cruise of the whole
// duration. 89 of 2000 durations in [1, 7600] s failed, 7000 s among them.
TEST(BoundaryInputs, RestToRestStretchedToThousandsOfSeconds) {
    for (double duration : {3547.9, 7000.0, 6000.0, 7599.0, 7600.0}) {
        OneJoint c{0, 0, 0, -2.7962266168289553, 0, 0, 0.88648430013803203, -0.88648430013803203, 4.7140356703092952,
                   1940.2296158539004, duration};
        EXPECT_NEAR(checked_duration(input_of(c)), duration, 1e-9 * duration) << duration;
    }
    int failures = 0;
    for (int k = 0; k < 400; ++k) {
        const double duration = std::pow(7600.0, k / 399.0);
        for (double sign : {1.0, -1.0}) {
            OneJoint c{-1.3, 0, 0, -1.3 + sign * 2.7962266168289553, 0, 0, 0.88648430013803203,
                       -0.88648430013803203, 4.7140356703092952, 1940.2296158539004, duration};
            if (!succeeds(input_of(c))) {
                ++failures;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Stretched to thousands of seconds with the target on its overshoot
// boundary: the velocity passes its limit exactly where the acceleration
// crosses zero on the way to the target acceleration. The plateau that took
// the remainder of the duration carried an error of an ulp of the duration,
// a velocity error of 1e-12 that pushed this extremum beyond the limit.
struct LongDuration {
    OneJoint joint;
    std::optional<double> a_min;
};

void PrintTo(LongDuration const& c, std::ostream* os) {
    *os << "minimum duration " << *c.joint.minimum_duration;
}

class StretchedOverThousandsOfSeconds : public ::testing::TestWithParam<LongDuration> {};

TEST_P(StretchedOverThousandsOfSeconds, Succeeds) {
    InputParameter input = input_of(GetParam().joint);
    input.min_acceleration = std::vector<double>{GetParam().a_min.value_or(-input.max_acceleration[0])};
    EXPECT_NEAR(checked_duration(input), *GetParam().joint.minimum_duration, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Stress, StretchedOverThousandsOfSeconds,
    ::testing::Values(
        // Starts beyond the acceleration limit (a brake first).
        LongDuration{{3.234663324959179, -1.3190329988518852, 4.9419092373814477, 2.1483830415073104,
                      -1.0774585585784526, 3.5351520458899248, 1.3527445459500707, -1.3527445459500707,
                      4.7742130637069256, 22.698757947837695, 4262.4382174136099},
                     std::nullopt},
        LongDuration{{0.090527362828178859, 1.9331673293662659, 0, -2.4170847665595532, -0.20360128880643025,
                      3.7672957840521919, 3.6096911680815644, -0.33072827613963668, 6.630022640494313,
                      55.820238575063897, 2383.9356947241263},
                     -4.0020694025657351},
        LongDuration{{2.2929167883228754, -1.2647378638814755, -5.2637933935002978, 2.4120174312825586,
                      2.0906017461623478, -3.0053531347991513, 2.1696820874449094, -2.1696820874449094,
                      5.600458336831891, 57.10741328603013, 2264.580788482162},
                     std::nullopt},
        LongDuration{{-3.4590685589620502, -1.5292522859260758, -2.7996671698636946, -1.6329897842398675,
                      -1.9054118525734562, 3.4815541897726092, 2.1342018389746937, -2.1342018389746937,
                      6.5947524499488761, 26.489838491151826, 6755.3861664258193},
                     std::nullopt},
        // Not on the boundary, but the same length: a rounding residue of the
        // acceleration before the cruise moved the final position by 1e-8.
        LongDuration{{-3.7551727582844467, 0.84915880925421661, -0.68678547025043457, 3.3679161546090066,
                      -2.5162634281820706, 0, 3.5980579352079696, -3.5980579352079696, 5.3335398295114409,
                      19.481490097755835, 4750.35},
                     std::nullopt}));

// Both boundary accelerations within a few millionths of the acceleration
// limit; the minimum duration 7.857747 s. Just above it the profile holds a
// level near the limit for the whole duration, so its final position hangs
// on the start of that level to a picosecond.
TEST(BoundaryInputs, DurationsJustAboveTheMinimum) {
    const OneJoint c{1.0316431533079613,  2.6003027193320456,  -0.69796077773243781, -0.083409085859193155,
                     -2.884097222765905,  -0.69796206636759528, 3.6131921586084781, -8.8536172106391771,
                     0.6979628050488359, 368.45822108395447};
    const double t_min = checked_duration(input_of(c));
    ASSERT_NEAR(t_min, 7.857747, 1e-6);
    for (double above : {1e-5, 1.6e-4, 1e-3}) {
        OneJoint stretched = c;
        stretched.minimum_duration = t_min + above;
        EXPECT_NEAR(checked_duration(input_of(stretched)), t_min + above, 1e-12) << above;
    }
    int failures = 0;
    for (int k = 0; k < 400; ++k) {
        OneJoint stretched = c;
        stretched.minimum_duration = t_min + std::pow(10.0, -8 + 7.0 * k / 399.0);
        if (!succeeds(input_of(stretched))) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Two equal intermediate positions with the optimiser on: moving the states
// at them gave the section between them a duration of picoseconds, which the
// other joints could not fill.
TEST(BoundaryInputs, RepeatedIntermediatePosition) {
    InputParameter input(4, 3);
    input.synchronization = Synchronization::Phase;
    input.current_position = {1.3164424585316832, 0.8432134842116934, 0.027953737085309349, 3.5268654979486609};
    input.current_velocity = {1.4770229007475553, -0.6974147657790063, 0.73589424866790609, 0.085665892555833456};
    input.current_acceleration = {-1.7482925025215024, 0, 0, -1.4700518439990904};
    input.target_position = {0.20986020616356704, 0.203673220015264, 1.4196349018625254, -1.0457836287716562};
    input.target_velocity = {0.21957712353233139, 0.4030595332346496, -0.56161661537294816, -0.1977644594695484};
    input.target_acceleration = {-0.071508006405274216, 3.8175903248288323, 0, 0.79551786520246481};
    input.max_velocity = {1.820530173120211, 0.76801607372356639, 0.78726521270026284, 0.30754819249836401};
    input.max_acceleration = {3.0730655264007485, 6.1247444098486996, 7.7313270213155185, 0.9955611311373509};
    input.max_jerk = {20.007748192242161, 42.913772382503218, 36.344896338104476, 28.350538179439802};
    const std::vector<double> repeated{-0.86603058828926782, -3.5662344395172916, -3.1606904796218949,
                                       0.011372070202038564};
    input.intermediate_positions = {repeated, repeated,
                                    {-2.2281123027737468, 1.6036793904582725, 2.0045428936539826, -3.6789429154961359}};
    checked_duration(input);

    // The same position at the start (at rest) and at the target.
    InputParameter ends = input;
    ends.current_position = repeated;
    ends.current_velocity.assign(4, 0.0);
    ends.current_acceleration.assign(4, 0.0);
    ends.intermediate_positions[1] = ends.intermediate_positions[2];
    ends.target_position = ends.intermediate_positions[2];
    checked_duration(ends);
}

// Velocity control: joints 1 and 2 start 2 ulps beyond the acceleration
// limit, brake for 22 fs and reach the minimum duration of joint 1 within
// rounding; joint 2 then needs its two ramps without a plateau at a duration
// a few femtoseconds off its own minimum, and found none.
TEST(BoundaryInputs, VelocityControlAtEqualMinimumDurations) {
    InputParameter input(3);
    input.control_interface = ControlInterface::Velocity;
    input.synchronization = Synchronization::Phase;
    input.current_position = {-1.4008750472327174, 1.2491658755985853, 2.856481413229929};
    input.current_velocity = {0.0049141929158152938, -0.029954098668782639, 0.029954098668782635};
    input.current_acceleration = {-1.6318944066083994, 1.6576507013321422, -1.657650701332142};
    input.target_position = {0.97342356783045858, 2.1892672270602458, 2.5873238348409973};
    input.target_velocity = {0, 0, 0};
    input.target_acceleration = {0, 0, 0};
    input.max_velocity.assign(3, 0.7821271850755116);
    input.max_acceleration.assign(3, 1.6576507013321418);
    input.max_jerk.assign(3, 1.6918293172313541);
    checked_duration(input);
}

// Velocity control to a target acceleration on its limit: the plateau's two
// forms then coincide, and with the two profiles that first turn the other
// way that made four candidates for three slots. The block was formed from a
// slot that did not exist and the calculation failed (status -110) for a
// joint that only has to hold its acceleration on the limit. Up and down,
// from an acceleration just below the limit and from zero.
TEST(BoundaryInputs, VelocityControlToATargetAccelerationOnItsLimit) {
    struct Case {
        double a0, vf, af;
    };
    for (auto const& c : {Case{25.0, 1.888, 25.1}, Case{25.1, 1.0, 25.1}, Case{-25.1, -1.0, -25.1},
                          Case{0.0, 1.0, 25.1}, Case{-25.0, -0.5, -25.1}}) {
        SCOPED_TRACE(::testing::Message() << "a0 " << c.a0 << ", vf " << c.vf << ", af " << c.af);
        InputParameter input(1);
        input.control_interface = ControlInterface::Velocity;
        input.current_position = {0.0};
        input.current_velocity = {0.0};
        input.current_acceleration = {c.a0};
        input.target_position = {0.0};
        input.target_velocity = {c.vf};
        input.target_acceleration = {c.af};
        input.max_velocity = {3.1416};
        input.max_acceleration = {25.1};
        input.max_jerk = {251.3};
        // Holding the acceleration on the limit after reaching it is the
        // fastest way: the duration is within a jerk ramp of the plateau's.
        double const ramp = std::abs(c.af - c.a0) / 251.3;
        EXPECT_NEAR(checked_duration(input), c.vf / c.af + ramp, ramp + 1e-12);
    }
}

// Two joints of stress inputs (long-brake tests) alone, stretched a little
// or a lot: the lost pair of roots of their cruise left gaps every few
// durations.
TEST(BoundaryInputs, BrakedJointsStretchedOverHundredsOfSeconds) {
    const OneJoint creeping{-2.1854101859912674, 1.6034965726818795, -8.9087925432388975, -2.1854101859912674,
                            -2.0668290561510858, -2.3288768512225522, 2.2571349203439777, -2.2571349203439777,
                            6.4960503955733691, 0.62716380358892443};
    const OneJoint returning{1.4498024037422663, -0.76994805378950582, -5.2679087888911242, 1.907143027400938,
                             0, 0, 0.53043337086837017, -0.53043337086837017, 4.5273216497863888,
                             0.94548173251891043};
    for (OneJoint const& c : {creeping, returning}) {
        const double t_min = checked_duration(input_of(c));
        int failures = 0;
        for (int k = 0; k < 300; ++k) {
            OneJoint stretched = c;
            stretched.minimum_duration = t_min + std::pow(10.0, -8 + 12.0 * k / 299.0);
            if (stretched.minimum_duration > 7600.0) {
                break;
            }
            if (!succeeds(input_of(stretched))) {
                ++failures;
            }
        }
        EXPECT_EQ(failures, 0) << "t_min " << t_min;
    }
}

}  // namespace
}  // namespace velkor::tervak
