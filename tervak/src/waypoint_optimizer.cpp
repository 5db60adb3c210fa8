// The optimiser of the waypoints calculator: moves the velocities and
// accelerations at the intermediate positions along the duration gradients,
// first all at once (global stage), then one position at a time (local
// stage). Only trials that shorten the trajectory are accepted.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "velkor/tervak/position_step3.hpp"
#include "velkor/tervak/waypoints_calculator.hpp"

namespace velkor::tervak {

namespace {
// A DOF without any gradient takes the same trial state for every step of a
// line search: its step is a zero of one sign whatever the (positive) step
// size, the step scale being at most 1 and the step sizes far from overflow.
bool steps_nowhere(WaypointsCalculator::UnknownState const& u) {
    return u.velocity_gradient == 0.0 && u.acceleration_gradient == 0.0;
}

bool same_bits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// A block is reused only when it was computed for exactly these boundaries.
bool block_matches(Block const& block, BoundaryState const& start, BoundaryState const& end) {
    Profile const& p = block.p_min;
    return same_bits(p.v[0], start.velocity) && same_bits(p.a[0], start.acceleration) &&
           same_bits(p.p[0], start.position) && same_bits(p.vf, end.velocity) && same_bits(p.af, end.acceleration) &&
           same_bits(p.pf, end.position);
}

bool limiting_changed_between(WaypointsCalculator::Synchronization const& trial,
                              WaypointsCalculator::Synchronization const& accepted) {
    return trial.limiting_dof.has_value() != accepted.limiting_dof.has_value() ||
           (trial.limiting_dof && *trial.limiting_dof != *accepted.limiting_dof);
}
}  // namespace

Profile const& WaypointsCalculator::section_profile(std::size_t i, std::size_t j) const {
    Synchronization const& S = sections[i];
    Block const& B = S.blocks[j];
    if (B.b && S.duration >= B.b->right) {
        return B.b->profile;
    }
    if (B.a && S.duration >= B.a->right) {
        return B.a->profile;
    }
    return B.p_min;
}

DurationGradient WaypointsCalculator::section_gradient(std::size_t i, std::size_t j) const {
    BoundaryState const& start = boundary_states[i][j];
    BoundaryState const& end = boundary_states[i + 1][j];
    SectionLimits const& l = section_limits[i][j];
    PositionStep3 step(start.position, start.velocity, start.acceleration, end.position, end.velocity,
                       end.acceleration, l.max_velocity, l.min_velocity, l.max_acceleration, l.min_acceleration,
                       l.max_jerk);
    return step.get_gradient(section_profile(i, j));
}

bool WaypointsCalculator::section_without_motion(std::size_t i) const {
    for (std::size_t d = 0; d < degrees_of_freedom; ++d) {
        if (dof_enabled[d] && boundary_states[i][d].position != boundary_states[i + 1][d].position) {
            return false;
        }
    }
    return true;
}

void WaypointsCalculator::find_motionless_sections() {
    for (std::size_t i = 0; i < sections.size(); ++i) {
        motionless_sections[i] = section_without_motion(i) ? 1 : 0;
    }
}

bool WaypointsCalculator::update_trial_block(std::vector<std::vector<Profile>>& profiles, std::size_t i,
                                             std::size_t j) {
    // A computation that fails leaves the block as it was, so a block that
    // matches its boundaries came from a computation for them that succeeded.
    Block& block = trial_sections[i].blocks[j];
    BoundaryState const& start = trial_boundary_states[i][j];
    BoundaryState const& end = trial_boundary_states[i + 1][j];
    if (block_matches(block, start, end)) {
        return true;
    }
    Block const& accepted = sections[i].blocks[j];
    if (block_matches(accepted, start, end)) {
        block = accepted;
        return true;
    }
    return run_step1(profiles, i, j, trial_boundary_states, block);
}

void WaypointsCalculator::trial_waypoint_state(std::size_t k, std::size_t j, double h) {
    // A section that goes nowhere (a repeated intermediate position) lasts
    // 0 s while it rests at both ends. Moving the states at its ends would
    // give it a duration of a few picoseconds for one DOF and none for
    // another, which no fixed-duration profile fills; its ends stay at rest.
    BoundaryState const& accepted = boundary_states[k + 1][j];
    if (motionless_sections[k] || motionless_sections[k + 1]) {
        trial_boundary_states[k + 1][j] = accepted;
        return;
    }
    UnknownState const& U = unknown_states[k][j];
    BoundaryState& trial = trial_boundary_states[k + 1][j];
    trial.position = accepted.position;
    trial.velocity = accepted.velocity - U.step_scale * h * U.velocity_gradient;
    trial.acceleration = accepted.acceleration - U.step_scale * h * U.acceleration_gradient;
    keep_within_limits(k, j, trial);
}

void WaypointsCalculator::keep_within_limits(std::size_t k, std::size_t j, BoundaryState& state) const {
    SectionLimits const& before = section_limits[k][j];
    SectionLimits const& after = section_limits[k + 1][j];
    double v = state.velocity;
    double a = state.acceleration;

    const double v_low = std::max(before.min_velocity, after.min_velocity) + 1e-14;
    const double v_high = std::min(before.max_velocity, after.max_velocity) - 1e-14;
    const double a_low = std::max(before.min_acceleration, after.min_acceleration) + 1e-14;
    const double a_high = std::min(before.max_acceleration, after.max_acceleration) - 1e-14;
    v = v < v_low ? v_low : std::min(v, v_high);
    a = a < a_low ? a_low : std::min(a, a_high);

    // The acceleration must be reachable without passing a velocity limit,
    // both when leaving into the next section and when arriving from the
    // previous one.
    const double J_before = before.max_jerk;
    const double J_after = after.max_jerk;
    if (a > 0 && v + a * a / (2 * J_after) > after.max_velocity - 1e-14) {
        a = std::sqrt(2 * J_after * std::max(0.0, after.max_velocity - v));
    } else {
        if (a < 0 && v - a * a / (2 * J_after) < after.min_velocity + 1e-14) {
            a = -std::sqrt(2 * J_after * std::max(0.0, v - after.min_velocity));
        }
        if (a < 0 && v + a * a / (2 * J_before) > before.max_velocity - 1e-14) {
            a = -std::sqrt(2 * J_before * std::max(0.0, before.max_velocity - v));
        }
    }
    if (a > 0 && v - a * a / (2 * J_before) < before.min_velocity + 1e-14) {
        a = std::sqrt(2 * J_before * std::max(0.0, v - before.min_velocity));
    }
    state.velocity = v;
    state.acceleration = a;
}

void WaypointsCalculator::global_optimization(std::vector<std::vector<Profile>>& profiles) {
    // Trial blocks left from an earlier calculation were computed for other
    // limits: none may be reused.
    trial_sections = sections;
    trial_boundary_states = boundary_states;
    find_motionless_sections();
    const std::size_t s = sections.size();
    std::size_t r = optimizer_state.global_iteration;
    for (; r < max_global_iterations; ++r) {
        for (auto& unknowns : unknown_states) {
            std::fill(unknowns.begin(), unknowns.end(), UnknownState{});
        }
        double total = 0.0;
        for (std::size_t i = 0; i < s; ++i) {
            for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
                if (!dof_enabled[j]) {
                    continue;
                }
                Profile const& P = section_profile(i, j);
                if (P.t_sum[6] + P.brake.duration < 0.96 * sections[i].duration) {
                    continue;
                }
                const DurationGradient G = section_gradient(i, j);
                const double c = section_limits[i][j].max_jerk * 0.125;
                if (i > 0) {
                    UnknownState& U = unknown_states[i - 1][j];
                    U.step_scale *= G.start_scale;
                    U.velocity_gradient += G.d_v0;
                    U.acceleration_gradient += G.d_a0 * c;
                }
                if (i + 1 < s) {
                    UnknownState& U = unknown_states[i][j];
                    U.step_scale *= G.end_scale;
                    U.velocity_gradient += G.d_vf;
                    U.acceleration_gradient += G.d_af * c;
                }
            }
            total += sections[i].duration;
        }
        // A non-finite gradient (a degenerate profile) must not move anything.
        for (auto& unknowns : unknown_states) {
            for (auto& U : unknowns) {
                if (!std::isfinite(U.velocity_gradient) || !std::isfinite(U.acceleration_gradient) ||
                    !std::isfinite(U.step_scale)) {
                    U = UnknownState{};
                }
            }
        }
        double new_total = total;
        bool limiting_changed = false;
        const bool ok = global_line_search(profiles, optimizer_state.step_sizes, unknown_states, new_total, total,
                                           limiting_changed);
        if (!((ok && std::abs(total - new_total) >= 1e-7) || limiting_changed || r <= 3)) {
            ++r;
            break;
        }
        // The next search starts from the accepted sections, also where a
        // block cannot be computed (it then keeps the accepted one). The
        // local stage needs no such start: it accepts no trial with a
        // missing block, and reuses trial blocks only where they match.
        if (!ok && r + 1 < max_global_iterations) {
            trial_sections = sections;
        }
    }
    optimizer_state.global_iteration = r;
}

