/*
 * Computes a time-synchronised trajectory through a list of waypoints, with one section between
 * each pair of neighbouring positions. Boundary states and per-section limits are set first; a
 * step 1 solve then gives each enabled DoF a minimum duration and its blocked intervals, from
 * which the section picks one duration for all DoFs. When iterations are allowed, global and local
 * optimisation run next. A last pass gives each DoF a stored profile that fits the duration, or
 * solves step 2 for it. The stages share boundary_states, section_limits and sections, so resize
 * has to run before any of them.
 */
#include "velkor/tervak/waypoints_calculator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/tervak/calculation_status.hpp"
#include "velkor/tervak/position_step1.hpp"
#include "velkor/tervak/position_step2.hpp"

namespace velkor::tervak {

namespace {
// Stands for an interval that does not exist. It sorts behind every finite candidate, and
// synchronize stops as soon as it meets one.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The start state and the target of a section profile.
void set_section_ends(Profile& P, BoundaryState const& start, BoundaryState const& end) {
    // Only index 0 of the state arrays is written here; the later entries are left as they were
    // for the step 1 or step 2 solver to handle.
    P.p[0] = start.position;
    P.v[0] = start.velocity;
    P.a[0] = start.acceleration;
    P.pf = end.position;
    P.vf = end.velocity;
    P.af = end.acceleration;
}

}  // namespace

void WaypointsCalculator::OptimizerState::reset(double duration) {
    global_iteration = 0;
    local_iteration = 0;
    initial_duration = duration;
    std::fill(step_sizes.begin(), step_sizes.end(), 1e-6);
}

// Every DoF counts as enabled until set_boundaries_and_limits copies the flags from the input.
WaypointsCalculator::WaypointsCalculator(std::size_t dofs) : degrees_of_freedom(dofs), dof_enabled(dofs, 1) {}

// Sizes the buffers ahead of time. The number is not a hard cap, because both calculate overloads
// resize again to the waypoint count of their input.
WaypointsCalculator::WaypointsCalculator(std::size_t dofs, std::size_t max_number_of_waypoints)
    : WaypointsCalculator(dofs) {
    resize(max_number_of_waypoints);
}

// For n waypoints there are n + 1 sections and n + 2 boundary states, since the start and the
// target count as states too: 2 waypoints give 3 sections and 4 states. Section i runs from state
// i to state i + 1, and waypoint k is state k + 1.
void WaypointsCalculator::resize(std::size_t n) {
    const std::size_t dofs = degrees_of_freedom;
    optimizer_state.step_sizes.resize(n);
    step_divisors.resize(n);
    smoothed_step_divisors.resize(n);
    motionless_sections.resize(n + 1);
    changed_at.resize(n);
    idle_at.resize(n);
    block_priority.resize(2 * dofs);
    stepping_dofs.reserve(dofs);
    still_dofs.reserve(dofs);
    stepping_blocks.reserve(2 * dofs);
    Synchronization fresh;
    fresh.degrees_of_freedom = dofs;
    sections.resize(n + 1, fresh);
    trial_sections.resize(n + 1, fresh);
    section_limits.resize(n + 1);
    boundary_states.resize(n + 2);
    unknown_states.resize(n);
    for (auto& limits : section_limits) {
        limits.resize(dofs);
    }
    for (auto& states : boundary_states) {
        states.resize(dofs);
    }
    for (auto& unknowns : unknown_states) {
        unknowns.resize(dofs);
    }
    // The outer resize applies the fresh record only to added elements, so records that already
    // existed get their sizes here. Each DoF has three candidate slots: its minimum duration and
    // the right ends of its intervals a and b.
    for (auto* records : {&sections, &trial_sections}) {
        for (auto& record : *records) {
            record.degrees_of_freedom = dofs;
            record.blocks.resize(dofs);
            record.candidate_durations.resize(3 * dofs);
            record.candidate_order.resize(3 * dofs);
        }
    }
}

// Finds the shortest candidate duration that no DoF blocks. Only minimum durations and right ends
// of blocked intervals need testing, because the set of durations open to all DoFs can only begin
// at one of those. Returns false when every finite candidate is blocked.
bool WaypointsCalculator::Synchronization::synchronize() {
    const std::size_t n = degrees_of_freedom;
    if (n == 0) {
        duration = 0.0;
        limiting_dof.reset();
        return true;
    }
    // A single DoF has nobody to wait for, so its minimum duration is taken without looking at
    // intervals.
    if (n == 1) {
        limiting_dof = 0;
        duration = blocks[0].t_min;
        return true;
    }
    bool any_interval = false;
    for (std::size_t i = 0; i < n; ++i) {
        Block const& B = blocks[i];
        // The slot encodes its origin: index % n is the DoF and index / n the kind, 0 for t_min, 1
        // for interval a and 2 for interval b.
        candidate_durations[i] = B.t_min;
        candidate_durations[n + i] = B.a ? B.a->right : infinity;
        candidate_durations[2 * n + i] = B.b ? B.b->right : infinity;
        any_interval = any_interval || B.a || B.b;
    }
    // Without intervals the last two thirds would all be infinite, so they are left out of the
    // sort.
    const std::size_t considered = any_interval ? 3 * n : n;
    for (std::size_t i = 0; i < considered; ++i) {
        candidate_order[i] = i;
    }
    std::sort(candidate_order.begin(), candidate_order.begin() + considered,
              [&](std::size_t x, std::size_t y) { return candidate_durations[x] < candidate_durations[y]; });
    // The first n - 1 positions can be skipped: at least one t_min still lies at or behind such a
    // position, so a shorter candidate would be too short for that DoF. With t_min 1.0 and 2.0 and
    // an interval a of DoF 0 ending at 2.5, the order is 1.0, 2.0, 2.5. The search starts at 2.0;
    // if DoF 0 blocks it, 2.5 comes next from slot 2, giving limiting_dof 0 and limiting_kind 1.
    for (std::size_t position = n - 1; position < considered; ++position) {
        const std::size_t index = candidate_order[position];
        const double c = candidate_durations[index];
        if (!std::isfinite(c)) {
            break;
        }
        bool blocked = false;
        for (std::size_t i = 0; i < n && !blocked; ++i) {
            blocked = blocks[i].is_blocked(c);
        }
        if (!blocked) {
            duration = c;
            limiting_dof = index % n;
            limiting_kind = index / n;
            return true;
        }
    }
    return false;
}

void WaypointsCalculator::set_boundaries_and_limits(InputParameter const& input) {
    const std::size_t n = input.intermediate_positions.size();
    const std::size_t dofs = degrees_of_freedom;
    for (std::size_t d = 0; d < dofs; ++d) {
        dof_enabled[d] = input.enabled[d] ? 1 : 0;
        boundary_states[0][d] = {input.current_position[d], input.current_velocity[d], input.current_acceleration[d]};
        for (std::size_t k = 1; k <= n; ++k) {
            // Waypoints begin at rest. Start states or caller-given states are written over these
            // zeros afterwards, so this method must run before either.
            boundary_states[k][d] = {input.intermediate_positions[k - 1][d], 0.0, 0.0};
        }
        boundary_states[n + 1][d] = {input.target_position[d], input.target_velocity[d], input.target_acceleration[d]};
    }
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t d = 0; d < dofs; ++d) {
            SectionLimits& l = section_limits[i][d];
            auto section_value = [&](auto const& field) -> std::optional<double> {
                if (field) {
                    return (*field)[i][d];
                }
                return std::nullopt;
            };
            const auto max_v = section_value(input.per_section_max_velocity);
            const auto min_v = section_value(input.per_section_min_velocity);
            const auto max_a = section_value(input.per_section_max_acceleration);
            const auto min_a = section_value(input.per_section_min_acceleration);
            const auto max_j = section_value(input.per_section_max_jerk);
            l.max_velocity = max_v ? *max_v : input.max_velocity[d];
            // A lower limit is looked up in the order section minimum, negated section maximum,
            // global minimum, negated global maximum. A section maximum therefore outranks the
            // global minimum: with a global minimum of -1 and only a section maximum of 0.5, the
            // result is -0.5. Acceleration follows the same order.
            l.min_velocity = min_v ? *min_v
                                   : (max_v ? -*max_v
                                            : (input.min_velocity ? (*input.min_velocity)[d] : -input.max_velocity[d]));
            l.max_acceleration = max_a ? *max_a : input.max_acceleration[d];
            l.min_acceleration =
                min_a ? *min_a
                      : (max_a ? -*max_a
                               : (input.min_acceleration ? (*input.min_acceleration)[d] : -input.max_acceleration[d]));
            l.max_jerk = max_j ? *max_j : input.max_jerk[d];
        }
    }
}

