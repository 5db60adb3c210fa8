/*
 * Turns one input into a single-section trajectory whose degrees of freedom finish together as far
 * as their synchronization mode asks. calculate first finds each DOF's minimum-duration profile
 * and its blocked durations, then synchronize picks the first candidate duration that no
 * synchronised DOF blocks. After that synchronize_phases tries to scale the limiting profile onto
 * the other DOFs, and where this does not settle everything, DOFs are solved again for the common
 * duration. The member vectors are work space shared by these steps, so the helpers rely on
 * calculate having filled them.
 */
#include "velkor/tervak/target_calculator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/tervak/calculation_status.hpp"
#include "velkor/tervak/position_step1.hpp"
#include "velkor/tervak/position_step2.hpp"
#include "velkor/tervak/velocity_step1.hpp"
#include "velkor/tervak/velocity_step2.hpp"

namespace velkor::tervak {

namespace {
constexpr double eps = 2.220446049250313e-16;
constexpr double longest_synchronized_duration = 7600.0;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The next multiple of the control period at or above the duration.
double round_up(double duration, double delta_time) {
    // Infinity stands for a missing candidate in synchronize and has to pass through unchanged,
    // since fmod would turn it into NaN. For a finite value, 1.1 with a period of 0.25 leaves 0.1
    // and becomes 1.25.
    if (!(delta_time > 0) || !std::isfinite(duration)) {
        return duration;
    }
    const double r = std::fmod(duration, delta_time);
    return r > 0 ? duration + (delta_time - r) : duration;
}

// The block of a DOF whose start needs a brake only because its velocity
// would pass a limit while the acceleration is removed, and which can also
// reach its target without the brake, before the velocity turns, sooner than
// with it. The direct motions exist only up to the turn, so the block claims
// just the fastest of them: the durations from there to the braked minimum
// are blocked, and the braked intervals follow (two merged into one where
// there are two: that blocks more than needed, but never claims a duration
// that no profile takes).
void prepend_direct_motion(Block& braked, Block const& direct) {
    // Has to be worked out before braked.a is overwritten below. An interval's profile belongs to
    // its right end, so a merged interval takes the profile of whichever ends later.
    std::optional<Block::Interval> later = braked.a ? braked.a : braked.b;
    if (braked.a && braked.b) {
        Block::Interval const& last = braked.a->right > braked.b->right ? *braked.a : *braked.b;
        later = Block::Interval{std::min(braked.a->left, braked.b->left), last.right, last.profile};
    }
    // Uses the braked minimum before the last two lines replace it. With a direct minimum of 1, a
    // braked minimum of 3 and braked intervals 4 to 5 and 6 to 7, the result is t_min = 1, a from
    // 1 to 3 and b from 4 to 7.
    braked.a = Block::Interval{direct.t_min, braked.t_min, braked.p_min};
    braked.b = later;
    braked.p_min = direct.p_min;
    braked.t_min = direct.t_min;
}
}  // namespace

// Each DOF can offer three durations, its minimum and the right ends of its two intervals, and one
// more slot holds the requested minimum duration; hence 3 * dofs + 1.
TargetCalculator::TargetCalculator(std::size_t dofs)
    : phase_jerks(dofs), position_differences(dofs), candidate_durations(3 * dofs + 1),
      candidate_order(3 * dofs + 1), blocks(dofs), effective_min_velocity(dofs), effective_min_acceleration(dofs),
      dof_control_interface(dofs, ControlInterface::Position), dof_synchronization(dofs, Synchronization::Phase),
      dof_enabled(dofs, 0), dof_direct_start(dofs, 0), degrees_of_freedom(dofs) {}

int TargetCalculator::calculate(InputParameter const& input, Trajectory& trajectory, double delta_time) {
    const std::size_t n = degrees_of_freedom;
    trajectory.degrees_of_freedom = n;
    trajectory.resize(0);
    auto& profiles = trajectory.profiles[0];

    for (std::size_t i = 0; i < n; ++i) {
        Profile& P = profiles[i];
        Block& B = blocks[i];
        dof_enabled[i] = input.enabled[i] ? 1 : 0;
        if (!input.enabled[i]) {
            // Disabled DOFs take part in the synchronisation like DOFs
            // without synchronisation: they never block a duration.
            dof_synchronization[i] = Synchronization::None;
            // The profile holds the current state throughout, and the empty block with a minimum
            // of zero keeps the DOF from influencing the common duration.
            P.set_resting(input.current_position[i], input.current_velocity[i], input.current_acceleration[i]);
            B.p_min = P;
            B.t_min = 0.0;
            B.a.reset();
            B.b.reset();
            continue;
        }

        // Lower limits are signed values; without explicit ones the negated upper limits are used.
        // They are stored because the later stages need the same values.
        effective_min_velocity[i] = input.min_velocity ? (*input.min_velocity)[i] : -input.max_velocity[i];
        effective_min_acceleration[i] =
            input.min_acceleration ? (*input.min_acceleration)[i] : -input.max_acceleration[i];
        dof_control_interface[i] =
            input.per_dof_control_interface ? (*input.per_dof_control_interface)[i] : input.control_interface;
        dof_synchronization[i] =
            input.per_dof_synchronization ? (*input.per_dof_synchronization)[i] : input.synchronization;

        const double vMax = input.max_velocity[i];
        const double vMin = effective_min_velocity[i];
        const double aMax = input.max_acceleration[i];
        const double aMin = effective_min_acceleration[i];
        const double jMax = input.max_jerk[i];

        P.a[0] = input.current_acceleration[i];
        P.v[0] = input.current_velocity[i];
        P.p[0] = input.current_position[i];
        P.vf = input.target_velocity[i];
        P.af = input.target_acceleration[i];
        if (dof_control_interface[i] == ControlInterface::Velocity) {
            P.brake.get_velocity_brake_trajectory(P.a[0], aMax, aMin, jMax);
        } else {
            P.pf = input.target_position[i];
            P.brake.get_position_brake_trajectory(P.v[0], P.a[0], vMax, vMin, aMax, aMin, jMax);
        }
        // A brake of a start inside every limit only keeps the velocity
        // from passing its limit later on; the target may come first.
        const double v0 = P.v[0];
        // v0 and a0 are taken before the brake is applied, since the attempt without a brake
        // further down has to begin from this state.
        const double a0 = P.a[0];
        const bool overshoot_brake = dof_control_interface[i] == ControlInterface::Position &&
                                     (P.brake.t[0] > 0 || P.brake.t[1] > 0) && v0 <= vMax && v0 >= vMin &&
                                     a0 <= aMax && a0 >= aMin;
        // The main phases are solved from the state at the end of the brake, so this must come
        // before the step 1 solvers read P.
        P.brake.advance_past_brake(P.p[0], P.v[0], P.a[0]);

        bool found;
        if (dof_control_interface[i] == ControlInterface::Velocity) {
            VelocityStep1 step(P.v[0], P.a[0], P.vf, P.af, aMax, aMin, jMax);
            found = step.get_profile(P, B);
        } else {
            PositionStep1 step(P.p[0], P.v[0], P.a[0], P.pf, P.vf, P.af, vMax, vMin, aMax, aMin, jMax);
            found = step.get_profile(P, B);
        }
        // One DOF without a solution ends the whole calculation; the trajectory is then only
        // partly filled and must not be used.
        if (!found) {
            return NoMinimumDurationProfile;
        }
        // Cleared on each pass because the flag outlives the call and would otherwise carry over
        // from an earlier input.
        dof_direct_start[i] = 0;
        if (overshoot_brake) {
            Profile start = P;
            // The copy keeps the targets of P but drops the brake and goes back to the original
            // start state, so that its duration counts from the real start.
            start.brake = BrakeProfile{};
            start.p[0] = input.current_position[i];
            start.v[0] = v0;
            start.a[0] = a0;
            PositionStep1 step(start.p[0], v0, a0, P.pf, P.vf, P.af, vMax, vMin, aMax, aMin, jMax);
            Block direct;
            // Not for a start on the overshoot boundary, where the brake
            // is a matter of rounding and changes the duration by as much.
            if (step.get_profile(start, direct) && direct.t_min < B.t_min * (1 - 1e-9)) {
                prepend_direct_motion(B, direct);
                dof_direct_start[i] = 1;
            }
        }
    }

    const bool discrete = input.duration_discretization == DurationDiscretization::Discrete;

    // DOFs without synchronisation keep their minimum-duration profile; the
    // longest of them is a lower bound of the common duration, which must
    // still avoid the blocked durations of the synchronised DOFs.
    std::optional<std::size_t> slowest_free_dof;
    double free_duration = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (dof_enabled[i] && dof_synchronization[i] == Synchronization::None) {
            // The later loop skips these DOFs, so their final profile has to be set here.
            profiles[i] = blocks[i].p_min;
            const double t_min = discrete ? round_up(blocks[i].t_min, delta_time) : blocks[i].t_min;
            if (!slowest_free_dof || t_min > free_duration) {
                free_duration = t_min;
                slowest_free_dof = i;
            }
        }
    }
    std::optional<double> lower_bound = input.minimum_duration;
    // A free DOF only becomes the bound if it takes strictly longer than the requested minimum
    // duration; on a tie the request stays in charge.
    const bool free_dof_bounds = slowest_free_dof && (!lower_bound || free_duration > *lower_bound);
    if (free_dof_bounds) {
        lower_bound = free_duration;
    }