bool WaypointsCalculator::global_line_search(std::vector<std::vector<Profile>>& profiles,
                                             std::vector<double>& step_sizes,
                                             std::vector<std::vector<UnknownState>>& unknowns, double& new_total,
                                             double total, bool& limiting_changed) {
    const std::size_t s = sections.size();
    const std::size_t n = s - 1;
    const double limit = std::min(optimizer_state.initial_duration, 1.05 * total);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
            if (dof_enabled[j] && steps_nowhere(unknowns[k][j])) {
                trial_waypoint_state(k, j, step_sizes[k]);
            }
        }
    }
    for (int attempt = 0; attempt < 12; ++attempt) {
        double penalty = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
                if (dof_enabled[j] && !steps_nowhere(unknowns[k][j])) {
                    trial_waypoint_state(k, j, step_sizes[k]);
                }
            }
            if (sections[k].limiting_dof) {
                const std::size_t L = *sections[k].limiting_dof;
                UnknownState const& U = unknowns[k][L];
                penalty += (U.velocity_gradient * U.velocity_gradient +
                            U.acceleration_gradient * U.acceleration_gradient /
                                (0.125 * section_limits[k][L].max_jerk)) *
                           step_sizes[k] * U.step_scale;
            }
        }
        descent_penalty = penalty;

        limiting_changed = false;
        bool all_ok = true;
        double trial_total = 0.0;
        for (std::size_t i = 0; i < s; ++i) {
            for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
                if (dof_enabled[j]) {
                    all_ok = update_trial_block(profiles, i, j) && all_ok;
                }
            }
            all_ok = trial_sections[i].synchronize() && all_ok;
            trial_total += trial_sections[i].duration;
            if (limiting_changed_between(trial_sections[i], sections[i])) {
                limiting_changed = true;
            }
        }

        if (all_ok && trial_total <= limit - 0.5 * penalty && trial_total > 0) {
            for (double& step : step_sizes) {
                step *= 16;
            }
            new_total = trial_total;
            boundary_states = trial_boundary_states;
            // The trial keeps the replaced sections: their blocks are reused
            // only where they still match the boundaries, so nothing is copied.
            std::swap(sections, trial_sections);
            return true;
        }

        for (std::size_t k = 0; k < n; ++k) {
            const int longer = (trial_sections[k].duration > sections[k].duration ? 1 : 0) +
                               (trial_sections[k + 1].duration > sections[k + 1].duration ? 1 : 0);
            step_divisors[k] = longer == 0 ? 4.0 : (longer == 1 ? 8.0 : 16.0);
        }
        if (n > 1) {
            for (int pass = 0; pass < 8; ++pass) {
                smoothed_step_divisors[0] = (step_divisors[0] + step_divisors[1]) / 2;
                for (std::size_t k = 1; k + 1 < n; ++k) {
                    smoothed_step_divisors[k] = (step_divisors[k - 1] + step_divisors[k] + step_divisors[k + 1]) / 3;
                }
                smoothed_step_divisors[n - 1] = (step_divisors[n - 2] + step_divisors[n - 1]) / 2;
                std::swap(step_divisors, smoothed_step_divisors);
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            step_sizes[k] /= step_divisors[k];
        }
    }
    // The trial sections go back to the accepted ones only when another
    // global search follows (see global_optimization).
    trial_boundary_states = boundary_states;
    return false;
}