// Takes profiles and boundaries as arguments, so the caller decides which set of states is solved;
// the limits always come from section_limits. The ends are stored in the profile before the solver
// fills it, because compute_section_profiles later compares them with the boundary states.
bool WaypointsCalculator::run_step1(std::vector<std::vector<Profile>>& profiles, std::size_t i, std::size_t d,
                                    std::vector<std::vector<BoundaryState>> const& boundaries, Block& block) {
    Profile& P = profiles[i][d];
    BoundaryState const& start = boundaries[i][d];
    BoundaryState const& end = boundaries[i + 1][d];
    SectionLimits const& l = section_limits[i][d];
    set_section_ends(P, start, end);
    PositionStep1 step(start.position, start.velocity, start.acceleration, end.position, end.velocity,
                       end.acceleration, l.max_velocity, l.min_velocity, l.max_acceleration, l.min_acceleration,
                       l.max_jerk);
    return step.get_profile(P, block);
}

int WaypointsCalculator::compute_minimum_durations(Trajectory& trajectory) {
    const std::size_t sections_count = sections.size();
    double total = 0.0;
    for (std::size_t i = 0; i < sections_count; ++i) {
        for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
            Block& block = sections[i].blocks[d];
            // A disabled DoF offers a duration of 0 and no intervals, so it cannot lengthen the
            // section. Its block is still written, since records are reused and could hold values
            // from an earlier run.
            if (!dof_enabled[d]) {
                block.t_min = 0.0;
                block.a.reset();
                block.b.reset();
                block.p_min = trajectory.profiles[i][d];
                continue;
            }
            if (!run_step1(trajectory.profiles, i, d, boundary_states, block)) {
                return NoMinimumDurationProfile;
            }
        }
        if (!sections[i].synchronize()) {
            return SynchronizationFailed;
        }
        total += sections[i].duration;
    }
    // Reached only when all sections succeed; a failure returns early and leaves the previous
    // value in place.
    optimizer_state.initial_duration = total;
    return Success;
}

