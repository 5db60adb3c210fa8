#include "velkor/duration_bound.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velkor {

namespace {

// The longest stretch of sections bounded on its own, beside those from the start.
constexpr std::size_t longest_stretch = 8;

// The shortest time from rest to rest over `distance` with at most
// `velocity` and `acceleration`: accelerate, cruise, brake.
double rest_to_rest(double distance, double velocity, double acceleration) {
    if (distance <= velocity * velocity / acceleration) return 2.0 * std::sqrt(distance / acceleration);
    return distance / velocity + velocity / acceleration;
}

// The shortest time to cover `distance` from rest with any speed at its end
// (or, run backwards, from any speed to rest).
double from_rest(double distance, double velocity, double acceleration) {
    if (2.0 * distance * acceleration <= velocity * velocity) return std::sqrt(2.0 * distance / acceleration);
    return distance / velocity + velocity / (2.0 * acceleration);
}

// The shortest time for one joint's run of `distance` in one direction,
// given whether it starts and whether it ends at rest.
double run_time(double distance, double velocity, double acceleration, bool from_a_rest, bool to_a_rest) {
    if (from_a_rest && to_a_rest) return rest_to_rest(distance, velocity, acceleration);
    if (from_a_rest || to_a_rest) return from_rest(distance, velocity, acceleration);
    return distance / velocity;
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
    for (std::size_t j = 0; j < dof; ++j) {
        // Without a usable acceleration limit a joint may change speed at once.
        if (!usable(accelerations[j])) accelerations[j] = std::numeric_limits<double>::infinity();
    }

    // The sections between consecutive positions take times t_1 … t_n. For a
    // stretch of sections first … last, each joint's own fastest way through
    // its positions first − 1 … last bounds t_first + … + t_last from below.
    // The stretches from the start, the whole motion among them, and all
    // stretches of up to `longest_stretch` sections are bounded; any choice
    // of stretches gives a bound, and this one keeps the work linear in n.
    std::size_t const n = count - 1;
    std::size_t const width = std::min(n, longest_stretch);
    std::vector<double> short_stretches(n * width, 0.0);  // [(last − 1) · width + last − first]
    std::vector<double> from_start(n, 0.0);              // [last − 1]: the stretch 1 … last
    for (std::size_t first = 1; first <= n; ++first) {
        std::size_t const end = first == 1 ? n : std::min(n, first + width - 1);
        for (std::size_t j = 0; j < dof; ++j) {
            double const velocity = velocities[j];
            double const acceleration = accelerations[j];
            if (!usable(velocity)) continue;
            // Each turn of the joint's direction is a rest, which ends one run
            // and starts the next.
            double completed = 0.0;
            double run_start = position(first - 1, j);
            double previous = run_start;
            bool run_from_rest = first == 1;
            int direction = 0;
            for (std::size_t last = first; last <= end; ++last) {
                double const next = position(last, j);
                int const step = next > previous ? 1 : (next < previous ? -1 : 0);
                if (step != 0 && direction != 0 && step != direction) {
                    completed += run_time(std::abs(previous - run_start), velocity, acceleration, run_from_rest, true);
                    run_start = previous;
                    run_from_rest = true;
                }
                if (step != 0) direction = step;
                previous = next;
                double const time = completed + run_time(std::abs(previous - run_start), velocity, acceleration,
                                                         run_from_rest, last == n);
                if (last - first < width) {
                    double& stretch = short_stretches[(last - 1) * width + last - first];
                    stretch = std::max(stretch, time);
                }
                if (first == 1) from_start[last - 1] = std::max(from_start[last - 1], time);
            }
        }
    }

    // The smallest total of section times that keeps every stretch's bound,
    // grown section by section: the first `last` sections take at least as
    // long as the first last − 1, and at least as long as any stretch
    // first … last plus the sections before it.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t last = 1; last <= n; ++last) {
        double total = std::max(prefix[last - 1], from_start[last - 1]);
        for (std::size_t first = last; first >= 1 && first + width > last; --first) {
            total = std::max(total, prefix[first - 1] + short_stretches[(last - 1) * width + last - first]);
        }
        prefix[last] = total;
    }
    return std::max(input.minimum_duration.value_or(0.0), prefix[n]);
}

}  // namespace velkor