double WaypointsCalculator::local_optimization(std::vector<std::vector<Profile>>& profiles) {
    const std::size_t s = sections.size();
    const std::size_t n = s - 1;
    find_motionless_sections();
    // A visit of intermediate position k depends only on the accepted states
    // at positions k - 1, k and k + 1: one that accepted nothing does so
    // again until one of these changes, and is skipped.
    std::fill(changed_at.begin(), changed_at.begin() + n, 0);
    std::fill(idle_at.begin(), idle_at.begin() + n, 0);
    std::size_t acceptances = 1;
    auto unchanged_since_idle = [&](std::size_t k) {
        const std::size_t idle = idle_at[k];
        return idle != 0 && changed_at[k] <= idle && (k == 0 || changed_at[k - 1] <= idle) &&
               (k + 1 == n || changed_at[k + 1] <= idle);
    };
    double previous = 0.0;
    double total = 0.0;
    std::size_t r = optimizer_state.local_iteration;
    for (; r < max_local_iterations; ++r) {
        double sum = 0.0;
        for (std::size_t pass = 0; pass < 2; ++pass) {
            for (std::size_t k = (r + pass) % 2; k < n; k += 2) {
                if (unchanged_since_idle(k)) {
                    sum += sections[k].duration;
                    continue;
                }
                bool accepted_any = false;
                double first = 16.0;
                double next = 1.0;
                for (int m = 0; m < 4; ++m) {
                    for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
                        UnknownState& U = unknown_states[k][j];
                        U = UnknownState{};
                        if (!dof_enabled[j]) {
                            continue;
                        }
                        Profile const& before = section_profile(k, j);
                        if (before.t_sum[6] + before.brake.duration > 0.99 * sections[k].duration) {
                            const DurationGradient G = section_gradient(k, j);
                            U.velocity_gradient += m == 0 ? 0.0 : G.d_vf;
                            U.acceleration_gradient += 0.125 * section_limits[k][j].max_jerk * G.d_af;
                        }
                        Profile const& after = section_profile(k + 1, j);
                        if (after.t_sum[6] + after.brake.duration > 0.99 * sections[k + 1].duration) {
                            const DurationGradient G = section_gradient(k + 1, j);
                            U.velocity_gradient += m == 0 ? 0.0 : G.d_v0;
                            U.acceleration_gradient += 0.125 * section_limits[k + 1][j].max_jerk * G.d_a0;
                        }
                        if (!std::isfinite(U.velocity_gradient) || !std::isfinite(U.acceleration_gradient)) {
                            U = UnknownState{};
                        }
                    }
                    const double old = sections[k].duration + sections[k + 1].duration;
                    double updated = old;
                    const bool ok = local_line_search(profiles, m == 0 ? first : next, k, updated, old);
                    if (ok) {
                        accepted_any = true;
                        changed_at[k] = ++acceptances;
                    }
                    if (m > 0 && (!ok || updated > 0.9999 * old)) {
                        break;
                    }
                }
                if (!accepted_any) {
                    idle_at[k] = acceptances;
                }
                sum += sections[k].duration;
            }
        }
        total = sum + sections[s - 1].duration;
        if (std::abs(previous - total) < 1e-5) {
            ++r;
            break;
        }
        previous = total;
    }
    optimizer_state.local_iteration = r;
    return total;
}