    std::optional<std::size_t> limiting_dof;
    // Besides the duration, this fills the profile of the limiting DOF, the one whose candidate
    // was chosen.
    if (!synchronize(lower_bound, trajectory.duration, limiting_dof, profiles, discrete, delta_time)) {
        return SynchronizationFailed;
    }
    // synchronize returns no limiting DOF when the lower bound itself was chosen. If that bound
    // came from a free DOF, this DOF sets the duration, and its profile can serve as the model for
    // phase synchronisation.
    if (!limiting_dof && free_dof_bounds) {
        limiting_dof = slowest_free_dof;
    }

    trajectory.cumulative_times[0] = trajectory.duration;

    // Written as a negated comparison so that a NaN duration is rejected too.
    if (!(trajectory.duration <= longest_synchronized_duration)) {
        return DurationTooLong;
    }

    // Nothing needs time here, so the minimum profiles already fit and the solvers for a given
    // duration are not called with zero.
    if (trajectory.duration == 0.0) {
        for (std::size_t i = 0; i < n; ++i) {
            profiles[i] = blocks[i].p_min;
        }
        return Success;
    }

    const bool all_none = std::all_of(dof_synchronization.begin(), dof_synchronization.end(),
                                      [](Synchronization s) { return s == Synchronization::None; });
    if (!discrete && all_none) {
        return Success;
    }

