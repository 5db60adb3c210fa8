#include "velkor/duration_bound.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velkor {

namespace {

// The shortest time from rest to rest over `distance` with at most
// `velocity` and `acceleration`: accelerate, cruise, brake.
double rest_to_rest(double distance, double velocity, double acceleration) {
    if (distance <= velocity * velocity / acceleration) return 2.0 * std::sqrt(distance / acceleration);
    return distance / velocity + velocity / acceleration;
}

bool at_rest(std::vector<double> const& velocity) {
    return std::all_of(velocity.begin(), velocity.end(), [](double v) { return v == 0.0; });
}

}  // namespace

double duration_lower_bound(tervak::InputParameter const& input) {
    if (input.per_section_max_velocity || input.per_section_max_acceleration || input.per_section_min_velocity ||
        input.per_section_min_acceleration || input.per_dof_control_interface ||
        input.control_interface != tervak::ControlInterface::Position) {
        return 0.0;
    }
    if (!at_rest(input.current_velocity) || !at_rest(input.target_velocity)) return 0.0;

    std::size_t const dof = input.degrees_of_freedom;
    std::size_t const count = input.intermediate_positions.size() + 2;
    auto position = [&](std::size_t k, std::size_t j) {
        if (k == 0) return input.current_position[j];
        if (k + 1 == count) return input.target_position[j];
        return input.intermediate_positions[k - 1][j];
    };

    // The smaller magnitude of each pair of limits can only lengthen the
    // fastest motion, so the larger one keeps the bound a bound.
    std::vector<double> velocities(dof), accelerations(dof);
    for (std::size_t j = 0; j < dof; ++j) {
        velocities[j] = std::abs(input.max_velocity[j]);
        accelerations[j] = std::abs(input.max_acceleration[j]);
        if (input.min_velocity) velocities[j] = std::max(velocities[j], std::abs((*input.min_velocity)[j]));
        if (input.min_acceleration) {
            accelerations[j] = std::max(accelerations[j], std::abs((*input.min_acceleration)[j]));
        }
    }
    auto usable = [](double limit) { return limit > 0.0 && std::isfinite(limit); };

    double bound = input.minimum_duration.value_or(0.0);
    // Every section between two positions takes at least as long as its
    // slowest joint needs at full speed.
    double sections = 0.0;
    for (std::size_t k = 1; k < count; ++k) {
        double slowest = 0.0;
        for (std::size_t j = 0; j < dof; ++j) {
            if (usable(velocities[j])) {
                slowest = std::max(slowest, std::abs(position(k, j) - position(k - 1, j)) / velocities[j]);
            }
        }
        sections += slowest;
    }
    bound = std::max(bound, sections);

    for (std::size_t j = 0; j < dof; ++j) {
        double const velocity = velocities[j];
        double const acceleration = accelerations[j];
        if (!usable(velocity) || !usable(acceleration)) continue;

        double time = 0.0;
        double run_start = position(0, j);
        double previous = run_start;
        int direction = 0;
        for (std::size_t k = 1; k < count; ++k) {
            double const next = position(k, j);
            int const step = next > previous ? 1 : (next < previous ? -1 : 0);
            if (step != 0 && direction != 0 && step != direction) {
                time += rest_to_rest(std::abs(previous - run_start), velocity, acceleration);
                run_start = previous;
            }
            if (step != 0) direction = step;
            previous = next;
        }
        time += rest_to_rest(std::abs(previous - run_start), velocity, acceleration);
        bound = std::max(bound, time);
    }
    return bound;
}

}  // namespace velkor