void WaypointsCalculator::order_local_blocks(std::size_t k) {
    still_dofs.clear();
    stepping_dofs.clear();
    stepping_blocks.clear();
    auto share = [&](std::size_t i, std::size_t j) {
        const double q = sections[i].blocks[j].t_min / sections[i].duration;
        return std::isfinite(q) ? q : 0.0;
    };
    for (std::size_t j = 0; j < degrees_of_freedom; ++j) {
        if (!dof_enabled[j]) {
            continue;
        }
        if (steps_nowhere(unknown_states[k][j])) {
            still_dofs.push_back(j);
            continue;
        }
        stepping_dofs.push_back(j);
        for (std::size_t side = 0; side < 2; ++side) {
            const std::size_t b = 2 * j + side;
            block_priority[b] = share(k + side, j);
            stepping_blocks.push_back(b);
        }
    }
    std::sort(stepping_blocks.begin(), stepping_blocks.end(), [&](std::size_t x, std::size_t y) {
        return block_priority[x] > block_priority[y] || (block_priority[x] == block_priority[y] && x < y);
    });
}

bool WaypointsCalculator::local_line_search(std::vector<std::vector<Profile>>& profiles, double& h, std::size_t k,
                                            double& new_pair_duration, double pair_duration) {
    order_local_blocks(k);
    for (std::size_t j : still_dofs) {
        trial_waypoint_state(k, j, h);
    }
    // Each section lasts at least as long as the minimum of each of its
    // blocks: a trial is given up as soon as these minima reach the pair's
    // duration, or a block has none, since it cannot be accepted then. The
    // blocks of DOFs that stay go first (they are mostly at hand), then
    // those closest to limiting their section.
    double least[2] = {0.0, 0.0};
    auto promising = [&](std::size_t side, std::size_t j) {
        if (!update_trial_block(profiles, k + side, j)) {
            return false;
        }
        least[side] = std::max(least[side], trial_sections[k + side].blocks[j].t_min);
        return !(least[0] + least[1] >= pair_duration);
    };
    auto still_promising = [&](std::size_t j) { return promising(0, j) && promising(1, j); };
    auto stepping_promising = [&](std::size_t b) { return promising(b % 2, b / 2); };
    for (int attempt = 0; attempt < 8; ++attempt) {
        for (std::size_t j : stepping_dofs) {
            trial_waypoint_state(k, j, h);
        }
        least[0] = 0.0;
        least[1] = 0.0;
        const bool doomed = !std::all_of(still_dofs.begin(), still_dofs.end(), still_promising) ||
                            !std::all_of(stepping_blocks.begin(), stepping_blocks.end(), stepping_promising);
        if (!doomed) {
            bool all_ok = trial_sections[k].synchronize();
            all_ok = trial_sections[k + 1].synchronize() && all_ok;
            const double pair = trial_sections[k].duration + trial_sections[k + 1].duration;
            if (pair < pair_duration && pair > 0 && all_ok) {
                new_pair_duration = pair;
                h *= 4;
                boundary_states[k + 1] = trial_boundary_states[k + 1];
                for (std::size_t i : {k, k + 1}) {
                    std::swap(sections[i].blocks, trial_sections[i].blocks);
                    sections[i].duration = trial_sections[i].duration;
                    sections[i].limiting_dof = trial_sections[i].limiting_dof;
                    sections[i].limiting_kind = trial_sections[i].limiting_kind;
                }
                return true;
            }
        }
        h *= 0.125;
    }
    trial_boundary_states[k + 1] = boundary_states[k + 1];
    return false;
}

}  // namespace velkor::tervak