bool WaypointsCalculator::set_start_states(IntermediateStates const& start) {
    const std::size_t n = boundary_states.size() - 2;
    auto sized = [&](std::vector<std::vector<double>> const& rows) {
        return rows.size() == n && std::all_of(rows.begin(), rows.end(), [&](std::vector<double> const& row) {
                   return row.size() == degrees_of_freedom;
               });
    };
    // Both tables are checked before anything is written, so a rejected start leaves the boundary
    // states at rest.
    if (!sized(start.velocities) || !sized(start.accelerations)) {
        return false;
    }
    find_motionless_sections();
    for (std::size_t k = 0; k < n; ++k) {
        // The ends of a section that goes nowhere stay at rest (see
        // trial_waypoint_state).
        if (motionless_sections[k] || motionless_sections[k + 1]) {
            continue;
        }
        for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
            const double v = start.velocities[k][d];
            const double a = start.accelerations[k][d];
            // A state that is no number starts from rest.
            if (dof_enabled[d] && std::isfinite(v) && std::isfinite(a)) {
                // Velocity and acceleration are taken together or not at all, and the pair is then
                // passed through keep_within_limits for this waypoint.
                BoundaryState& state = boundary_states[k + 1][d];
                state.velocity = v;
                state.acceleration = a;
                keep_within_limits(k, d, state);
            }
        }
    }
    return true;
}

