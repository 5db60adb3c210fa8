/*
 * Stores a motion as consecutive sections, each with one profile per degree of freedom, and
 * evaluates it. Sampling leaves the choice of section and start state to state_to_integrate_from,
 * which passes them to a callback that integrates under constant jerk. Section k uses entry k of
 * both profiles and cumulative_times, so whatever changes one must change the other.
 */
#include "velkor/tervak/trajectory.hpp"

namespace velkor::tervak {

Trajectory::Trajectory(std::size_t dofs) : degrees_of_freedom(dofs) {
    resize(0);
}

Trajectory::Trajectory(std::size_t dofs, std::size_t max_number_of_waypoints) : degrees_of_freedom(dofs) {
    resize(max_number_of_waypoints);
}

void Trajectory::resize(std::size_t max_number_of_waypoints) {
    // One section more than there are waypoints, so even zero waypoints leave one section.
    profiles.resize(max_number_of_waypoints + 1);
    cumulative_times.resize(max_number_of_waypoints + 1, 0.0);
    for (auto& section : profiles) {
        section.resize(degrees_of_freedom);
    }
}

void Trajectory::at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                         std::vector<double>& acceleration) const {
    // On a size mismatch the outputs stay untouched and the caller gets no signal.
    if (position.size() != degrees_of_freedom || velocity.size() != degrees_of_freedom ||
        acceleration.size() != degrees_of_freedom) {
        return;
    }
    std::size_t new_section = 0;
    state_to_integrate_from(t, new_section, [&](std::size_t i, double tau, double p, double v, double a, double j) {
        // Nested form of p + v*tau + a*tau^2/2 + j*tau^3/6. With tau = 2, p = 1, v = 3, a = 1 and
        // j = 6 it yields 17.
        position[i] = ((tau * j / 6 + a * 0.5) * tau + v) * tau + p;
        velocity[i] = (0.5 * (tau * j) + a) * tau + v;
        acceleration[i] = tau * j + a;
    });
}

void Trajectory::at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                         std::vector<double>& acceleration, std::vector<double>& jerk,
                         std::size_t& new_section) const {
    if (position.size() != degrees_of_freedom || velocity.size() != degrees_of_freedom ||
        acceleration.size() != degrees_of_freedom || jerk.size() != degrees_of_freedom) {
        return;
    }
    // These formulas must agree with the shorter overload, or the two would report different
    // states for the same time.
    state_to_integrate_from(t, new_section, [&](std::size_t i, double tau, double p, double v, double a, double j) {
        position[i] = ((tau * j / 6 + a * 0.5) * tau + v) * tau + p;
        velocity[i] = (0.5 * (tau * j) + a) * tau + v;
        acceleration[i] = tau * j + a;
        jerk[i] = j;
    });
}

std::vector<PositionBound> Trajectory::get_position_extrema() const {
    std::vector<PositionBound> bounds(degrees_of_freedom);
    for (std::size_t section = 0; section < profiles.size(); ++section) {
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
            const PositionBound bound = profiles[section][i].get_position_bound();
            // The first section replaces the default bounds, so their initial values never enter a
            // comparison.
            if (section == 0) {
                bounds[i] = bound;
                continue;
            }
            // Strict comparison: on a tie the earlier section keeps its extremum.
            if (bound.max > bounds[i].max) {
                bounds[i].max = bound.max;
                bounds[i].time_of_max = bound.time_of_max;
            }
            if (bound.min < bounds[i].min) {
                bounds[i].min = bound.min;
                bounds[i].time_of_min = bound.time_of_min;
            }
        }
    }
    return bounds;
}

void Trajectory::append(Trajectory const& other) {
    if (other.degrees_of_freedom != degrees_of_freedom) {
        return;
    }
    // Taken before duration grows. If this trajectory lasts 3 s, an appended cumulative time of
    // 1.5 becomes 4.5.
    const double offset = duration;
    for (std::size_t k = 0; k < other.profiles.size(); ++k) {
        profiles.push_back(other.profiles[k]);
        cumulative_times.push_back(offset + other.cumulative_times[k]);
    }
    duration += other.duration;
}

void Trajectory::get_intermediate_states(std::vector<std::vector<double>>& velocities,
                                         std::vector<std::vector<double>>& accelerations) const {
    // The last section ends at the target, not at an intermediate position, so it is left out. The
    // empty case is separate because the unsigned size() - 1 would wrap around.
    const std::size_t count = profiles.empty() ? 0 : profiles.size() - 1;
    velocities.resize(count);
    accelerations.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        velocities[k].resize(degrees_of_freedom);
        accelerations[k].resize(degrees_of_freedom);
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
            velocities[k][i] = profiles[k][i].vf;
            accelerations[k][i] = profiles[k][i].af;
        }
    }
}

}  // namespace velkor::tervak
