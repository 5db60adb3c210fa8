#include "velkor/duration_bound.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velkor {

namespace {

// The longest stretch of sections bounded on its own, beside those from the start.
constexpr std::size_t longest_stretch = 8;

// The limits of one joint's motion; an acceleration or jerk without a
// usable limit is infinite.
struct JointLimits {
    double velocity;
    double acceleration;
    double jerk;
};

// How a joint's run of one direction ends: moving, at rest with some
// acceleration (a turn, where the velocity passes zero), or still (at rest
// and without acceleration, as at a start or target at rest).
enum class End { moving, rest, still };

// The shortest time to cover `distance` from rest with any state at its end
// (or, run backwards, from any state to rest). No motion from rest is faster
// at any moment than the ramp that holds the acceleration limit, with its
// speed capped at the velocity limit. From a still start, the ramp first
// raises its acceleration at full jerk. The time is when the distance under
// the ramp reaches `distance`.
double from_rest(double distance, JointLimits const& limits, bool still) {
    double const v = limits.velocity;
    double const a = limits.acceleration;
    double const j = still ? limits.jerk : std::numeric_limits<double>::infinity();
    if (!std::isfinite(a) && !std::isfinite(j)) return distance / v;
    // The end of the jerk phase: its time, speed and distance.
    double const t_a = a / j;
    double const v_a = a * t_a / 2.0;
    double const p_a = v_a * t_a / 3.0;
    // When the ramp reaches the velocity limit, and its distance then.
    double t_v = 0.0;
    double p_v = 0.0;
    if (v <= v_a) {
        t_v = std::sqrt(2.0 * v / j);
        p_v = j * t_v * t_v * t_v / 6.0;
    } else {
        double const s = (v - v_a) / a;
        t_v = t_a + s;
        p_v = p_a + v_a * s + a * s * s / 2.0;
    }
    if (distance >= p_v) return t_v + (distance - p_v) / v;
    if (distance <= p_a) return std::cbrt(6.0 * distance / j);
    // a s² / 2 + v_a s + p_a = distance, s the time after the jerk phase.
    return t_a + (std::sqrt(v_a * v_a + 2.0 * a * (distance - p_a)) - v_a) / a;
}

// The shortest time from still to still over `distance`: the symmetric
// profile that ramps up to a peak speed and down again, cruising at the
// velocity limit when the distance allows.
double still_to_still(double distance, JointLimits const& limits) {
    double const v = limits.velocity;
    double const a = limits.acceleration;
    double const j = limits.jerk;
    if (!std::isfinite(a) && !std::isfinite(j)) return distance / v;
    // The time to ramp from still to speed u without acceleration at its
    // end; the ramp covers u times half that time.
    auto const ramp = [&](double u) { return u * j >= a * a ? u / a + a / j : 2.0 * std::sqrt(u / j); };
    double const cruise_from = v * ramp(v);  // both ramps to and from the velocity limit
    if (distance >= cruise_from) return 2.0 * ramp(v) + (distance - cruise_from) / v;
    // No cruise: the peak speed u whose two ramps cover the distance,
    // u ramp(u) = distance, with or without an acceleration plateau.
    double const peak = std::isfinite(a) && 2.0 * a * a * a / (j * j) <= distance
                            ? a / 2.0 * (std::sqrt(a * a / (j * j) + 4.0 * distance / a) - a / j)
                            : std::cbrt(distance * distance * j / 4.0);
    return 2.0 * ramp(peak);
}

// The shortest time for one joint's run of `distance` in one direction
// between two ends. The jerk counts only where every resting end is still.
// Between two rests, by symmetry in time, each half of the duration takes at
// least the time from rest over half the distance: one half covers no more
// than the other.
double run_time(double distance, JointLimits const& limits, End from, End to) {
    bool const still = from != End::rest && to != End::rest;
    if (from == End::still && to == End::still) return still_to_still(distance, limits);
    if (from != End::moving && to != End::moving) return 2.0 * from_rest(distance / 2.0, limits, still);
    if (from != End::moving || to != End::moving) return from_rest(distance, limits, still);
    return distance / limits.velocity;
}

bool at_rest(std::vector<double> const& velocity) {
    return std::all_of(velocity.begin(), velocity.end(), [](double v) { return v == 0.0; });
}

}  // namespace