void WaypointsCalculator::set_intermediate_states_at_rest() {
    // The bounds leave out the first and last state, which belong to the input's start and target.
    for (std::size_t k = 1; k + 1 < boundary_states.size(); ++k) {
        for (BoundaryState& state : boundary_states[k]) {
            state.velocity = 0.0;
            state.acceleration = 0.0;
        }
    }
}

int WaypointsCalculator::calculate(InputParameter const& input, Trajectory& trajectory, double /*delta_time*/,
                                   IntermediateStates const* start) {
    const std::size_t n = input.intermediate_positions.size();
    resize(n);
    dof_enabled.resize(degrees_of_freedom);
    trajectory.degrees_of_freedom = degrees_of_freedom;
    trajectory.resize(n);
    set_boundaries_and_limits(input);

    // The trajectory may be reused, so old brakes are cleared everywhere; below, only the first
    // section gets a new one.
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
            trajectory.profiles[i][d].brake = BrakeProfile{};
        }
    }
    for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
        Profile& P = trajectory.profiles[0][d];
        BoundaryState& b = boundary_states[0][d];
        if (!dof_enabled[d]) {
            // Set here because the first section has no predecessor to continue from. Later
            // sections of a disabled DoF are derived from this profile in
            // compute_section_profiles.
            P.set_resting(b.position, b.velocity, b.acceleration);
            continue;
        }
        SectionLimits const& l = section_limits[0][d];
        P.brake.get_position_brake_trajectory(b.velocity, b.acceleration, l.max_velocity, l.min_velocity,
                                              l.max_acceleration, l.min_acceleration, l.max_jerk);
        // Moves the start state to the end of the brake, so step 1 and step 2 solve only for what
        // follows it. This has to happen before compute_minimum_durations reads the state.
        P.brake.advance_past_brake(b.position, b.velocity, b.acceleration);
    }

    const bool optimizing = n > 0 && (max_global_iterations > 0 || max_local_iterations > 0);
    // Start states are used only when optimisation will run; otherwise the waypoints stay at rest.
    const bool warm = optimizing && start != nullptr && set_start_states(*start);
    int status = compute_minimum_durations(trajectory);
    // A start that yields no valid durations does not fail the call: the waypoints go back to rest
    // and the durations are computed once more. The braked start state is kept. Without a warm
    // start the waypoints were already at rest, so the failure is final.
    if (status != Success && warm) {
        set_intermediate_states_at_rest();
        status = compute_minimum_durations(trajectory);
    }
    if (status != Success) {
        return status;
    }

    if (optimizing) {
        // The duration is passed by value, so handing the field to its own reset keeps the total
        // just computed while the counters and step sizes start over.
        optimizer_state.reset(optimizer_state.initial_duration);
        global_optimization(trajectory.profiles);
        local_optimization(trajectory.profiles);
    }
    return compute_section_profiles(input, trajectory);
}

int WaypointsCalculator::calculate(InputParameter const& input,
                                   std::vector<std::vector<double>> const& intermediate_velocities,
                                   std::vector<std::vector<double>> const& intermediate_accelerations,
                                   Trajectory& trajectory) {
    const std::size_t n = input.intermediate_positions.size();
    // The shapes are checked before any member or the trajectory changes, so InvalidInput leaves
    // both as they were.
    if (intermediate_velocities.size() != n || intermediate_accelerations.size() != n) {
        return InvalidInput;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (intermediate_velocities[k].size() != degrees_of_freedom ||
            intermediate_accelerations[k].size() != degrees_of_freedom) {
            return InvalidInput;
        }
    }
    resize(n);
    dof_enabled.resize(degrees_of_freedom);
    trajectory.degrees_of_freedom = degrees_of_freedom;
    trajectory.resize(n);
    set_boundaries_and_limits(input);
    for (std::size_t k = 1; k <= n; ++k) {
        for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
            // The given states are used exactly as passed, without optimisation, limiting or a
            // retry from rest. This overload also computes no brake, so the first section starts
            // from the input's current state.
            boundary_states[k][d].velocity = intermediate_velocities[k - 1][d];
            boundary_states[k][d].acceleration = intermediate_accelerations[k - 1][d];
        }
    }
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
            trajectory.profiles[i][d].brake = BrakeProfile{};
            if (!dof_enabled[d] && i == 0) {
                BoundaryState const& b = boundary_states[0][d];
                trajectory.profiles[0][d].set_resting(b.position, b.velocity, b.acceleration);
            }
        }
    }
    const int status = compute_minimum_durations(trajectory);
    if (status != Success) {
        return status;
    }
    return compute_section_profiles(input, trajectory);
}