    const bool any_phase = std::any_of(dof_synchronization.begin(), dof_synchronization.end(),
                                       [](Synchronization s) { return s == Synchronization::Phase; });
    // On success every DOF has its final profile. On failure some profiles may already hold copied
    // phase times, which the loop below replaces by solving those DOFs for the common duration.
    if (limiting_dof && any_phase && synchronize_phases(input, trajectory, *limiting_dof)) {
        return Success;
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!dof_enabled[i]) {
            continue;
        }
        // In continuous mode the limiting DOF already has the profile that gave the duration. In
        // discrete mode the duration may have been rounded up, so even that DOF has to be fitted
        // again.
        if (dof_synchronization[i] == Synchronization::None || (!discrete && limiting_dof && *limiting_dof == i)) {
            continue;
        }
        Profile& P = profiles[i];
        Block const& B = blocks[i];
        // The brake runs before the main phases and its length is fixed, so the solvers get only
        // the time left after it.
        const double T = trajectory.duration - P.brake.duration;

        // A DOF that ends at rest can arrive early and wait there, so it keeps its fastest
        // profile. With a nonzero target velocity or acceleration it has to arrive on time.
        if (dof_synchronization[i] == Synchronization::TimeIfNecessary && std::abs(input.target_velocity[i]) < eps &&
            std::abs(input.target_acceleration[i]) < eps) {
            P = B.p_min;
            continue;
        }
        // dof_direct_start is only set together with B.a, whose right end is the braked minimum,
        // so the access is valid whenever the flag is set.
        if (dof_direct_start[i] && trajectory.duration < B.a->right) {
            // Shorter than the braked minimum (a DOF without synchronisation
            // stretched to a control period, or the direct minimum itself):
            // only a motion without the brake can take it.
            const bool at_minimum = std::abs(trajectory.duration - B.t_min) < eps;
            // This also brings back the start state without the brake, which is why the solver
            // below gets the full duration and not T.
            P = B.p_min;
            if (!at_minimum) {
                PositionStep2 step(trajectory.duration, P.p[0], P.v[0], P.a[0], P.pf, P.vf, P.af,
                                   input.max_velocity[i], effective_min_velocity[i], input.max_acceleration[i],
                                   effective_min_acceleration[i], input.max_jerk[i]);
                if (!step.get_profile(P)) {
                    return SynchronizationFailed;
                }
            }
            continue;
        }
        if (std::abs(T - B.t_min) < eps) {
            P = B.p_min;
            continue;
        }
        if (B.a && std::abs(T - B.a->right) < eps) {
            P = B.a->profile;
            continue;
        }
        if (B.b && std::abs(T - B.b->right) < eps) {
            P = B.b->profile;
            continue;
        }

