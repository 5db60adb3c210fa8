/*
 * Exercises velkor::Trajectory, which holds parallel lists of times, positions, velocities and
 * accelerations, from sampling and editing through path filtering to JSON and the text table.
 * Inputs mostly come from make, which derives velocities and accelerations from the positions, so
 * the positions alone fix the expected values of all three. Refusals are observed through
 * error_of, which turns a thrown VelkorError into a value; where its message is compared, it is
 * compared as exact text, so rewording it in the library breaks the test. Each test builds its own
 * trajectories, and the one that swaps the process-wide locale puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/trajectories/trajectory.hpp>

#include "support/error_of.hpp"
#include "support/temp_folder.hpp"

using velkor::State;
using velkor::Trajectory;
using velkor::VelkorError;
using Samples = std::vector<std::vector<double>>;
using velkor::testing::error_of;

namespace {

// A trajectory whose velocities and accelerations are distinct scalings of
// its positions, so that mixing them up shows.
Trajectory make(std::vector<double> const& times, Samples const& positions, double duration) {
    // The joint count comes from the first row alone, so rows of unequal length get through here.
    // Without rows it is 0, because front() of an empty vector is undefined.
    Trajectory t(positions.empty() ? 0 : positions.front().size());
    // The fields are filled directly and nothing is validated here, which lets tests build
    // inconsistent trajectories such as one with decreasing times.
    t.times = times;
    t.positions = positions;
    for (auto const& p : positions) {
        std::vector<double> v = p;
        std::vector<double> a = p;
        // A position of 2 gives velocity 20 and acceleration 200. These are scalings, not
        // derivatives over the times, so they serve for comparisons only.
        for (auto& x : v) x *= 10.0;
        for (auto& x : a) x *= 100.0;
        t.velocities.push_back(v);
        t.accelerations.push_back(a);
    }
    // The duration is taken as given and need not match the last time.
    t.duration = duration;
    return t;
}

// Compares every field with exact equality, so a NaN in either trajectory counts as a difference
// even between copies. The checks are non-fatal, so one run reports all differing fields.
void expect_same(Trajectory const& a, Trajectory const& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.motion, b.motion);
    EXPECT_EQ(a.degrees_of_freedom, b.degrees_of_freedom);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.velocities, b.velocities);
    EXPECT_EQ(a.accelerations, b.accelerations);
}

}  // namespace

TEST(Trajectory, ConstructionSetsOnlyTheJointCount) {
    Trajectory const t(3);
    EXPECT_EQ(t.degrees_of_freedom, 3u);
    EXPECT_TRUE(t.id.empty());
    EXPECT_TRUE(t.motion.empty());
    EXPECT_EQ(t.duration, 0.0);
    EXPECT_TRUE(t.times.empty() && t.positions.empty() && t.velocities.empty() && t.accelerations.empty());
    // The filled vector has one entry per joint, even though there are no samples.
    EXPECT_EQ(t.get_filled_vector(2.5), (std::vector<double>{2.5, 2.5, 2.5}));
}

TEST(Trajectory, FrontAndBackAreTheOuterSamples) {
    // Three samples, so that returning the middle one would show. Exact comparison is fine because
    // small whole numbers times 10 or 100 are exact in a double.
    Trajectory const t = make({0.0, 0.1, 0.2}, {{1, 2}, {3, 4}, {5, 6}}, 0.2);
    State const first = t.front();
    State const last = t.back();
    EXPECT_EQ(first.time, 0.0);
    EXPECT_EQ(first.position, (std::vector<double>{1, 2}));
    EXPECT_EQ(first.velocity, (std::vector<double>{10, 20}));
    EXPECT_EQ(first.acceleration, (std::vector<double>{100, 200}));
    EXPECT_EQ(last.time, 0.2);
    EXPECT_EQ(last.position, (std::vector<double>{5, 6}));
    EXPECT_EQ(last.velocity, (std::vector<double>{50, 60}));
    EXPECT_EQ(last.acceleration, (std::vector<double>{500, 600}));
}

TEST(Trajectory, AtTimeInterpolatesAndClampsToTheEnds) {
    // Two samples share the time 0.2 at a seam; the later one wins there.
    Trajectory const t = make({0.0, 0.2, 0.2, 0.4}, {{0.0}, {2.0}, {5.0}, {7.0}}, 0.4);
    // Only the position is listed; the expected velocity and acceleration follow from it by the
    // factors of make, which linear interpolation preserves.
    struct Case {
        double time;
        double position;
    };
    // Time 0.1 is halfway from 0.0 to 0.2 and gives 1.0; time 0.3 is halfway from 5.0 to 7.0 and
    // gives 6.0. Times -1.0 and 9.0 lie outside and yield the first and last sample instead of
    // extrapolating.
    for (auto const& c : std::vector<Case>{{-1.0, 0.0},
                                           {0.0, 0.0},
                                           {0.1, 1.0},
                                           {0.05, 0.5},
                                           {0.2, 5.0},
                                           {0.3, 6.0},
                                           {0.4, 7.0},
                                           {9.0, 7.0}}) {
        std::vector<double> p(1), v(1), a(1);
        t.at_time(c.time, p, v, a);
        // Fatal, because the checks below index the first entry.
        ASSERT_EQ(p.size(), 1u) << c.time;
        // The tolerances loosen from position to acceleration as the values themselves grow.
        EXPECT_NEAR(p[0], c.position, 1e-12) << c.time;
        EXPECT_NEAR(v[0], 10.0 * c.position, 1e-10) << c.time;
        EXPECT_NEAR(a[0], 100.0 * c.position, 1e-9) << c.time;
    }
}

TEST(Trajectory, AtTimeWritesInPlaceAndGrowsShortVectors) {
    Trajectory const t = make({0.0, 1.0}, {{0.0, 0.0}, {1.0, 2.0}}, 1.0);
    // For two joints, p and v are one entry too long and a is empty, which covers both ways an
    // output vector can differ from the joint count.
    std::vector<double> p{9, 9, 9}, v{9, 9, 9}, a;
    t.at_time(0.5, p, v, a);
    EXPECT_EQ(p, (std::vector<double>{0.5, 1.0, 9}));  // the extra entry stays untouched
    EXPECT_EQ(v, (std::vector<double>{5.0, 10.0, 9}));
    EXPECT_EQ(a, (std::vector<double>{50.0, 100.0}));  // an empty vector is grown, not overrun
}

TEST(Trajectory, OperationsThatNeedASampleRejectAnEmptyTrajectory) {
    // Two joints but no samples: the two values passed to update_first_position below match the
    // joint count, so only the missing sample can be the cause of the refusal.
    Trajectory empty(2);
    std::vector<double> p, v, a;
    EXPECT_EQ(error_of([&] { empty.front(); }).category, "trajectory");
    EXPECT_EQ(error_of([&] { empty.back(); }).category, "trajectory");
    EXPECT_EQ(error_of([&] { empty.at_time(0.0, p, v, a); }).category, "trajectory");
    EXPECT_EQ(error_of([&] { empty.update_first_position({1, 2}); }).category, "trajectory");

    // The NaN case uses a trajectory with samples, so emptiness cannot be what is refused. NaN
    // compares false with every bound, so clamping to the ends would not catch it.
    Trajectory const t = make({0.0, 1.0}, {{0.0}, {1.0}}, 1.0);
    auto const nan = error_of([&] { t.at_time(std::nan(""), p, v, a); });
    EXPECT_EQ(nan.message, "Cannot evaluate a trajectory at time 'nan'.");
}

TEST(Trajectory, UpdateFirstPositionTouchesOnlyThatPosition) {
    Trajectory t = make({0.0, 1.0}, {{0.0, 0.0}, {1.0, 1.0}}, 1.0);
    // An independent copy taken before the update, against which the untouched lists are compared.
    Trajectory const before = t;
    t.update_first_position({7.0, 8.0});
    EXPECT_EQ(t.positions, (Samples{{7.0, 8.0}, {1.0, 1.0}}));
    EXPECT_EQ(t.velocities, before.velocities);
    EXPECT_EQ(t.accelerations, before.accelerations);
    EXPECT_EQ(t.times, before.times);
}

TEST(Trajectory, UpdateFirstPositionNeedsOneValuePerJoint) {
    Trajectory t = make({0.0, 1.0}, {{0.0, 0.0}, {1.0, 1.0}}, 1.0);
    // One value too few and one too many for two joints, so a check in a single direction would
    // not pass.
    for (std::vector<double> const& position : {std::vector<double>{7.0}, std::vector<double>{7.0, 8.0, 9.0}}) {
        auto const e = error_of([&] { t.update_first_position(position); });
        EXPECT_EQ(e.category, "trajectory");
        EXPECT_EQ(e.message, "Mismatch of degrees_of_freedom, trajectory has '2', while joint_position has '" +
                                 std::to_string(position.size()) + "'.");
    }
    // Both refused updates must have left the first position as it was; a partial write of 7.0
    // would show here.
    EXPECT_EQ(t.positions.front(), (std::vector<double>{0.0, 0.0}));
}

// The same checks guard trajectories that were filled field by field.
TEST(Trajectory, ValidateChecksSampleCountsJointCountsAndTimes) {
    EXPECT_NO_THROW(make({0.0, 0.5}, {{1.0}, {2.0}}, 0.5).validate());
    // Without samples there is no row to hold the joint count against, so a fixed limit applies
    // instead: 3 and 1024 pass, 1025 is refused.
    EXPECT_NO_THROW(Trajectory(3).validate());
    EXPECT_NO_THROW(Trajectory(1024).validate());
    EXPECT_EQ(error_of([] { Trajectory(1025).validate(); }).message,
              "Invalid degrees_of_freedom '1025' of trajectory: one without samples has at most 1024.");
    // Each of the next three trajectories starts out valid or breaks a single rule, so the message
    // tells which check fired. Here two times are left with one velocity row.
    Trajectory short_velocities = make({0.0, 0.5}, {{1.0}, {2.0}}, 0.5);
    short_velocities.velocities.pop_back();
    Trajectory wide = make({0.0, 0.5}, {{1.0}, {2.0}}, 0.5);
    // The last acceleration row grows from one entry to two, so the error names sample '1',
    // counted from zero.
    wide.accelerations.back().push_back(3.0);
    Trajectory backwards = make({0.5, 0.25}, {{1.0}, {2.0}}, 0.5);
    EXPECT_EQ(error_of([&] { short_velocities.validate(); }).message,
              "Mismatch of samples, trajectory has '2' times, while velocities has '1'.");
    EXPECT_EQ(error_of([&] { wide.validate(); }).message,
              "Mismatch of degrees_of_freedom, trajectory has '1', while sample '1' of accelerations has '2'.");
    EXPECT_EQ(error_of([&] { backwards.validate(); }).message,
              "Times of a trajectory must not decrease, but sample '1' at '0.25' follows '0.5'.");
}

TEST(Trajectory, ExtremesPerJoint) {
    // The extremes of the two joints fall in different samples: joint 0 has its minimum -2 in the
    // second and its maximum 3 in the third, joint 1 its minimum -4 in the first and its maximum 5
    // in the second. Picking one whole sample as the extreme would fail.
    Trajectory const t = make({0.0, 1.0, 2.0}, {{1.0, -4.0}, {-2.0, 5.0}, {3.0, 0.0}}, 2.0);
    EXPECT_EQ(t.get_min_position(), (std::vector<double>{-2.0, -4.0}));
    EXPECT_EQ(t.get_max_position(), (std::vector<double>{3.0, 5.0}));
    EXPECT_EQ(t.get_min_velocity(), (std::vector<double>{-20.0, -40.0}));
    EXPECT_EQ(t.get_max_velocity(), (std::vector<double>{30.0, 50.0}));
    EXPECT_EQ(t.get_min_acceleration(), (std::vector<double>{-200.0, -400.0}));
    EXPECT_EQ(t.get_max_acceleration(), (std::vector<double>{300.0, 500.0}));

    // With no samples the minimum is the largest double and the maximum its negative, so the
    // minimum exceeds the maximum. Callers that use these as a range must first make sure there
    // are samples.
    double const big = std::numeric_limits<double>::max();
    EXPECT_EQ(Trajectory(2).get_min_velocity(), (std::vector<double>{big, big}));
    EXPECT_EQ(Trajectory(2).get_max_acceleration(), (std::vector<double>{-big, -big}));
    EXPECT_TRUE(Trajectory(0).get_min_position().empty());
}

TEST(Trajectory, ReverseRunsBackwardsAndTwiceRestores) {
    // The spacing is uneven so that mirrored times differ from the original ones: 0.3 before the
    // reversal becomes 0.7 after it.
    Trajectory t = make({0.0, 0.3, 1.0}, {{0.0}, {1.0}, {4.0}}, 1.0);
    t.id = "a";
    t.motion = "m";
    Trajectory const r = t.reverse();
    EXPECT_EQ(r.id, "a");
    EXPECT_EQ(r.motion, "m");
    EXPECT_EQ(r.duration, 1.0);
    // Written as a subtraction because the comparison is exact and 1.0 - 0.3 need not round to the
    // same double as the literal 0.7.
    EXPECT_EQ(r.times, (std::vector<double>{0.0, 1.0 - 0.3, 1.0}));
    EXPECT_EQ(r.positions, (Samples{{4.0}, {1.0}, {0.0}}));
    // Running backwards flips the sign of velocities but not of accelerations, which are second
    // derivatives in time. Since -0.0 equals 0.0, the sign of the zero is not tested.
    EXPECT_EQ(r.velocities, (Samples{{-40.0}, {-10.0}, {-0.0}}));
    EXPECT_EQ(r.accelerations, (Samples{{400.0}, {100.0}, {0.0}}));

    Trajectory const rr = r.reverse();
    EXPECT_EQ(rr.positions, t.positions);
    EXPECT_EQ(rr.velocities, t.velocities);
    EXPECT_EQ(rr.accelerations, t.accelerations);
    // The times went through two subtractions and may carry rounding, so they get a tolerance;
    // positions are only reordered and signs flipped twice, so those compare exactly.
    for (std::size_t k = 0; k < t.times.size(); ++k) EXPECT_NEAR(rr.times[k], t.times[k], 1e-15);
}

// Appending copies the other trajectory's samples, or takes them over from
// one that is handed over; either way with the same result.
enum class Handing { copied, moved };

// Lets one test body run over both ways of appending. The cast to an rvalue makes the first call
// eligible for taking samples over, while the operator receives an lvalue and has to leave its
// argument usable.
void append(Trajectory& to, Trajectory& other, Handing handing) {
    if (handing == Handing::moved) {
        to.append(std::move(other));
    } else {
        to += other;
    }
}

TEST(Trajectory, AppendShiftsTimesAndKeepsTheSeam) {
    for (auto const handing : {Handing::copied, Handing::moved}) {
        Trajectory t = make({0.0, 0.1}, {{0.0}, {1.0}}, 0.1);
        t.motion = "own";
        // Starts at position 1.0, where t ends, so the joined trajectory holds that point twice.
        // Neither copy may be dropped as a duplicate.
        Trajectory other = make({0.0, 0.1}, {{1.0}, {2.0}}, 0.1);
        other.id = "theirs";
        other.motion = "other";

        append(t, other, handing);
        // Fatal, since the times are indexed next.
        ASSERT_EQ(t.times.size(), 4u);
        EXPECT_EQ(t.times[0], 0.0);
        EXPECT_EQ(t.times[1], 0.1);
        // The appended times are shifted by the duration of t: 0.0 becomes 0.1 and 0.1 becomes
        // 0.2. The seam therefore has two samples at time 0.1, which is allowed as times must only
        // not decrease.
        EXPECT_EQ(t.times[2], 0.1);
        EXPECT_EQ(t.times[3], 0.2);
        EXPECT_EQ(t.duration, 0.2);
        EXPECT_EQ(t.positions, (Samples{{0.0}, {1.0}, {1.0}, {2.0}}));
        EXPECT_EQ(t.velocities, (Samples{{0.0}, {10.0}, {10.0}, {20.0}}));
        EXPECT_EQ(t.accelerations.size(), 4u);
        // t had no id but a motion of its own, while other had both: the id is taken from the
        // appended trajectory and the existing motion stays.
        EXPECT_EQ(t.id, "theirs");
        EXPECT_EQ(t.motion, "own");
    }
    Trajectory t = make({0.0}, {{0.0}}, 0.0);
    Trajectory const other = make({0.0}, {{1.0}}, 0.0);
    // The operator returns the left operand itself, not a copy, so appends can be chained.
    EXPECT_EQ(&(t += other), &t);
}

TEST(Trajectory, AppendToItself) {
    for (auto const handing : {Handing::copied, Handing::moved}) {
        Trajectory t = make({0.0, 0.5}, {{0.0}, {1.0}}, 0.5);
        // Source and target are the same object, so the lists being read are the ones being grown.
        // Growing a vector can invalidate references into it, and taking over its rows would empty
        // them, so both ways of appending need to cope with this.
        append(t, t, handing);
        // The second half is the first shifted by the old duration: 0.0 and 0.5 become 0.5 and
        // 1.0.
        EXPECT_EQ(t.times, (std::vector<double>{0.0, 0.5, 0.5, 1.0}));
        EXPECT_EQ(t.positions, (Samples{{0.0}, {1.0}, {0.0}, {1.0}}));
        EXPECT_EQ(t.duration, 1.0);
    }
}

TEST(Trajectory, AppendOfAnotherJointCountThrowsAndChangesNothing) {
    for (auto const handing : {Handing::copied, Handing::moved}) {
        Trajectory t = make({0.0, 0.1}, {{0.0, 0.0}, {1.0, 1.0}}, 0.1);
        Trajectory const before = t;
        Trajectory other = make({0.0}, {{1.0, 2.0, 3.0}}, 0.0);
        other.id = "x";
        // The argument is checked as well as the target: in the moved pass, a refusal must come
        // before any samples or the id are taken out of it.
        Trajectory const other_before = other;
        auto const e = error_of([&] { append(t, other, handing); });
        EXPECT_EQ(e.category, "trajectory");
        EXPECT_EQ(e.message, "Mismatch of degrees_of_freedom, trajectory has '2', while appended trajectory has '3'.");
        expect_same(t, before);
        expect_same(other, other_before);
    }
}

TEST(Trajectory, SliceTable) {
    std::vector<double> times;
    Samples positions;
    // Sample k lies at about 0.1 * k with position k and velocity 10 * k, so any value in a slice
    // reveals which sample it came from.
    for (int k = 0; k < 10; ++k) {
        times.push_back(0.1 * k);
        positions.push_back({double(k)});
    }
    Trajectory t = make(times, positions, 0.9);
    t.id = "i";
    t.motion = "m";
    // The count is the expected number of samples in the slice, not an argument.
    struct Case {
        std::size_t start, steps, count;
    };
    // Steps beyond the end are cut off: from start 2, asking for 1000 leaves 10 - 2 = 8. A start
    // at 10 or later, or zero steps, gives an empty slice rather than an error.
    for (auto const& c : std::vector<Case>{
             {0, 10, 10}, {2, 1000, 8}, {3, 2, 2}, {9, 5, 1}, {10, 1, 0}, {50, 3, 0}, {4, 0, 0}}) {
        Trajectory const s = t.slice(c.start, c.steps);
        EXPECT_EQ(s.id, "i");
        EXPECT_EQ(s.motion, "m");
        EXPECT_EQ(s.degrees_of_freedom, 1u);
        ASSERT_EQ(s.times.size(), c.count) << c.start << " " << c.steps;
        EXPECT_EQ(s.positions.size(), c.count);
        EXPECT_EQ(s.velocities.size(), c.count);
        EXPECT_EQ(s.accelerations.size(), c.count);
        // An empty slice still carries id, motion and joint count, checked above, but has no first
        // or last sample to read below.
        if (c.count == 0) {
            EXPECT_EQ(s.duration, 0.0);
            continue;
        }
        // A slice restarts its clock at zero and its duration is its last time. For start 2 and 8
        // samples that is about 0.7, compared with a tolerance because shifting the times rounds.
        EXPECT_EQ(s.times.front(), 0.0);
        EXPECT_EQ(s.duration, s.times.back());
        EXPECT_NEAR(s.duration, 0.1 * double(c.count - 1), 1e-12);
        EXPECT_EQ(s.positions.front(), (std::vector<double>{double(c.start)}));
        // The last sample has index start + count - 1: start 3 with 2 samples ends at sample 4,
        // whose velocity is 40.
        EXPECT_EQ(s.velocities.back(), (std::vector<double>{10.0 * double(c.start + c.count - 1)}));
    }
}

TEST(Trajectory, FilterPathKeepsEndsAndDropsStraightRuns) {
    // One or two samples consist of ends only, so nothing can be left out whatever the distances
    // are.
    Trajectory const one = make({0.0}, {{1.0, 2.0}}, 0.0);
    EXPECT_EQ(one.filter_path({0.1, 0.1}), one.positions);
    Trajectory const two = make({0.0, 1.0}, {{1.0, 2.0}, {3.0, 3.0}}, 1.0);
    EXPECT_EQ(two.filter_path({0.1, 0.1}), two.positions);

    Samples line;
    // Both joints move in proportion, so all eleven points lie on one line up to rounding, which
    // the distance of 1e-9 absorbs. Only the two ends remain.
    for (int k = 0; k <= 10; ++k) line.push_back({0.1 * k, -0.3 * k});
    Trajectory const straight = make(std::vector<double>(11, 0.0), line, 0.0);
    EXPECT_EQ(straight.filter_path({1e-9, 1e-9}), (Samples{line.front(), line.back()}));

    // An L-shaped path keeps its corner; a joint that does not move along a
    // segment is held to the distance alone.
    Samples corner{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    // All times are zero, as the filter is judged on the positions only.
    Trajectory const l = make(std::vector<double>(5, 0.0), corner, 0.0);
    // The points {1, 0} and {2, 1} lie on the two legs and go, while the corner {2, 0} is too far
    // from the direct line between the ends. With distances of 5.0 below, even the corner is close
    // enough and only the ends stay.
    EXPECT_EQ(l.filter_path({0.01, 0.01}), (Samples{{0, 0}, {2, 0}, {2, 2}}));
    EXPECT_EQ(l.filter_path({5.0, 5.0}), (Samples{{0, 0}, {2, 2}}));
}

TEST(Trajectory, FilterPathLeavesOutOnlySamplesCloseToTheirSegment) {
    Samples walk;
    double x = 0.0, y = 0.0;
    // A fixed seed and a hand-written generator give a repeatable walk, so a failure can be
    // reproduced. Unsigned overflow in the multiplication wraps by definition.
    unsigned seed = 12345;
    auto const next = [&] {
        seed = seed * 1103515245u + 12345u;
        // Gives values from -0.3 to 0.699, so the walk drifts forwards on the whole but also steps
        // back at times.
        return double((seed >> 16) % 1000) / 1000.0 - 0.3;
    };
    for (int k = 0; k < 200; ++k) {
        walk.push_back({x, y});
        x += next() * 0.1;
        y += next() * 0.05;
    }
    Trajectory const t = make(std::vector<double>(walk.size(), 0.0), walk, 0.0);
    // The band differs per joint, so applying one joint's distance to the other can show.
    std::vector<double> const max_distance{0.02, 0.01};
    Samples const kept = t.filter_path(max_distance);
    // The loop below reads the first two kept samples, so fewer must end the test here.
    ASSERT_GE(kept.size(), 2u);
    EXPECT_LT(kept.size(), walk.size());
    EXPECT_EQ(kept.front(), walk.front());
    EXPECT_EQ(kept.back(), walk.back());

    // Every left-out sample lies within the band of the segment between the
    // kept samples around it, for one common segment parameter.
    std::size_t segment = 0;
    // Follows the walk and the kept samples side by side; the outer samples were compared above
    // and are skipped.
    for (std::size_t k = 1; k + 1 < walk.size(); ++k) {
        // Kept samples are recognised by exact equality, as the filter passes them on unchanged.
        // Reaching one moves on to the next segment.
        if (walk[k] == kept[segment + 1]) {
            ++segment;
            continue;
        }
        auto const& a = kept[segment];
        auto const& b = kept[segment + 1];
        bool found = false;
        // Tries 10001 evenly spaced parameters, and one and the same s has to satisfy both joints.
        // The slack of 1e-6 makes up for the grid: on an extent of 0.02, half a grid step of
        // 0.00005 shifts the point by just that much.
        for (int step = 0; step <= 10000 && !found; ++step) {
            double const s = step / 10000.0;
            found = std::abs(a[0] + s * (b[0] - a[0]) - walk[k][0]) <= max_distance[0] + 1e-6 &&
                    std::abs(a[1] + s * (b[1] - a[1]) - walk[k][1]) <= max_distance[1] + 1e-6;
        }
        EXPECT_TRUE(found) << "sample " << k;
    }
}

TEST(Trajectory, FilterPathRejectsBadDistances) {
    Trajectory const t = make({0.0, 1.0, 2.0}, {{0, 0}, {1, 1}, {2, 2}}, 2.0);
    auto const e = error_of([&] { t.filter_path({0.1}); });
    EXPECT_EQ(e.category, "trajectory");
    EXPECT_EQ(e.message, "Mismatch of degrees_of_freedom, trajectory has '2', while max_distance has '1'.");
    // A negative distance and NaN are refused too. NaN needs care because a plain test for less
    // than zero is false for it.
    EXPECT_EQ(error_of([&] { t.filter_path({0.1, -0.1}); }).category, "trajectory");
    EXPECT_EQ(error_of([&] { t.filter_path({std::nan(""), 0.1}); }).category, "trajectory");
}

TEST(TrajectoryJson, CompactTextWithSortedKeysAndRoundTrip) {
    // These values have exact binary forms, so the expected text stays short and the round trip
    // can be compared exactly.
    Trajectory t = make({0.0, 0.5}, {{0.25, -1.0}, {0.5, 2.0}}, 0.5);
    t.id = "run-7";
    t.motion = "pick";
    // Keys come out in alphabetical order because nlohmann::json keeps objects in a sorted map by
    // default, not because of the order in which the fields are written.
    EXPECT_EQ(t.to_json(),
              R"({"accelerations":[[25.0,-100.0],[50.0,200.0]],"degrees_of_freedom":2,"duration":0.5,)"
              R"("id":"run-7","motion":"pick","positions":[[0.25,-1.0],[0.5,2.0]],"times":[0.0,0.5],)"
              R"("velocities":[[2.5,-10.0],[5.0,20.0]]})");
    expect_same(Trajectory::from_json(t.to_json()), t);

    nlohmann::json j = t;
    // The id and motion are the optional keys: absent, they read as empty strings, and writing
    // puts them back as empty strings.
    j.erase("id");
    j.erase("motion");
    Trajectory const bare = j.get<Trajectory>();
    EXPECT_TRUE(bare.id.empty());
    EXPECT_TRUE(bare.motion.empty());
    nlohmann::json const again = bare;
    EXPECT_EQ(again["id"], "");
    EXPECT_EQ(again["motion"], "");
}

// A value that is no number was written as null, and the saved document
// could not be read back: the trajectory is refused before anything is written.
TEST(TrajectoryJson, ValuesThatAreNoNumbersAreRefusedBeforeWriting) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // spoil plants a single bad value in an otherwise valid trajectory; message is just the middle
    // of the expected text, completed in the loop.
    struct Case {
        char const* name;
        std::function<void(Trajectory&)> spoil;
        std::string message;
    };
    // The message names the list and the sample but not the joint: a NaN in positions[0][1] is
    // reported as positions at sample '0'. NaN and infinities of both signs are covered.
    std::vector<Case> const cases{
        {"duration", [&](Trajectory& t) { t.duration = inf; }, "duration is"},
        {"time", [&](Trajectory& t) { t.times[1] = nan; }, "time at sample '1' is"},
        {"position", [&](Trajectory& t) { t.positions[0][1] = nan; }, "positions at sample '0' are"},
        {"velocity", [&](Trajectory& t) { t.velocities[1][0] = -inf; }, "velocities at sample '1' are"},
        {"acceleration", [&](Trajectory& t) { t.accelerations[1][1] = nan; }, "accelerations at sample '1' are"},
    };
    velkor::testing::TempFolder folder;
    for (auto const& c : cases) {
        Trajectory t = make({0.0, 0.5}, {{0.25, -1.0}, {0.5, 2.0}}, 0.5);
        c.spoil(t);
        std::string const message = "The trajectory cannot be written as JSON: its " + c.message + " not finite.";
        auto const text = error_of([&] { (void)t.to_json(); });
        EXPECT_EQ(text.category, "trajectory") << c.name;
        EXPECT_EQ(text.message, message) << c.name;
        // Each case has its own file name, so a file left by one case cannot affect the existence
        // check of another.
        auto const path = folder / (std::string(c.name) + ".json");
        EXPECT_EQ(error_of([&] { t.to_json_file(path); }).message, message) << c.name;
        // The refusal has to come before the file is opened, or an empty file would be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

TEST(TrajectoryJson, MissingRequiredKeysAreNamed) {
    nlohmann::json const full = make({0.0}, {{1.0}}, 0.0);
    for (auto const* key : {"degrees_of_freedom", "duration", "times", "positions", "velocities", "accelerations"}) {
        nlohmann::json j = full;
        // Every pass starts from a fresh complete document, so exactly one key is missing and the
        // message can name it. The optional id and motion are not in the list.
        j.erase(key);
        auto const e = error_of([&] { j.get<Trajectory>(); });
        EXPECT_EQ(e.category, "trajectory") << key;
        EXPECT_EQ(e.message, std::string("Missing key '") + key + "' in trajectory.") << key;
    }
}

TEST(TrajectoryJson, InconsistentDocumentsAreRejected) {
    // value replaces the entry under key in a valid document of two samples and one joint; message
    // is what reading the result must report.
    struct Case {
        char const* name;
        char const* key;
        nlohmann::json value;
        char const* message;
    };
    // Rows are held against the stated joint count, not against each other: a count of 2 already
    // fails at sample '0', while one overlong second row fails at sample '1'.
    std::vector<Case> const cases{
        {"short positions",
         "positions",
         {{1.0}},
         "Mismatch of samples, trajectory has '2' times, while positions has '1'."},
        {"long velocities",
         "velocities",
         {{1.0}, {2.0}, {3.0}},
         "Mismatch of samples, trajectory has '2' times, while velocities has '3'."},
        {"short accelerations", "accelerations", nlohmann::json::array(),
         "Mismatch of samples, trajectory has '2' times, while accelerations has '0'."},
        {"joint count",
         "positions",
         {{1.0}, {2.0, 3.0}},
         "Mismatch of degrees_of_freedom, trajectory has '1', while sample '1' of positions has '2'."},
        {"wrong dof", "degrees_of_freedom", 2,
         "Mismatch of degrees_of_freedom, trajectory has '2', while sample '0' of positions has '1'."},
        {"negative dof", "degrees_of_freedom", -1, "Invalid degrees_of_freedom '-1' of trajectory."},
        {"fractional dof", "degrees_of_freedom", 1.5, "Invalid degrees_of_freedom '1.5' of trajectory."},
        {"decreasing times",
         "times",
         {0.5, 0.25},
         "Times of a trajectory must not decrease, but sample '1' at '0.25' follows '0.5'."},
        {"infinite time",
         "times",
         {0.0, std::numeric_limits<double>::infinity()},
         "Times of a trajectory must be finite numbers, but sample '1' is at 'inf'."},
    };
    nlohmann::json const full = make({0.0, 0.5}, {{1.0}, {2.0}}, 0.5);
    for (auto const& c : cases) {
        nlohmann::json j = full;
        j[c.key] = c.value;
        auto const e = error_of([&] { j.get<Trajectory>(); });
        EXPECT_EQ(e.category, "trajectory") << c.name;
        EXPECT_EQ(e.message, c.message) << c.name;
    }

    // A value of the wrong JSON type and text that is not valid JSON surface as the exceptions of
    // nlohmann::json, not as a VelkorError, so callers of from_json have to expect both families.
    nlohmann::json wrong_type = full;
    wrong_type["times"] = "soon";
    EXPECT_THROW(wrong_type.get<Trajectory>(), nlohmann::json::type_error);
    EXPECT_THROW(Trajectory::from_json("{\"times\": [0] // no comments\n}"), nlohmann::json::parse_error);
}

TEST(TrajectoryJson, SizesAreCheckedAgainstTheDataBeforeUse) {
    // A joint count is checked against the samples; a document without
    // samples may claim at most 1024 joints. Deep documents are refused while
    // they are parsed.
    struct Case {
        char const* name;
        std::string text;
        std::string message;
    };
    // Starts with a comma and closes the object, so it completes a text that has opened with the
    // joint count alone.
    std::string const empty_lists = R"(, "duration": 0, "times": [], "positions": [], "velocities": [], "accelerations": []})";
    // An empty message means the document is accepted. In the nested case, 128 arrays inside the
    // outer object make 129 levels, one over the limit.
    std::vector<Case> const cases{
        {"a billion joints and empty lists", R"({"degrees_of_freedom": 1000000000)" + empty_lists,
         "Invalid degrees_of_freedom '1000000000' of trajectory: one without samples has at most 1024."},
        {"1024 joints and empty lists", R"({"degrees_of_freedom": 1024)" + empty_lists, ""},
        {"a billion joints and one sample",
         R"({"degrees_of_freedom": 1000000000, "duration": 0, "times": [0], "positions": [[0]], "velocities": [[0]], "accelerations": [[0]]})",
         "Mismatch of degrees_of_freedom, trajectory has '1000000000', while sample '0' of positions has '1'."},
        {"nested 129 deep", R"({"degrees_of_freedom": 1, "id": )" + std::string(128, '[') + std::string(128, ']') + "}",
         "The trajectory document is nested deeper than the limit of 128 levels."},
    };
    for (auto const& c : cases) {
        // Stays empty when nothing is thrown, which is what the accepted case expects. error_of
        // does not fit here because it reports a failure when there is no error.
        std::string message;
        try {
            Trajectory::from_json(c.text);
        } catch (velkor::VelkorError const& e) {
            EXPECT_EQ(e.category, "trajectory") << c.name;
            message = e.message;
        }
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(TrajectoryJson, FilesRoundTripAndReportFailures) {
    Trajectory const t = make({0.0, 0.5}, {{1.0, 2.0}, {3.0, 4.0}}, 0.5);
    velkor::testing::TempFolder const scratch;
    auto const path = scratch / "trajectory.json";
    t.to_json_file(path);
    // The file holds the same text as to_json plus one closing newline.
    EXPECT_EQ(velkor::testing::read_file(path), t.to_json() + "\n");
    expect_same(Trajectory::from_json_file(path), t);

    // The parent folder is absent as well, so writing cannot create the file, and reading and
    // writing fail with the same message.
    auto const missing = std::filesystem::path("/nonexistent-velkor-dir/t.json");
    auto const read = error_of([&] { Trajectory::from_json_file(missing); });
    EXPECT_EQ(read.category, "file");
    EXPECT_EQ(read.message, "Failed to open trajectory file at '/nonexistent-velkor-dir/t.json'");
    auto const folder = std::filesystem::temp_directory_path();  // opens as a stream, but is no file to read
    EXPECT_EQ(error_of([&] { Trajectory::from_json_file(folder); }).message,
              "Failed to open trajectory file at '" + folder.string() + "'");
    auto const write = error_of([&] { t.to_json_file(missing); });
    EXPECT_EQ(write.category, "file");
    EXPECT_EQ(write.message, read.message);

    // On Linux this device opens normally but fails every write as if the disk were full, which
    // separates write errors from open errors. Systems without it skip the check.
    if (std::filesystem::exists("/dev/full")) {
        auto const full = error_of([&] { t.to_json_file("/dev/full"); });
        EXPECT_EQ(full.category, "file");
        EXPECT_EQ(full.message, "Failed to write trajectory file at '/dev/full'.");
    }
}

TEST(TrajectoryTable, LayoutAndPrecision) {
    struct Case {
        char const* name;
        Trajectory trajectory;
        std::string expected;
    };
    // The rule is 84 characters wide whatever the joint count; the tables below with one, two and
    // three joints share it.
    std::string const rule(84, '-');
    std::string const head = "Step  | Time [s] | Joint Positions [rad]\n";

    Trajectory example = make({0.0}, {{0.5, -1.25}}, 0.0);

    // The first row's time keeps six digits; every later number has four.
    Trajectory precise = make({0.1234567, 1.2345678}, {{3.14159265}, {-2.7182818}}, 1.2345678);
    precise.motion = "pick";
    precise.id = "42";

    // Without samples the header still shows all three joints and the two rules follow each other
    // directly. The duration is then the first number with decimals to be printed and keeps six
    // digits, 2.71828.
    Trajectory empty(3);
    empty.duration = 2.7182818;

    // The motion and the ID appear in the last line of the one trajectory that has them and are
    // left out, separators included, where they are empty.
    std::vector<Case> const cases{
        {"example", example,
         head + "      |          |        1 |        2\n" + rule + "\n" +
             "    0 |        0 |      0.5 |    -1.25\n" + rule + "\nDuration: 0 [s]\n"},
        {"precision", precise,
         head + "      |          |        1\n" + rule + "\n" + "    0 | 0.123457 |    3.142\n" +
             "    1 |    1.235 |   -2.718\n" + rule + "\nDuration: 1.235 [s]  |  for Motion: pick  |  with ID: 42\n"},
        {"no samples", empty,
         head + "      |          |        1 |        2 |        3\n" + rule + "\n" + rule +
             "\nDuration: 2.71828 [s]\n"},
    };
    for (auto const& c : cases) EXPECT_EQ(c.trajectory.as_table(), c.expected) << c.name;
}

TEST(TrajectoryTable, IgnoresTheGlobalLocale) {
    // Under this locale a stream would write 1234.5 as 1.234,5. The string "\3" is a single
    // character of value 3, meaning groups of three digits.
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    Trajectory const t = make({0.5, 1000.25}, {{1234.5}, {-0.25}}, 1000.25);
    std::string const plain = t.as_table();
    // The locale takes ownership of the facet, so the new needs no delete. A stream picks up the
    // global locale when it is constructed, so the table has to be made again while this one is
    // installed.
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string const localised = t.as_table();
    // The global locale belongs to the whole process, so it is restored before the checks and
    // later tests do not run under it.
    std::locale::global(previous);
    EXPECT_EQ(localised, plain);
    // Makes sure the table contains a number of four digits, without which the grouping would have
    // had nothing to change.
    EXPECT_NE(plain.find("1000"), std::string::npos);
}