double duration_lower_bound(tervak::InputParameter const& input, bool stops_at_every_position) {
    if (input.per_section_max_velocity || input.per_section_max_acceleration || input.per_section_min_velocity ||
        input.per_section_min_acceleration || input.per_dof_control_interface ||
        input.control_interface != tervak::ControlInterface::Position) {
        return 0.0;
    }
    if (!at_rest(input.current_velocity) || !at_rest(input.target_velocity)) return 0.0;

    std::size_t const dof = input.degrees_of_freedom;
    std::size_t const count = input.intermediate_positions.size() + 2;
    auto const sized = [dof](std::vector<double> const& values) { return values.size() == dof; };
    if (!sized(input.current_position) || !sized(input.target_position) || !sized(input.current_acceleration) ||
        !sized(input.target_acceleration) || !sized(input.max_velocity) ||
        !sized(input.max_acceleration) || !sized(input.max_jerk) || (input.min_velocity && !sized(*input.min_velocity)) ||
        (input.min_acceleration && !sized(*input.min_acceleration)) ||
        !std::all_of(input.intermediate_positions.begin(), input.intermediate_positions.end(), sized)) {
        return 0.0;  // the generator refuses such an input
    }
    auto position = [&](std::size_t k, std::size_t j) {
        if (k == 0) return input.current_position[j];
        if (k + 1 == count) return input.target_position[j];
        return input.intermediate_positions[k - 1][j];
    };

    // The smaller magnitude of each pair of limits can only lengthen the
    // fastest motion, so the larger one keeps the bound a bound.
    auto usable = [](double limit) { return limit > 0.0 && std::isfinite(limit); };
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    std::vector<JointLimits> limits(dof);
    for (std::size_t j = 0; j < dof; ++j) {
        double velocity = std::abs(input.max_velocity[j]);
        double acceleration = std::abs(input.max_acceleration[j]);
        if (input.min_velocity) velocity = std::max(velocity, std::abs((*input.min_velocity)[j]));
        if (input.min_acceleration) acceleration = std::max(acceleration, std::abs((*input.min_acceleration)[j]));
        double const jerk = std::abs(input.max_jerk[j]);
        // Without a usable acceleration or jerk limit a joint may change its
        // speed or acceleration at once.
        limits[j] = {velocity, usable(acceleration) ? acceleration : unlimited, usable(jerk) ? jerk : unlimited};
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
            if (!usable(limits[j].velocity)) continue;
            // Each turn of the joint's direction is a rest, which ends one run
            // and starts the next.
            double completed = 0.0;
            double run_start = position(first - 1, j);
            double previous = run_start;
            End run_from = End::moving;
            if (first == 1) run_from = input.current_acceleration[j] == 0.0 ? End::still : End::rest;
            End const target = input.target_acceleration[j] == 0.0 ? End::still : End::rest;
            int direction = 0;
            for (std::size_t last = first; last <= end; ++last) {
                double const next = position(last, j);
                int const step = next > previous ? 1 : (next < previous ? -1 : 0);
                if (step != 0 && direction != 0 && step != direction) {
                    completed += run_time(std::abs(previous - run_start), limits[j], run_from, End::rest);
                    run_start = previous;
                    run_from = End::rest;
                }
                if (step != 0) direction = step;
                previous = next;
                double const time = completed + run_time(std::abs(previous - run_start), limits[j], run_from,
                                                         last == n ? target : End::moving);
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
    double bound = std::max(input.minimum_duration.value_or(0.0), prefix[n]);
    if (!stops_at_every_position) return bound;

    // Every section then runs from rest to rest: it takes at least as long
    // as its slowest joint alone.
    double sections = 0.0;
    for (std::size_t k = 1; k <= n; ++k) {
        double slowest = 0.0;
        for (std::size_t j = 0; j < dof; ++j) {
            if (!usable(limits[j].velocity)) continue;
            End const from = k > 1 || input.current_acceleration[j] == 0.0 ? End::still : End::rest;
            End const to = k < n || input.target_acceleration[j] == 0.0 ? End::still : End::rest;
            slowest = std::max(slowest, run_time(std::abs(position(k, j) - position(k - 1, j)), limits[j], from, to));
        }
        sections += slowest;
    }
    return std::max(bound, sections);
}

double travel_lower_bound(tervak::InputParameter const& input) {
    if (input.per_section_max_velocity || input.per_section_min_velocity || input.per_dof_control_interface ||
        input.control_interface != tervak::ControlInterface::Position) {
        return 0.0;
    }
    std::size_t const dof = input.degrees_of_freedom;
    auto const sized = [dof](std::vector<double> const& values) { return values.size() == dof; };
    if (!sized(input.current_position) || !sized(input.target_position) || !sized(input.current_velocity) ||
        !sized(input.target_velocity) || !sized(input.current_acceleration) || !sized(input.target_acceleration) ||
        !sized(input.max_velocity) || !sized(input.max_jerk) || (input.min_velocity && !sized(*input.min_velocity)) ||
        !std::all_of(input.intermediate_positions.begin(), input.intermediate_positions.end(), sized)) {
        return 0.0;
    }
    double bound = 0.0;
    for (std::size_t j = 0; j < dof; ++j) {
        // An end's speed grows on by as much as its acceleration adds while
        // the jerk limit takes it away.
        double const jerk = std::abs(input.max_jerk[j]);
        auto const end_speed = [jerk](double velocity, double acceleration) {
            return std::abs(velocity) + acceleration * acceleration / (2.0 * jerk);
        };
        double speed = std::max({std::abs(input.max_velocity[j]),
                                 end_speed(input.current_velocity[j], input.current_acceleration[j]),
                                 end_speed(input.target_velocity[j], input.target_acceleration[j])});
        if (input.min_velocity) speed = std::max(speed, std::abs((*input.min_velocity)[j]));
        if (!(speed > 0.0 && std::isfinite(speed))) continue;
        double travel = 0.0;
        double previous = input.current_position[j];
        for (auto const& position : input.intermediate_positions) {
            travel += std::abs(position[j] - previous);
            previous = position[j];
        }
        travel += std::abs(input.target_position[j] - previous);
        bound = std::max(bound, travel / speed);
    }
    return bound;
}

}  // namespace velkor