        const double vMax = input.max_velocity[i];
        const double vMin = effective_min_velocity[i];
        const double aMax = input.max_acceleration[i];
        const double aMin = effective_min_acceleration[i];
        const double jMax = input.max_jerk[i];
        bool found;
        // The velocity interface has no target position, so its solver takes neither positions nor
        // velocity limits.
        if (dof_control_interface[i] == ControlInterface::Velocity) {
            VelocityStep2 step(T, P.v[0], P.a[0], P.vf, P.af, aMax, aMin, jMax);
            found = step.get_profile(P);
        } else {
            PositionStep2 step(T, P.p[0], P.v[0], P.a[0], P.pf, P.vf, P.af, vMax, vMin, aMax, aMin, jMax);
            found = step.get_profile(P);
        }
        if (!found) {
            return SynchronizationFailed;
        }
    }
    return Success;
}

// Gives the Phase DOFs the time pattern of the limiting DOF with scaled jerk, so that they move
// along a straight line together. Returns true only if no DOF is left for calculate to solve; on
// false the caller falls back to solving each DOF for the common duration.
bool TargetCalculator::synchronize_phases(InputParameter const& input, Trajectory& trajectory,
                                          std::size_t limiting_dof) {
    auto& profiles = trajectory.profiles[0];
    Profile const& P_L = profiles[limiting_dof];
    // The limiting profile must span the common duration (a duration rounded
    // up to the control period does not).
    if (std::abs(P_L.t_sum[6] + P_L.brake.duration - trajectory.duration) > 1e-12) {
        return false;
    }
    // Besides testing the input, this call fills phase_jerks, which the loop below reads.
    if (!is_input_collinear(input, input.max_jerk, P_L.direction, limiting_dof)) {
        return false;
    }

    bool all_passed = true;
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        if (!dof_enabled[i] || i == limiting_dof || dof_synchronization[i] != Synchronization::Phase) {
            continue;
        }
        Profile& P = profiles[i];
        // Only the durations and the jerk pattern are copied. The start state of P stays its own,
        // and the check further down works out whether it reaches its target with the scaled jerk.
        P.t = P_L.t;
        P.jerk_pattern = P_L.jerk_pattern;
        const double J = phase_jerks[i];
        // The scaled jerk must respect this DOF's own limit, with a small allowance for rounding.
        // The brakes must last equally long, or the copied phases would be shifted in time against
        // those of the limiting DOF.
        bool passed = std::abs(J) < std::abs(input.max_jerk[i]) + 1e-12 &&
                      P.brake.duration == P_L.brake.duration;
        if (passed) {
            const double vMax = input.max_velocity[i];
            const double vMin = effective_min_velocity[i];
            const double aMax = input.max_acceleration[i];
            const double aMin = effective_min_acceleration[i];
            using JP = Profile::JerkPattern;
            using LC = Profile::LimitCase;
            if (dof_control_interface[i] == ControlInterface::Velocity) {
                passed = P.jerk_pattern == JP::UpDownDownUp
                             ? P.check_velocity_control<JP::UpDownDownUp, LC::None>(J, aMax, aMin)
                             : P.check_velocity_control<JP::UpDownUpDown, LC::None>(J, aMax, aMin);
                // The velocity interface has no position to aim for, so the position reached
                // becomes the target.
                P.pf = P.p[7];
            } else {
                passed = P.jerk_pattern == JP::UpDownDownUp
                             ? P.check<JP::UpDownDownUp, LC::None>(J, vMax, vMin, aMax, aMin)
                             : P.check<JP::UpDownUpDown, LC::None>(J, vMax, vMin, aMax, aMin);
            }
        }
        P.limit_case = P_L.limit_case;
        all_passed = all_passed && passed;
    }
    if (!all_passed) {
        return false;
    }
    // Time and TimeIfNecessary DOFs have not been handled here, so their presence gives false even
    // when all Phase DOFs passed.
    return std::all_of(dof_synchronization.begin(), dof_synchronization.end(), [](Synchronization s) {
        return s == Synchronization::Phase || s == Synchronization::None;
    });
}

