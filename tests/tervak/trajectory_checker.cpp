/*
 * Checks a calculated trajectory against the input it was made for, and makes the random inputs
 * for such checks. check_trajectory samples the motion in time order and collects fault texts:
 * limits, continuity, seams between sections and the state each DOF ends in. random_input draws a
 * general problem, and random_boundary_input starts from one and moves it onto a chosen edge case.
 * section_as_state_to_state cuts one section out as a problem of its own, and describe prints an
 * input for a failure message. All randomness comes from the generator passed in, so the order of
 * the draws determines the inputs.
 */
#include "trajectory_checker.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace velkor::tervak::testing {

namespace {

// The resolved limits of one DOF; the lower ones are signed values, not magnitudes.
struct Limits {
    double vMax, vMin, aMax, aMin, jMax;
};

// The limits of DOF i in section k, from the per-section fields when given.
Limits limits_of(InputParameter const& in, std::size_t k, std::size_t i) {
    auto section = [&](auto const& field, double fallback) { return field ? (*field)[k][i] : fallback; };
    Limits l{};
    l.vMax = section(in.per_section_max_velocity, in.max_velocity[i]);
    // The first source that is set wins, and a per-section maximum is mirrored before the
    // input-wide minimum is considered. With a section maximum of 1.5 and an input-wide minimum of
    // -3, the lower limit is -1.5.
    l.vMin = in.per_section_min_velocity   ? (*in.per_section_min_velocity)[k][i]
             : in.per_section_max_velocity ? -(*in.per_section_max_velocity)[k][i]
             : in.min_velocity             ? (*in.min_velocity)[i]
                                           : -in.max_velocity[i];
    l.aMax = section(in.per_section_max_acceleration, in.max_acceleration[i]);
    // Same precedence as for the velocity; changing one without the other would check the two
    // limits by different rules.
    l.aMin = in.per_section_min_acceleration   ? (*in.per_section_min_acceleration)[k][i]
             : in.per_section_max_acceleration ? -(*in.per_section_max_acceleration)[k][i]
             : in.min_acceleration             ? (*in.min_acceleration)[i]
                                               : -in.max_acceleration[i];
    l.jMax = section(in.per_section_max_jerk, in.max_jerk[i]);
    return l;
}
// The per-DOF list, when given, replaces the common setting for all DOFs.
ControlInterface control_of(InputParameter const& in, std::size_t i) {
    return in.per_dof_control_interface ? (*in.per_dof_control_interface)[i] : in.control_interface;
}
Synchronization synchronization_of(InputParameter const& in, std::size_t i) {
    return in.per_dof_synchronization ? (*in.per_dof_synchronization)[i] : in.synchronization;
}

// One entry per DOF. The checker keeps a single sample and overwrites it with each time query.
struct Sample {
    std::vector<double> p, v, a, j;
};

// Tolerance of a limit pair.
double tol_of(double upper, double lower) {
    // An absolute part of 1e-9 plus a relative one, so that large limits are not held to less than
    // their rounding. Limits of 2 and -2 give 5e-9.
    return 1e-9 * (1 + std::abs(upper) + std::abs(lower));
}

}  // namespace