// Turns the chosen section durations into final profiles. Sections are handled in ascending order
// because a disabled DoF reads the finished profile of the section before.
int WaypointsCalculator::compute_section_profiles(InputParameter const& /*input*/, Trajectory& trajectory) {
    constexpr double eps = 8.881784197001252e-16;
    const std::size_t count = sections.size();
    for (std::size_t i = 0; i < count; ++i) {
        Synchronization const& S = sections[i];
        for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
            Profile& P = trajectory.profiles[i][j];
            if (!dof_enabled[j]) {
                if (i > 0) {
                    // Continues from the end of the previous section with
                    // constant acceleration.
                    Profile const& Q = trajectory.profiles[i - 1][j];
                    const double d = sections[i - 1].duration;
                    // The resting profile's state is advanced by the full section duration.
                    // Position 1, velocity 2, acceleration 4 and d = 0.5 give position 1 + 1 + 0.5
                    // = 2.5 and velocity 4.
                    P.set_resting(Q.p[7] + d * Q.v[7] + d * d * Q.a[7] / 2, Q.v[7] + d * Q.a[7], Q.a[7]);
                }
                continue;
            }
            Block const& B = S.blocks[j];
            BoundaryState const& from = boundary_states[i][j];
            BoundaryState const& to = boundary_states[i + 1][j];
            // The comparison is exact because set_section_ends copies boundary values unchanged; a
            // waypoint state altered since step 1 makes the block stale and sends the DoF to step
            // 2.
            Profile const& M = B.p_min;
            // Block profiles serve only when computed for these boundaries.
            const bool current = M.p[0] == from.position && M.v[0] == from.velocity &&
                                 M.a[0] == from.acceleration && M.pf == to.position && M.vf == to.velocity &&
                                 M.af == to.acceleration;
            // The brake uses up part of the section, so the profile itself has only the rest. It
            // is read before P is overwritten below.
            const double T = S.duration - P.brake.duration;
            if (current && S.limiting_dof && *S.limiting_dof == j) {
                // The limiting DoF set the section duration, so the profile behind its winning
                // candidate is taken directly, with no comparison of times.
                P = S.limiting_kind == 1 && B.a ? B.a->profile : (S.limiting_kind == 2 && B.b ? B.b->profile : B.p_min);
            } else if (current && std::abs(T - B.t_min) < eps) {
                P = B.p_min;
            } else if (current && B.a && std::abs(T - B.a->right) < eps) {
                P = B.a->profile;
            } else if (current && B.b && std::abs(T - B.b->right) < eps) {
                P = B.b->profile;
            } else {
                BoundaryState const& start = boundary_states[i][j];
                BoundaryState const& end = boundary_states[i + 1][j];
                SectionLimits const& l = section_limits[i][j];
                // The ends are written again because P may still hold those of an earlier solve.
                set_section_ends(P, start, end);
                PositionStep2 step(T, start.position, start.velocity, start.acceleration, end.position, end.velocity,
                                   end.acceleration, l.max_velocity, l.min_velocity, l.max_acceleration,
                                   l.min_acceleration, l.max_jerk);
                if (!step.get_profile(P)) {
                    // Returning here leaves the trajectory's duration and cumulative times
                    // unwritten, so they are not to be used after a failure.
                    return SynchronizationFailed;
                }
            }
        }
    }
    // Each entry is the end time of its section: durations 1.5 and 2.0 give 1.5 and 3.5, and the
    // last one equals the total duration.
    double time = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        time += sections[i].duration;
        trajectory.cumulative_times[i] = time;
    }
    trajectory.duration = time;
    return Success;
}

}  // namespace velkor::tervak