// Chooses the smallest usable duration from a finite list: each DOF's minimum, the right ends of
// its blocked intervals and the requested minimum. These suffice because the allowed durations can
// only begin at such points. Returns false if every candidate is blocked, too short or infinite.
bool TargetCalculator::synchronize(std::optional<double> minimum_duration, double& duration,
                                   std::optional<std::size_t>& limiting_dof, std::vector<Profile>& profiles,
                                   bool discrete_duration, double delta_time) {
    const std::size_t n = degrees_of_freedom;
    if (n == 0) {
        duration = minimum_duration ? std::max(0.0, *minimum_duration) : 0.0;
        return true;
    }
    // A single DOF with nothing else to respect simply takes its own minimum.
    if (n == 1 && !minimum_duration && !discrete_duration) {
        limiting_dof = 0;
        duration = blocks[0].t_min;
        profiles[0] = blocks[0].p_min;
        return true;
    }

    bool any_interval = false;
    for (std::size_t i = 0; i < n; ++i) {
        Block const& B = blocks[i];
        if (dof_synchronization[i] == Synchronization::None) {
            // A zero sorts to the front and the infinities are skipped, so a DOF without
            // synchronisation cannot lengthen the duration through its own slots; its time arrives
            // as the minimum duration instead.
            candidate_durations[i] = 0.0;
            candidate_durations[n + i] = infinity;
            candidate_durations[2 * n + i] = infinity;
        } else {
            candidate_durations[i] = B.t_min;
            candidate_durations[n + i] = B.a ? B.a->right : infinity;
            candidate_durations[2 * n + i] = B.b ? B.b->right : infinity;
            any_interval = any_interval || B.a || B.b;
        }
    }
    candidate_durations[3 * n] = minimum_duration ? *minimum_duration : infinity;

    if (discrete_duration) {
        // Rounding comes before sorting and before the blocking test, because a rounded value may
        // land inside a blocked interval that the exact one avoided.
        for (double& c : candidate_durations) {
            c = round_up(c, delta_time);
        }
    }

    // Without intervals and without a requested minimum the answer is the largest t_min, so
    // sorting the first n slots is enough.
    const std::size_t considered = (!any_interval && !minimum_duration) ? n : 3 * n + 1;
    for (std::size_t i = 0; i < considered; ++i) {
        candidate_order[i] = i;
    }
    std::sort(candidate_order.begin(), candidate_order.begin() + considered,
              [&](std::size_t x, std::size_t y) { return candidate_durations[x] < candidate_durations[y]; });

    const double lower_bound = minimum_duration ? *minimum_duration : 0.0;
    // The common duration cannot be below any t_min. There are n of those in the list, so the
    // largest cannot sort before position n - 1 and the earlier entries need no test.
    for (std::size_t position = n - 1; position < considered; ++position) {
        const std::size_t index = candidate_order[position];
        const double c = candidate_durations[index];
        // Infinite entries are slots without an interval or request; the negated comparison drops
        // NaN as well.
        if (!(c >= lower_bound) || !std::isfinite(c)) {
            continue;
        }
        bool blocked = false;
        for (std::size_t i = 0; i < n && !blocked; ++i) {
            blocked = dof_synchronization[i] != Synchronization::None && blocks[i].is_blocked(c);
        }
        if (blocked) {
            continue;
        }
        duration = c;
        // The last slot is the requested minimum duration, which belongs to no DOF.
        if (index == 3 * n) {
            limiting_dof.reset();
            return true;
        }
        // Slots are laid out in three runs of n, so the index gives both the kind and the DOF.
        // With n = 3, index 7 is kind 2 of DOF 1, the right end of its interval b.
        const std::size_t kind = index / n;
        const std::size_t i = index % n;
        limiting_dof = i;
        Block const& B = blocks[i];
        profiles[i] = kind == 0 ? B.p_min : (kind == 1 ? B.a->profile : B.b->profile);
        return true;
    }
    return false;
}