// Returns the faults found, and an empty list when every check passes. The input's vectors must
// hold degrees_of_freedom entries; delta_time matters only for discrete durations. The stages are
// the duration, the start state, the walk over the samples, the seams and the targets.
std::vector<std::string> check_trajectory(InputParameter const& input, Trajectory const& trajectory,
                                          double delta_time, CheckOptions const& options) {
    std::vector<std::string> faults;
    auto fault = [&](std::string const& text) {
        // A bad trajectory tends to fail at sample after sample, so the list stops at 20 entries.
        if (faults.size() < 20) {
            faults.push_back(text);
        }
    };
    const std::size_t n = input.degrees_of_freedom;
    const double T = trajectory.duration;
    // Written as a negated comparison so that NaN fails as well. Sampling needs a finite duration,
    // so nothing further can be checked.
    if (!(T >= 0) || !std::isfinite(T)) {
        fault("duration is not a finite non-negative number");
        return faults;
    }
    if (input.minimum_duration && T < *input.minimum_duration - 1e-12) {
        fault("duration below the minimum duration");
    }
    if (input.duration_discretization == DurationDiscretization::Discrete && delta_time > 0) {
        // The quotient is compared with the nearest integer because division rarely gives one
        // exactly. With a period of 0.004, a duration of 0.012 gives 3 and passes, while 0.013
        // gives 3.25 and fails.
        const double steps = T / delta_time;
        if (std::abs(steps - std::round(steps)) > 1e-6) {
            fault("discrete duration is not a multiple of the control period");
        }
    }

    Sample s{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    std::size_t section = 0;
    // Fills s for time t. A later call replaces the values, so whatever is needed across calls has
    // to be copied first.
    auto at = [&](double t) { trajectory.at_time(t, s.p, s.v, s.a, s.j, section); };

    // Start state.
    at(0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Position tolerances grow with the position, since the spacing of doubles does: at 1000
        // the start may be off by about 1e-7, at 0 by 1e-10.
        const double scale = 1 + std::abs(input.current_position[i]);
        if (std::abs(s.p[i] - input.current_position[i]) > 1e-10 * scale ||
            std::abs(s.v[i] - input.current_velocity[i]) > 1e-10 ||
            std::abs(s.a[i] - input.current_acceleration[i]) > 1e-10) {
            std::ostringstream text;
            text << "dof " << i << " does not start at the current state";
            fault(text.str());
        }
    }

    // Sample times: a uniform grid plus every section end, with the end of
    // every DOF's motion found from the samples.
    std::vector<double> times;
    const std::size_t count = options.samples;
    for (std::size_t k = 0; k < count; ++k) {
        times.push_back(T * static_cast<double>(k) / static_cast<double>(count));
    }
    // Exactly the end (T * count / count may round past it): a last section
    // of no duration, after a repeated position, must not lend its limits to
    // the seam before it.
    times.push_back(T);
    for (double c : trajectory.cumulative_times) {
        // The outer ends are left out; the grid already holds 0 and T.
        if (c > 0 && c < T) {
            times.push_back(c);
            // The last representable time before the seam still belongs to the earlier section.
            // With c itself next to it, both sides of the seam are sampled and no interval spans
            // parts of two sections.
            times.push_back(std::nextafter(c, 0.0));
        }
    }
    // The walk below compares each sample with the one before it and drops a DOF after its end, so
    // both need ascending times. Duplicates are harmless: their interval is 0 and only the
    // tolerance remains.
    std::sort(times.begin(), times.end());

    // Limits are enforced once a DOF has left any brake: the first moment its
    // state lies inside the limits (velocity reachable at the jerk limit).
    // Each DOF is checked up to its own end of motion: a DOF that finishes
    // early continues from its target state with constant acceleration.
    const std::size_t sections = trajectory.profiles.size();
    // cumulative_times holds section end times, so the last section begins at the second to last
    // entry. With ends at 1.5 and 4.0 it begins at 1.5.
    const double section_start = sections >= 2 ? trajectory.cumulative_times[sections - 2] : 0.0;
    std::vector<double> ends(n);
    for (std::size_t i = 0; i < n; ++i) {
        Profile const& P = trajectory.profiles.back()[i];
        // If the last of two sections begins at 1.5 and this DOF's t_sum[6] is 2.1, its motion
        // ends at 3.6, even when the whole trajectory lasts until 4.0.
        ends[i] = section_start + (sections >= 2 ? 0.0 : P.brake.duration) + P.t_sum[6];
    }

    // A DOF that starts inside its velocity and acceleration limits without
    // a brake in front of its first profile keeps them from the start: it
    // reaches its target (or first position) before any overshoot that its
    // start state would otherwise force.
    std::vector<char> inside(n, 0);
    for (std::size_t i = 0; i < n && !trajectory.profiles.empty(); ++i) {
        const Limits l = limits_of(input, 0, i);
        const bool velocity_control = control_of(input, i) == ControlInterface::Velocity;
        const double v0 = input.current_velocity[i];
        const double a0 = input.current_acceleration[i];
        const double atol = tol_of(l.aMax, l.aMin);
        const double vtol = tol_of(l.vMax, l.vMin);
        // Setting this here enforces the limits from the first sample on. Under velocity control
        // the velocity is not limited, so the acceleration alone decides.
        inside[i] = trajectory.profiles[0][i].brake.duration == 0 && a0 <= l.aMax + atol && a0 >= l.aMin - atol &&
                    (velocity_control || (v0 <= l.vMax + vtol && v0 >= l.vMin - vtol));
    }
    // The state at the previous sample, per DOF, as the starting point of the continuity
    // prediction.
    std::vector<double> prev_p(n), prev_v(n), prev_a(n);
    double prev_t = 0;
    bool first = true;
    // Under velocity control the intermediate positions play no part, and the limits of section 0
    // are then used throughout.
    const bool waypoints =
        !input.intermediate_positions.empty() && input.control_interface == ControlInterface::Position;
    for (double t : times) {
        at(t);
        // The section that holds t (the time query's own seam rule: a
        // section end belongs to the next section).
        std::size_t k = 0;
        if (waypoints) {
            // Finds the first section whose end lies after t. With ends 1.5 and 4.0, t = 1.5 gives
            // section 1 and the double just below gives 0; the bound keeps t = 4.0 in the last
            // section.
            while (k + 1 < trajectory.cumulative_times.size() && trajectory.cumulative_times[k] <= t) {
                ++k;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const bool velocity_control = control_of(input, i) == ControlInterface::Velocity;
            const Limits l = limits_of(input, waypoints ? k : 0, i);
            // At a seam the limits of both sections apply.
            const Limits prev_l = limits_of(input, waypoints && k > 0 ? k - 1 : 0, i);
            // An exact comparison works here because the seam times were put into the sample list
            // unchanged.
            const bool seam = waypoints && k > 0 && t == trajectory.cumulative_times[k - 1];
            // The two sections share the state at the seam, so the wider limit of each pair is
            // taken. With maxima of 2 and 1.5 a seam velocity of 2 passes; the samples on either
            // side are held to their own section.
            const double vMax = seam ? std::max(l.vMax, prev_l.vMax) : l.vMax;
            const double vMin = seam ? std::min(l.vMin, prev_l.vMin) : l.vMin;
            const double aMax = seam ? std::max(l.aMax, prev_l.aMax) : l.aMax;
            const double aMin = seam ? std::min(l.aMin, prev_l.aMin) : l.aMin;
            const double jMax = seam ? std::max(l.jMax, prev_l.jMax) : l.jMax;
            const double atol = tol_of(aMax, aMin);
            const double vtol = tol_of(vMax, vMin);
            // Disabled DOFs have their own check further down. Skipping also leaves the previous
            // state untouched, which does no harm: as times ascend, a DOF that has ended is not
            // compared again.
            if (!input.enabled[i] || t > ends[i] + 1e-12) {
                continue;
            }
            // The jerk is checked even while the DOF is still outside its other limits, since a
            // brake has to respect it too.
            if (std::abs(s.j[i]) > jMax * (1 + 1e-9) + 1e-9) {
                std::ostringstream text;
                text << "dof " << i << " jerk " << s.j[i] << " beyond " << jMax << " at t=" << t;
                fault(text.str());
            }
            const bool a_inside = s.a[i] <= aMax + atol && s.a[i] >= aMin - atol;
            // Inside only when even the hardest stop (the jerk limit) keeps
            // the velocity within the tolerance that is enforced from then
            // on: a state whose unavoidable overshoot is larger still brakes.
            const double stopping = s.a[i] * s.a[i] / (2 * jMax);
            const bool v_inside = velocity_control ||
                                  (s.v[i] <= vMax + vtol && s.v[i] >= vMin - vtol &&
                                   !(s.a[i] > 0 && s.v[i] + stopping > vMax + vtol) &&
                                   !(s.a[i] < 0 && s.v[i] - stopping < vMin - vtol));
            // The flag is set once and not cleared. From the next sample on, leaving the limits is
            // a fault instead of a sign of braking.
            if (!inside[i]) {
                if (a_inside && v_inside) {
                    inside[i] = 1;
                }
            } else {
                if (!a_inside) {
                    std::ostringstream text;
                    text << std::setprecision(12) << "dof " << i << " acceleration " << s.a[i] << " outside ["
                         << aMin << ", " << aMax << "] at t=" << t;
                    fault(text.str());
                }
                if (!velocity_control && (s.v[i] > vMax + vtol || s.v[i] < vMin - vtol)) {
                    std::ostringstream text;
                    text << std::setprecision(12) << "dof " << i << " velocity " << s.v[i] << " outside [" << vMin
                         << ", " << vMax << "] at t=" << t;
                    fault(text.str());
                }
            }
            if (!first) {
                // Predicts this sample from the last one with constant acceleration; what remains
                // can come only from the jerk. With jMax = 6 and dt = 0.1 the deviations are at
                // most 0.001 in position, 0.03 in velocity and 0.6 in acceleration. A larger one
                // means a jump.
                const double dt = t - prev_t;
                const double dp = s.p[i] - (prev_p[i] + prev_v[i] * dt + prev_a[i] * dt * dt / 2);
                const double dv = s.v[i] - (prev_v[i] + prev_a[i] * dt);
                const double da = s.a[i] - prev_a[i];
                // Every section ends at its position and velocity within
                // 1e-8 (acceleration 1e-10), so a seam may shift them by that.
                const double ptol = 2e-8 * (1 + std::abs(s.p[i]));
                if (std::abs(dp) > jMax * dt * dt * dt / 6 * (1 + 1e-6) + ptol ||
                    std::abs(dv) > jMax * dt * dt / 2 * (1 + 1e-6) + 2e-8 ||
                    std::abs(da) > jMax * dt * (1 + 1e-6) + 2e-10) {
                    std::ostringstream text;
                    text << std::setprecision(12) << "dof " << i << " discontinuous between t=" << prev_t
                         << " and t=" << t << " (dp " << dp << ", dv " << dv << ", da " << da << ")";
                    fault(text.str());
                }
            }
            // Position limits do not wait for the inside flag; they hold from the first sample,
            // during a brake as well.
            if (input.max_position && s.p[i] > (*input.max_position)[i] + 1e-9) {
                fault("position above its maximum");
            }
            if (input.min_position && s.p[i] < (*input.min_position)[i] - 1e-9) {
                fault("position below its minimum");
            }
            // Saved after all comparisons, as they still need the older state.
            prev_p[i] = s.p[i];
            prev_v[i] = s.v[i];
            prev_a[i] = s.a[i];
        }
        prev_t = t;
        first = false;
    }

    // Target: every DOF reaches its target at its own end of motion, which is
    // the common end for synchronised DOFs. The end of motion is read from
    // the trajectory's last section (brake included for a single section).
    if (waypoints) {
        // One section leads to each intermediate position and one more to the target. The loop
        // below indexes the positions by section, so it must not run when the counts differ.
        if (trajectory.profiles.size() != input.intermediate_positions.size() + 1) {
            fault("wrong number of sections");
            return faults;
        }
        for (std::size_t k = 0; k + 1 < trajectory.profiles.size(); ++k) {
            const double seam = trajectory.cumulative_times[k];
            // The negated comparison also reports a NaN seam time. Equal times are allowed, as a
            // repeated position can give a section of no duration.
            if (k > 0 && !(seam >= trajectory.cumulative_times[k - 1])) {
                fault("section end times are not ordered");
            }
            // The end of one section and the start of the next are separate evaluations, so both
            // must lie on the position.
            for (double t : {seam, std::nextafter(seam, 0.0)}) {
                at(t);
                for (std::size_t i = 0; i < n; ++i) {
                    const double expected = input.intermediate_positions[k][i];
                    if (input.enabled[i] && std::abs(s.p[i] - expected) > 2e-8 * (1 + std::abs(expected))) {
                        std::ostringstream text;
                        text << std::setprecision(15) << "dof " << i << " passes intermediate position " << k
                             << " at " << s.p[i] << " instead of " << expected;
                        fault(text.str());
                    }
                }
            }
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!input.enabled[i]) {
            // A disabled DOF coasts with its starting acceleration. From position 1, velocity 2
            // and acceleration 0.5 it must be at 1 + 4 + 1 = 6 after 2 s.
            at(T);
            const double p = input.current_position[i] + input.current_velocity[i] * T +
                             input.current_acceleration[i] * T * T / 2;
            if (std::abs(s.p[i] - p) > 1e-8 * (1 + std::abs(p)) ||
                std::abs(s.a[i] - input.current_acceleration[i]) > 1e-12) {
                fault("disabled dof " + std::to_string(i) + " does not keep its state");
            }
            continue;
        }
        const double end = ends[i];
        const Synchronization sync = synchronization_of(input, i);
        // The threshold is the machine epsilon of double, so in effect both target values must be
        // zero.
        const bool rests = std::abs(input.target_velocity[i]) < 2.220446049250313e-16 &&
                           std::abs(input.target_acceleration[i]) < 2.220446049250313e-16;
        // With TimeIfNecessary a DOF that comes to rest may finish early and wait at its target.
        // One with a moving target would drift away from it, so it must arrive at the common end.
        const bool synchronized = sync == Synchronization::Phase || sync == Synchronization::Time ||
                                  (sync == Synchronization::TimeIfNecessary && !rests);
        if (synchronized && std::abs(end - T) > 1e-9 * (1 + T)) {
            std::ostringstream text;
            text << std::setprecision(12) << "dof " << i << " ends at " << end << " instead of " << T;
            fault(text.str());
        }
        // Applies to unsynchronised DOFs too, and the negated form reports a NaN end.
        if (!(end <= T + 1e-9 * (1 + T))) {
            fault("dof " + std::to_string(i) + " ends after the trajectory");
        }
        // Evaluated at the DOF's own end and not at T: with a moving target the DOF has already
        // left the target state by then.
        at(end);
        const bool velocity_control = control_of(input, i) == ControlInterface::Velocity;
        const double scale = 1 + std::abs(input.target_position[i]);
        // Under velocity control the final position is a result and not a demand, so it is not
        // compared.
        if ((!velocity_control && std::abs(s.p[i] - input.target_position[i]) > 1e-8 * scale) ||
            std::abs(s.v[i] - input.target_velocity[i]) > 1e-8 ||
            std::abs(s.a[i] - input.target_acceleration[i]) > 1e-10 * (1 + std::abs(input.target_acceleration[i]))) {
            std::ostringstream text;
            text << std::setprecision(15) << "dof " << i << " misses its target: p " << s.p[i] << " v " << s.v[i]
                 << " a " << s.a[i];
            fault(text.str());
        }
    }
    return faults;
}

// Builds a problem from one section: its start and end states as the plain boundary conditions and
// its limits as plain limits. section must be a valid index into the profiles. Settings not
// written here keep the defaults of a new InputParameter.
InputParameter section_as_state_to_state(InputParameter const& input, Trajectory const& trajectory,
                                         std::size_t section) {
    const std::size_t n = input.degrees_of_freedom;
    InputParameter s(n);
    s.synchronization = Synchronization::Time;
    s.enabled = input.enabled;
    // Both optional lists need their full size before the loop writes single entries. They are
    // always set, because the limits arrive resolved and may be asymmetric.
    s.min_velocity = std::vector<double>(n);
    s.min_acceleration = std::vector<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        Profile const& P = trajectory.profiles[section][i];
        if (section == 0) {
            s.current_position[i] = input.current_position[i];
            s.current_velocity[i] = input.current_velocity[i];
            s.current_acceleration[i] = input.current_acceleration[i];
        } else {
            // The start is the end state recorded in the previous profile, so consecutive sections
            // join without sampling the trajectory.
            Profile const& before = trajectory.profiles[section - 1][i];
            s.current_position[i] = before.pf;
            s.current_velocity[i] = before.vf;
            s.current_acceleration[i] = before.af;
        }
        s.target_position[i] = P.pf;
        s.target_velocity[i] = P.vf;
        s.target_acceleration[i] = P.af;
        // Merges per-section and input-wide limits, so the result needs no per-section fields.
        const Limits l = limits_of(input, section, i);
        s.max_velocity[i] = l.vMax;
        (*s.min_velocity)[i] = l.vMin;
        s.max_acceleration[i] = l.aMax;
        (*s.min_acceleration)[i] = l.aMin;
        s.max_jerk[i] = l.jMax;
    }
    return s;
}

namespace {
// Draws from lo up to, but not including, hi.
double uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
// True with probability p; 0 never succeeds and 1 always does, since the draw lies in [0, 1).
bool chance(std::mt19937_64& rng, double p) {
    return uniform(rng, 0, 1) < p;
}
}  // namespace

// Draws one problem, with discrete telling the caller whether discrete durations were chosen.
// Switched-off options skip their draw through the short-circuit, so the same seed gives different
// inputs under different options. A draw inserted in the middle shifts everything after it.
InputParameter random_input(std::mt19937_64& rng, RandomInputOptions const& o, bool& discrete) {
    // The upper bound is raised to min_dofs if it lies below it, because the distribution requires
    // an ordered range.
    const std::size_t n =
        std::uniform_int_distribution<std::size_t>(o.min_dofs, std::max(o.min_dofs, o.max_dofs))(rng);
    InputParameter input(n, o.intermediate_positions);
    const bool asymmetric = o.allow_asymmetric && chance(rng, 0.3);
    if (asymmetric) {
        input.min_velocity = std::vector<double>(n);
        input.min_acceleration = std::vector<double>(n);
    }
    const int sync = std::uniform_int_distribution<int>(0, 3)(rng);
    // The cast relies on the enumeration's values covering 0 to 3.
    input.synchronization = static_cast<Synchronization>(sync);
    if (chance(rng, 0.15)) {
        input.per_dof_synchronization = std::vector<Synchronization>(n);
        for (auto& value : *input.per_dof_synchronization) {
            value = static_cast<Synchronization>(std::uniform_int_distribution<int>(0, 3)(rng));
        }
    }
    if (o.allow_velocity_control && chance(rng, 0.15)) {
        // Half of these cases switch the whole input to velocity control; the others mix both
        // interfaces, DOF by DOF.
        if (chance(rng, 0.5)) {
            input.control_interface = ControlInterface::Velocity;
        } else {
            input.per_dof_control_interface = std::vector<ControlInterface>(n);
            for (auto& value : *input.per_dof_control_interface) {
                value = chance(rng, 0.5) ? ControlInterface::Velocity : ControlInterface::Position;
            }
        }
    }
    discrete = o.allow_discrete && chance(rng, 0.15);
    if (discrete) {
        input.duration_discretization = DurationDiscretization::Discrete;
    }
    if (o.allow_minimum_duration && chance(rng, 0.1)) {
        input.minimum_duration = uniform(rng, 0.0, 6.0);
    }
    // Drawn once for the whole input, so the targets of all DOFs may move or all are at rest.
    const bool moving = o.allow_moving_target && chance(rng, 0.6);
    const bool from_rest = chance(rng, 0.2);
    // Similar motions (all proportional) now and then, so that phase
    // synchronisation finds collinear inputs.
    const bool collinear = chance(rng, 0.1);

    for (std::size_t i = 0; i < n; ++i) {
        const double vMax = uniform(rng, 0.3, 4.0);
        const double aMax = uniform(rng, 0.3, 8.0);
        const double jMax = uniform(rng, 0.5, 60.0);
        input.max_velocity[i] = vMax;
        input.max_acceleration[i] = aMax;
        input.max_jerk[i] = jMax;
        // The lower limits are negative in both cases, so zero velocity and zero acceleration
        // always lie inside the limits.
        const double vMin = asymmetric ? -uniform(rng, 0.3, 4.0) : -vMax;
        const double aMin = asymmetric ? -uniform(rng, 0.3, 8.0) : -aMax;
        if (asymmetric) {
            (*input.min_velocity)[i] = vMin;
            (*input.min_acceleration)[i] = aMin;
        }

        input.current_position[i] = uniform(rng, -4, 4);
        // Now and then a DOF has no distance to cover.
        input.target_position[i] = chance(rng, 0.05) ? input.current_position[i] : uniform(rng, -4, 4);
        if (!from_rest) {
            if (o.allow_brake && chance(rng, 0.15)) {
                // Up to half as much again as the limits, so that some starts need a brake first.
                input.current_velocity[i] = uniform(rng, 1.5 * vMin, 1.5 * vMax);
                input.current_acceleration[i] = uniform(rng, 1.5 * aMin, 1.5 * aMax);
            } else {
                double a0 = uniform(rng, aMin, aMax);
                double v0 = uniform(rng, vMin, vMax);
                // A start inside the limits must also be able to stay there: the velocity needs
                // room for what is gained while a0 is removed. With vMax = 3, a0 = 2 and jMax = 4,
                // v0 is capped at 2.5.
                const double stopping = a0 * a0 / (2 * jMax);
                if (a0 > 0) {
                    v0 = std::min(v0, vMax - stopping);
                } else {
                    v0 = std::max(v0, vMin + stopping);
                }
                // If that room exceeds the whole velocity range, the cap has pushed v0 past the
                // opposite limit, and a start at rest takes its place.
                if (v0 > vMax || v0 < vMin) {
                    a0 = 0;
                    v0 = 0;
                }
                input.current_velocity[i] = v0;
                // Dropping the acceleration afterwards keeps the state valid, because v0 already
                // lies within its limits.
                input.current_acceleration[i] = chance(rng, 0.3) ? 0.0 : a0;
            }
        }
        if (moving) {
            double af = chance(rng, 0.4) ? 0.0 : uniform(rng, aMin, aMax);
            double vf = uniform(rng, vMin, vMax);
            // The mirror image of the start: what matters is how the target can be reached. To
            // arrive with af = -2 at jMax = 4 the velocity has just fallen by 0.5, so vf must be
            // at least 0.5 below vMax.
            const double stopping = af * af / (2 * jMax);
            if (af < 0) {
                vf = std::min(vf, vMax - stopping);
            } else {
                vf = std::max(vf, vMin + stopping);
            }
            if (vf > vMax || vf < vMin) {
                af = 0;
                vf = 0;
            }
            input.target_velocity[i] = vf;
            input.target_acceleration[i] = af;
        }
        // A lone DOF stays enabled, as otherwise the input would hold no motion to calculate.
        if (o.allow_disabled && n > 1 && chance(rng, 0.08)) {
            input.enabled[i] = false;
        }
    }
    if (collinear && n > 1) {
        for (std::size_t i = 1; i < n; ++i) {
            // Distance and start state of every other DOF are one factor times those of DOF 0.
            // With f = -0.5, a first DOF moving by 2 makes this one move by -1.
            const double f = uniform(rng, -1.0, 1.0);
            input.target_position[i] = input.current_position[i] + f * (input.target_position[0] - input.current_position[0]);
            input.current_velocity[i] = f * input.current_velocity[0];
            input.current_acceleration[i] = f * input.current_acceleration[0];
            input.target_velocity[i] = 0;
            input.target_acceleration[i] = 0;
            // Limits are copied unscaled; as f stays within -1 and 1, the DOF with the largest
            // motion is the first.
            input.max_velocity[i] = input.max_velocity[0];
            input.max_acceleration[i] = input.max_acceleration[0];
            input.max_jerk[i] = input.max_jerk[0];
            if (asymmetric) {
                (*input.min_velocity)[i] = (*input.min_velocity)[0];
                (*input.min_acceleration)[i] = (*input.min_acceleration)[0];
            }
        }
        // The first DOF needs a resting target as well, or the others, which were set to rest,
        // would no longer be proportional to it.
        input.target_velocity[0] = 0;
        input.target_acceleration[0] = 0;
    }
    if (o.intermediate_positions > 0 && chance(rng, 0.3)) {
        // Tighter velocity and jerk limits in some sections.
        input.per_section_max_velocity = std::vector<std::vector<double>>(o.intermediate_positions + 1);
        input.per_section_max_jerk = std::vector<std::vector<double>>(o.intermediate_positions + 1);
        // Runs to intermediate_positions inclusive, because there is one section more than there
        // are positions.
        for (std::size_t k = 0; k <= o.intermediate_positions; ++k) {
            for (std::size_t i = 0; i < n; ++i) {
                // The factors do not exceed 1, so a section can tighten the input-wide limits but
                // not widen them.
                const double f = chance(rng, 0.5) ? 1.0 : uniform(rng, 0.6, 1.0);
                (*input.per_section_max_velocity)[k].push_back(input.max_velocity[i] * f);
                (*input.per_section_max_jerk)[k].push_back(input.max_jerk[i] * uniform(rng, 0.5, 1.0));
            }
        }
    }
    for (std::size_t k = 0; k < o.intermediate_positions; ++k) {
        std::vector<double> position(n);
        for (auto& value : position) {
            value = uniform(rng, -4, 4);
        }
        input.intermediate_positions.push_back(position);
    }
    return input;
}

namespace {
// x moved by up to `ulps` representable numbers either way.
double jitter(std::mt19937_64& rng, double x, int ulps) {
    // Each step moves to the neighbouring double, so the shift scales with x. ulps must not be
    // negative; a draw of 0 returns x unchanged.
    const int steps = std::uniform_int_distribution<int>(-ulps, ulps)(rng);
    for (int k = 0; k < std::abs(steps); ++k) {
        x = std::nextafter(x, steps > 0 ? INFINITY : -INFINITY);
    }
    return x;
}

double limit_of(std::optional<std::vector<double>> const& minimum, std::vector<double> const& maximum, std::size_t i) {
    // Without a minimum list the maximum is mirrored: 2 gives -2.
    return minimum ? (*minimum)[i] : -maximum[i];
}

// The limits of DOF i, the missing minimum ones mirrored.
struct DofLimits {
    // Callers unpack this by position, so the order of the members is part of its use; swapping
    // two would compile and exchange the limits silently.
    double vMax, vMin, aMax, aMin, jMax;
};

// Unlike the overload that takes a section, this one reads the input-wide limits and leaves the
// per-section fields aside.
DofLimits limits_of(InputParameter const& input, std::size_t i) {
    return {input.max_velocity[i], limit_of(input.min_velocity, input.max_velocity, i), input.max_acceleration[i],
            limit_of(input.min_acceleration, input.max_acceleration, i), input.max_jerk[i]};
}
}  // namespace

// Starts from a random input and overwrites just what the chosen kind needs. In most kinds each
// DOF is changed with some probability, so edge cases meet ordinary DOFs in one input. discrete
// may be turned on here in addition to what random_input drew.
InputParameter random_boundary_input(std::mt19937_64& rng, RandomInputOptions const& options, BoundaryKind kind,
                                     bool& discrete) {
    InputParameter input = random_input(rng, options, discrete);
    const std::size_t n = input.degrees_of_freedom;
    switch (kind) {
        case BoundaryKind::OvershootBoundary:
            for (std::size_t i = 0; i < n; ++i) {
                if (!chance(rng, 0.7)) {
                    continue;
                }
                const auto [vMax, vMin, aMax, aMin, jMax] = limits_of(input, i);
                // One draw in five takes the limit itself, so that both limits meet in one state.
                double a0 = chance(rng, 0.2) ? aMax : uniform(rng, 0.0, aMax);
                double v0 = vMax - a0 * a0 / (2 * jMax);  // reaches vMax just as the acceleration is 0
                if (chance(rng, 0.5)) {
                    a0 = chance(rng, 0.2) ? aMin : uniform(rng, aMin, 0.0);
                    // The same on the lower side: a0 is negative here, and the velocity touches
                    // vMin as it reaches 0. With vMin = -2, a0 = -2 and jMax = 4, v0 is -1.5.
                    v0 = vMin + a0 * a0 / (2 * jMax);
                }
                if (v0 > vMax || v0 < vMin) {
                    continue;  // the limits leave no such state inside them
                }
                // Shifts of a few representable numbers land exactly on the boundary or just to
                // either side of it, where rounding decides whether a brake is needed.
                input.current_velocity[i] = jitter(rng, v0, 4);
                input.current_acceleration[i] = jitter(rng, a0, 2);
            }
            break;
        case BoundaryKind::LongMinimumDuration:
            // Uniform in the logarithm, so 1 to 10 is as likely as 10 to 100; a plain uniform draw
            // would rarely give short durations.
            input.minimum_duration = std::exp(uniform(rng, 0.0, std::log(7600.0)));
            break;
        case BoundaryKind::JustAboveMinimum:
            // Drops a minimum that random_input may have drawn, so the result has its natural
            // duration.
            input.minimum_duration.reset();
            for (std::size_t i = 0; i < n; ++i) {
                const double aMax = input.max_acceleration[i];
                const double aMin = limit_of(input.min_acceleration, input.max_acceleration, i);
                const double jMax = input.max_jerk[i];
                const double vMax = input.max_velocity[i];
                const double vMin = limit_of(input.min_velocity, input.max_velocity, i);
                // Accelerations at (or a few millionths inside) a limit, with
                // velocities from which the limits can be kept.
                auto near = [&](double limit) { return jitter(rng, limit * (1 - uniform(rng, 0.0, 1e-5)), 2); };
                // The first pass sets the start state, the second the target state.
                for (int end = 0; end < 2; ++end) {
                    if (!chance(rng, 0.7)) {
                        continue;
                    }
                    const double a = near(chance(rng, 0.5) ? aMax : aMin);
                    const double stop = a * a / (2 * jMax);
                    // Without room between the two bounds no velocity fits. The check also
                    // guarantees that both ranges drawn from below are ordered.
                    if (vMax - stop <= vMin + stop) {
                        continue;
                    }
                    // At the start the acceleration must be removable before
                    // the velocity passes its limit; at the target it must
                    // have been reachable from inside the limits.
                    const bool rising = (a > 0) == (end == 0);
                    const double v = rising ? uniform(rng, vMin, vMax - stop) : uniform(rng, vMin + stop, vMax);
                    (end == 0 ? input.current_acceleration : input.target_acceleration)[i] = a;
                    (end == 0 ? input.current_velocity : input.target_velocity)[i] = v;
                }
            }
            break;
        case BoundaryKind::RepeatedPosition: {
            auto& positions = input.intermediate_positions;
            const std::size_t m = positions.size();
            // The values 2 and 3 both lead to the last branch, which makes repeated neighbours
            // twice as likely as each of the other two. With too few positions the input stays as
            // drawn.
            const int where = std::uniform_int_distribution<int>(0, 3)(rng);
            if (where == 0 && m > 0) {  // a resting start at the first position
                input.current_position = positions[0];
                // Equal positions alone would not do: with a velocity left, the DOF would have to
                // leave the position and come back.
                input.current_velocity.assign(n, 0.0);
                input.current_acceleration.assign(n, 0.0);
            } else if (where == 1 && m > 0) {  // the last position at the target
                positions[m - 1] = input.target_position;
            } else if (m > 1) {
                // The highest draw is m - 2, so that k + 1 is still a valid index.
                const std::size_t k = std::uniform_int_distribution<std::size_t>(0, m - 2)(rng);
                positions[k + 1] = positions[k];
            }
            break;
        }
        case BoundaryKind::BrakeWithDiscreteDurations:
            if (options.allow_discrete) {
                discrete = true;
                input.duration_discretization = DurationDiscretization::Discrete;
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (!chance(rng, 0.6)) {
                    continue;
                }
                const double vMax = input.max_velocity[i];
                const double vMin = limit_of(input.min_velocity, input.max_velocity, i);
                const double aMax = input.max_acceleration[i];
                const double aMin = limit_of(input.min_acceleration, input.max_acceleration, i);
                if (chance(rng, 0.5)) {
                    // Removing an acceleration of 8 at a jerk of 0.5 takes 16 s, many control
                    // periods long.
                    input.max_jerk[i] = uniform(rng, 0.5, 5.0);  // brakes of seconds
                }
                // Between 1 and 4, uniform in the logarithm, so states slightly beyond a limit
                // come up as often as those far beyond it.
                const double beyond = std::exp(uniform(rng, 0.0, std::log(4.0)));  // up to four times the limit
                if (chance(rng, 0.5)) {
                    input.current_acceleration[i] = (chance(rng, 0.5) ? aMax : aMin) * beyond;
                    input.current_velocity[i] = uniform(rng, 1.5 * vMin, 1.5 * vMax);
                } else {
                    input.current_velocity[i] = (chance(rng, 0.5) ? vMax : vMin) * beyond;
                    input.current_acceleration[i] = uniform(rng, aMin, aMax);
                }
            }
            break;
        case BoundaryKind::CruiseOverTinyDistance:
            for (std::size_t i = 0; i < n; ++i) {
                if (!chance(rng, 0.7)) {
                    continue;
                }
                if (chance(rng, 0.5)) {  // the limit against the motion far from the one it moves at
                    // The list covers every DOF once it exists, so the others first receive their
                    // mirrored values; left at 0 they could no longer move backwards.
                    if (!input.min_velocity) {
                        input.min_velocity = std::vector<double>(n);
                        for (std::size_t k = 0; k < n; ++k) {
                            (*input.min_velocity)[k] = -input.max_velocity[k];
                        }
                    }
                    (*input.min_velocity)[i] = -input.max_velocity[i] * uniform(rng, 0.2, 2.0);
                }
                const bool up = chance(rng, 0.5);
                // Read after the limit above may have changed, so a downward cruise runs at the
                // new minimum.
                const double v = jitter(rng, up ? input.max_velocity[i] : limit_of(input.min_velocity, input.max_velocity, i), 2);
                // The distance is v times a duration between 1e-9 and 1e-2 s, so it has the sign
                // of v and a plain cruise covers it. At v = 2 it lies between 2e-9 and 0.02.
                const double distance = v * std::exp(uniform(rng, std::log(1e-9), std::log(1e-2)));
                input.current_velocity[i] = v;
                input.current_acceleration[i] = 0.0;
                input.target_velocity[i] = v;
                input.target_acceleration[i] = 0.0;
                input.target_position[i] = input.current_position[i] + distance;
            }
            break;
        case BoundaryKind::TargetBeforeOvershoot:
            for (std::size_t i = 0; i < n; ++i) {
                if (!chance(rng, 0.7)) {
                    continue;
                }
                const auto [vMax, vMin, aMax, aMin, jMax] = limits_of(input, i);
                // Accelerating towards vMax (mirrored: sign -1): the acceleration
                // cannot be removed before the velocity passes the limit.
                const double sign = chance(rng, 0.5) ? 1.0 : -1.0;
                // From here to the assignments below, everything is calculated as if accelerating
                // upwards; for sign -1 the lower limits, negated, act as upper ones.
                const double a_limit = sign > 0 ? aMax : -aMin;
                const double v_limit = sign > 0 ? vMax : -vMin;
                const double a0 = a_limit * uniform(rng, 0.3, 1.0);
                const double stop = a0 * a0 / (2 * jMax);
                if (stop <= 0) {
                    continue;
                }
                // Past the overshoot boundary by up to a fifth of the stop.
                const double v0 = v_limit - stop * (1 - uniform(rng, 0.0, 0.2));
                // The lower velocity limit in the mirrored view, where it is -vMax for sign -1.
                if (v0 < (sign > 0 ? vMin : -vMax)) {
                    continue;
                }
                // The target: somewhere on a motion with a jerk in [0.5, 1]
                // times the limit against the acceleration, before it turns.
                const double j = -jMax * uniform(rng, 0.5, 1.0);
                // a0 / -j is the time at which the acceleration reaches 0. Taking 5 to 95 percent
                // of it keeps af positive, so the target comes before the velocity's peak.
                const double tau = a0 / -j * uniform(rng, 0.05, 0.95);
                const double af = a0 + j * tau;
                // Constant-jerk motion over tau. Continuing with v0 = 1.6, a0 = 2, j = -4 and tau
                // = 0.25: af = 1, vf = 1.975 and pd is about 0.452, so the target is reached below
                // the limit of 2.
                const double vf = v0 + a0 * tau + j * tau * tau / 2;
                const double pd = v0 * tau + a0 * tau * tau / 2 + j * tau * tau * tau / 6;
                if (vf > v_limit) {
                    continue;
                }
                // The sign leads back from the mirrored view; the distance is turned along with
                // the velocities.
                input.current_velocity[i] = sign * v0;
                input.current_acceleration[i] = sign * a0;
                input.target_velocity[i] = sign * vf;
                input.target_acceleration[i] = sign * af;
                input.target_position[i] = input.current_position[i] + sign * pd;
                if (chance(rng, 0.5)) {  // the limit against the start velocity small beside the other
                    // The minimum list has to be filled before max_acceleration is reduced below.
                    // Mirrored afterwards, it would take over the reduced value, and the start
                    // acceleration of -a0 would lie outside it.
                    if (!input.min_acceleration) {
                        input.min_acceleration = std::vector<double>(n);
                        for (std::size_t k = 0; k < n; ++k) {
                            (*input.min_acceleration)[k] = -input.max_acceleration[k];
                        }
                    }
                    // The side opposite the start acceleration is tightened to 5 to 50 percent of
                    // a0, so the start itself stays within its own limit.
                    if (sign > 0) {
                        (*input.min_acceleration)[i] = -a0 * uniform(rng, 0.05, 0.5);
                    } else {
                        input.max_acceleration[i] = a0 * uniform(rng, 0.05, 0.5);
                    }
                }
            }
            break;
        case BoundaryKind::ShortReversal: {
            // After a long section to position k, the next position (or the
            // target) lies back towards where that section came from, by a
            // small part of its length, and the one after that (if any) far
            // beyond it in the same direction: the motion turns before
            // position k and passes the next one fast.
            auto& positions = input.intermediate_positions;
            const std::size_t m = positions.size();
            if (m == 0) {
                break;
            }
            const std::size_t k = std::uniform_int_distribution<std::size_t>(0, m - 1)(rng);
            // These are references into the input, so writing to after changes the position list
            // or the target directly.
            std::vector<double> const& before = k == 0 ? input.current_position : positions[k - 1];
            std::vector<double>& after = k + 1 < m ? positions[k + 1] : input.target_position;
            for (std::size_t i = 0; i < n; ++i) {
                // Signed, so the reversal works in both directions. From 0 to 4 with a factor of
                // 0.1 the next position is 3.6, and with a factor of 0.5 the one beyond it is 1.6.
                const double length = positions[k][i] - before[i];
                after[i] = positions[k][i] - length * uniform(rng, 0.02, 0.3);
                if (k + 1 < m) {
                    std::vector<double>& beyond = k + 2 < m ? positions[k + 2] : input.target_position;
                    beyond[i] = after[i] - length * uniform(rng, 0.3, 1.5);
                }
            }
            break;
        }
        case BoundaryKind::AccelerationOnTheLimit:
            // The per-DOF list takes precedence over the common interface, so it must go for all
            // DOFs to change. The intermediate positions are cleared because velocity control does
            // not pass through them.
            if (options.allow_velocity_control && chance(rng, 0.5)) {
                input.control_interface = ControlInterface::Velocity;
                input.per_dof_control_interface.reset();
                input.intermediate_positions.clear();
            }
            for (std::size_t i = 0; i < n; ++i) {
                const auto [vMax, vMin, aMax, aMin, jMax] = limits_of(input, i);
                for (int end = 0; end < 2; ++end) {
                    if (!chance(rng, 0.7)) {
                        continue;
                    }
                    // Exactly the limit, without jitter, so comparisons with the limit meet
                    // equality.
                    const double a = chance(rng, 0.5) ? aMax : aMin;
                    const double stop = a * a / (2 * jMax);
                    if (vMax - stop <= vMin + stop) {
                        continue;
                    }
                    // At the start the acceleration is removed before the
                    // velocity passes its limit; at the target it was
                    // reached from inside the limits: exactly so, or with room.
                    const bool rising = (a > 0) == (end == 0);
                    // Half the draws put the velocity exactly on the boundary too, where removing
                    // the acceleration at full jerk just reaches the limit; the others leave room.
                    // For vMax = 3, a = 2 and jMax = 4 the boundary is 2.5.
                    const double v = chance(rng, 0.5)
                                         ? (rising ? vMax - stop : vMin + stop)
                                         : (rising ? uniform(rng, vMin, vMax - stop) : uniform(rng, vMin + stop, vMax));
                    (end == 0 ? input.current_acceleration : input.target_acceleration)[i] = a;
                    (end == 0 ? input.current_velocity : input.target_velocity)[i] = v;
                }
            }
            break;
    }
    return input;
}

double minimum_duration_above_result(std::mt19937_64& rng) {
    // Between 1e-8 and 0.1 with each power of ten equally likely, so tiny durations are drawn as
    // often as larger ones.
    return std::pow(10.0, uniform(rng, -8.0, -1.0));
}

std::string describe(InputParameter const& input) {
    std::ostringstream out;
    // 17 significant digits identify a double uniquely, so an input can be rebuilt from the text
    // bit for bit; states placed a few representable numbers from a boundary would be lost with
    // fewer.
    out << std::setprecision(17);
    auto list = [&](char const* name, std::vector<double> const& values) {
        out << name << " = {";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out << (i ? ", " : "") << values[i];
        }
        out << "}\n";
    };
    // Enumerations are printed as their integer values.
    out << "dofs " << input.degrees_of_freedom << ", control " << static_cast<int>(input.control_interface)
        << ", sync " << static_cast<int>(input.synchronization) << ", discretization "
        << static_cast<int>(input.duration_discretization);
    if (input.minimum_duration) {
        out << ", minimum duration " << *input.minimum_duration;
    }
    out << "\n";
    list("current_position", input.current_position);
    list("current_velocity", input.current_velocity);
    list("current_acceleration", input.current_acceleration);
    list("target_position", input.target_position);
    list("target_velocity", input.target_velocity);
    list("target_acceleration", input.target_acceleration);
    list("max_velocity", input.max_velocity);
    list("max_acceleration", input.max_acceleration);
    list("max_jerk", input.max_jerk);
    // Optional lists are printed only when set, which keeps a mirrored default apart from an
    // explicit minimum of the same value.
    if (input.min_velocity) {
        list("min_velocity", *input.min_velocity);
    }
    if (input.min_acceleration) {
        list("min_acceleration", *input.min_acceleration);
    }
    out << "enabled = {";
    for (std::size_t i = 0; i < input.enabled.size(); ++i) {
        out << (i ? ", " : "") << input.enabled[i];
    }
    out << "}\n";
    if (input.per_dof_control_interface) {
        out << "per_dof_control_interface = {";
        for (auto c : *input.per_dof_control_interface) {
            out << static_cast<int>(c) << " ";
        }
        out << "}\n";
    }
    if (input.per_dof_synchronization) {
        out << "per_dof_synchronization = {";
        for (auto c : *input.per_dof_synchronization) {
            out << static_cast<int>(c) << " ";
        }
        out << "}\n";
    }
    for (auto const& position : input.intermediate_positions) {
        list("intermediate_position", position);
    }
    return out.str();
}

}  // namespace velkor::tervak::testing
