/*
 * Pins down the behaviour of the input and trajectory types without running a calculation.
 * Trajectories are filled in by hand with phase durations, running end times, jerks and boundary
 * states, so the expected values follow from integrating a constant jerk or acceleration. The
 * queries read these fields as they stand, which is why each phase table, the section end times
 * and the total duration must agree with one another before a test asks for a state.
 */
#include <gtest/gtest.h>

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::tervak {
namespace {

TEST(InputParameter, Defaults) {
    InputParameter input(3);
    EXPECT_EQ(input.degrees_of_freedom, 3u);
    EXPECT_EQ(input.control_interface, ControlInterface::Position);
    EXPECT_EQ(input.synchronization, Synchronization::Time);
    EXPECT_EQ(input.duration_discretization, DurationDiscretization::Continuous);
    EXPECT_EQ(input.current_velocity, std::vector<double>(3, 0.0));
    EXPECT_EQ(input.target_acceleration, std::vector<double>(3, 0.0));
    EXPECT_EQ(input.enabled, std::vector<bool>(3, true));
    EXPECT_FALSE(input.min_velocity || input.max_position || input.minimum_duration || input.per_dof_synchronization);
    EXPECT_TRUE(input.intermediate_positions.empty());

    InputParameter with_room(2, 5);
    EXPECT_GE(with_room.intermediate_positions.capacity(), 5u);
    with_room.resize(4);
    EXPECT_EQ(with_room.max_jerk.size(), 4u);
    // Growing the input leaves the added DOFs disabled, although the constructor enables all of
    // its own, so a caller that resizes has to switch the new ones on.
    EXPECT_EQ(with_room.enabled, (std::vector<bool>{true, true, false, false}));
}

// One section, one DOF: jerk 1 for 1 s from rest, then hold.
Trajectory simple_trajectory() {
    Trajectory trajectory(1);
    Profile& p = trajectory.profiles[0][0];
    p.t = {1, 0, 0, 0, 0, 0, 0};
    // Running end times: the six phases of zero length all end at 1 s, together with the first.
    p.t_sum = {1, 1, 1, 1, 1, 1, 1};
    p.j = {1, 0, 0, 0, 0, 0, 0};
    // Index 0 keeps its initial zeros, the start from rest. Jerk 1 over 1 s gives a = 1, v = 1/2
    // and p = 1/6, which the empty phases pass on unchanged.
    for (int k = 1; k < 8; ++k) {
        p.a[k] = 1.0;
        p.v[k] = 0.5;
        p.p[k] = 1.0 / 6;
    }
    trajectory.duration = 1;
    trajectory.cumulative_times[0] = 1;
    return trajectory;
}

TEST(Trajectory, AtTimeIntegratesAndExtrapolates) {
    const Trajectory trajectory = simple_trajectory();
    std::vector<double> p(1), v(1), a(1), j(1);
    // A value no result can have here, so the check below shows that the query wrote it.
    std::size_t section = 7;
    trajectory.at_time(0.5, p, v, a, j, section);
    EXPECT_DOUBLE_EQ(p[0], 0.125 / 6);
    EXPECT_DOUBLE_EQ(v[0], 0.125);
    EXPECT_DOUBLE_EQ(a[0], 0.5);
    EXPECT_DOUBLE_EQ(j[0], 1.0);
    EXPECT_EQ(section, 0u);

    // Beyond the end: constant acceleration, zero jerk.
    trajectory.at_time(2.0, p, v, a, j, section);
    EXPECT_EQ(section, 1u);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    // One second past the end: v = 0.5 + 1 · 1, and the position gains 0.5 · 1 + 1 · 1² / 2.
    EXPECT_DOUBLE_EQ(v[0], 1.5);
    EXPECT_DOUBLE_EQ(p[0], 1.0 / 6 + 0.5 + 0.5);
    EXPECT_DOUBLE_EQ(j[0], 0.0);

    // A negative time integrates the first phase backwards.
    trajectory.at_time(-1.0, p, v, a);
    EXPECT_DOUBLE_EQ(a[0], -1.0);
    EXPECT_DOUBLE_EQ(p[0], -1.0 / 6);
}

TEST(Trajectory, AtTimeWithWrongSizesChangesNothing) {
    const Trajectory trajectory = simple_trajectory();
    std::vector<double> p(2, 9.0), v(1, 9.0), a(1, 9.0);
    // Only the position vector has a wrong size, yet the velocities stay at 9 too: sizes are
    // compared before anything is written.
    trajectory.at_time(0.5, p, v, a);
    EXPECT_EQ(p, std::vector<double>(2, 9.0));
    EXPECT_EQ(v, std::vector<double>(1, 9.0));
}

TEST(Trajectory, SectionSeamsStartTheNextSection) {
    Trajectory trajectory(1, 1);
    trajectory.profiles[0][0] = simple_trajectory().profiles[0][0];
    Profile& second = trajectory.profiles[1][0];
    second.t = {1, 0, 0, 0, 0, 0, 0};
    second.t_sum = {1, 1, 1, 1, 1, 1, 1};
    second.j = {-1, 0, 0, 0, 0, 0, 0};
    second.p[0] = 1.0 / 6;
    second.v[0] = 0.5;
    second.a[0] = 1.0;
    trajectory.cumulative_times = {1.0, 2.0};
    trajectory.duration = 2.0;
    std::vector<double> p(1), v(1), a(1), j(1);
    std::size_t section = 0;
    // Exactly on the seam position, velocity and acceleration are the same from both sides; only
    // the jerk and the section index tell which section answered.
    trajectory.at_time(1.0, p, v, a, j, section);
    EXPECT_EQ(section, 1u);
    EXPECT_DOUBLE_EQ(j[0], -1.0);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
}

TEST(Trajectory, AppendShiftsSectionTimes) {
    Trajectory first(1);
    first.duration = 3;
    first.cumulative_times = {3};
    Trajectory second(1, 1);
    second.duration = 2;
    second.cumulative_times = {1, 2};
    first.append(second);
    EXPECT_EQ(first.cumulative_times, (std::vector<double>{3, 4, 5}));
    EXPECT_DOUBLE_EQ(first.duration, 5);
    EXPECT_EQ(first.profiles.size(), 3u);

    // A trajectory with another number of DOFs is not appended, and the duration stays at 5.
    Trajectory other(2);
    other.duration = 1;
    first.append(other);
    EXPECT_DOUBLE_EQ(first.duration, 5);
}

TEST(Trajectory, PositionExtremaIncludeInteriorPeaks) {
    // From velocity 1 with acceleration -1 (no jerk) for 2 s: the position peaks at t = 1.
    Trajectory trajectory(1);
    Profile& p = trajectory.profiles[0][0];
    p.t = {2, 0, 0, 0, 0, 0, 0};
    p.t_sum = {2, 2, 2, 2, 2, 2, 2};
    p.v[0] = 1;
    p.a[0] = -1;
    for (int k = 1; k < 8; ++k) {
        p.v[k] = -1;
        p.a[k] = -1;
        p.p[k] = 0;
    }
    // Here p = t - t²/2, which is 0 at both ends, so looking at phase boundaries alone would
    // report a maximum of 0.
    const auto bounds = trajectory.get_position_extrema();
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_DOUBLE_EQ(bounds[0].max, 0.5);
    EXPECT_DOUBLE_EQ(bounds[0].time_of_max, 1.0);
    EXPECT_DOUBLE_EQ(bounds[0].min, 0.0);
}

}  // namespace
}  // namespace velkor::tervak