// Tests whether the position differences, velocities and accelerations of the Phase DOFs are all
// multiples of one direction, and derives each DOF's jerk from it. phase_jerks is only meaningful
// after a true result, since a mismatch stops the loop partway.
bool TargetCalculator::is_input_collinear(InputParameter const& input, std::vector<double> const& jerk_limits,
                                          Profile::Direction limiting_direction, std::size_t limiting_dof) {
    const std::size_t n = degrees_of_freedom;
    if (n == 0) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        position_differences[i] = input.target_position[i] - input.current_position[i];
    }

    std::vector<double> const* reference = nullptr;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n && !reference; ++i) {
        if (dof_synchronization[i] != Synchronization::Phase) {
            continue;
        }
        // The reference is the first vector with a nonzero component at a Phase DOF. Position
        // differences count only under position control, because the velocity interface has no
        // target position.
        if (dof_control_interface[i] == ControlInterface::Position && std::abs(position_differences[i]) > eps) {
            reference = &position_differences;
        } else if (std::abs(input.current_velocity[i]) > eps) {
            reference = &input.current_velocity;
        } else if (std::abs(input.current_acceleration[i]) > eps) {
            reference = &input.current_acceleration;
        } else if (std::abs(input.target_velocity[i]) > eps) {
            reference = &input.target_velocity;
        } else if (std::abs(input.target_acceleration[i]) > eps) {
            reference = &input.target_acceleration;
        }
        // The loop stops once a reference is found, so k ends as the DOF where r is nonzero and
        // r[k] can be divided by.
        k = i;
    }
    // With every examined component zero there is no direction to scale along.
    if (!reference) {
        return false;
    }
    std::vector<double> const& r = *reference;

    for (std::size_t j = 0; j < n; ++j) {
        if (dof_synchronization[j] != Synchronization::Phase) {
            continue;
        }
        // X must be r times one common factor, taken from DOF k. With r = (2, 4), X = (1, 2) and k
        // = 0 the factor is 0.5 and 0.5 * 4 matches 2. The tolerance is absolute and tiny, so only
        // rounding differences pass.
        auto collinear = [&](std::vector<double> const& X) { return std::abs(X[j] - (X[k] / r[k]) * r[j]) <= eps; };
        if ((dof_control_interface[j] == ControlInterface::Position && !collinear(position_differences)) ||
            !collinear(input.current_velocity) || !collinear(input.current_acceleration) ||
            !collinear(input.target_velocity) || !collinear(input.target_acceleration)) {
            return false;
        }
        const double limiting_jerk =
            limiting_direction == Profile::Direction::Up ? jerk_limits[limiting_dof] : -jerk_limits[limiting_dof];
        // Scales the limiting DOF's signed jerk by the ratio of the components. With r = (2, 4),
        // DOF 1 limiting and a jerk limit of 10, DOF 0 gets 2 * 10 / 4 = 5, or -5 if the limiting
        // profile runs downward.
        phase_jerks[j] = r[j] * limiting_jerk / r[limiting_dof];
    }
    return true;
}

}  // namespace velkor::tervak
