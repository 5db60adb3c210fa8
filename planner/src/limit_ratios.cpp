/*
 * Measures how close a sampled trajectory comes to the joint limits, and offers the rest and
 * position-range tests used around it. Each ratio is the largest value found divided by its
 * joint's limit, so 1 means exactly at the limit and 2 means twice over it. Besides the stored
 * velocities and accelerations, neighbouring samples are compared, so samples that do not fit
 * together also raise the ratios.
 */
#include "velkor/limit_ratios.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/error.hpp"

namespace velkor::motion {

bool at_rest(std::vector<double> const& velocity, std::vector<double> const& acceleration) {
    // The tolerance is absolute and applies per joint; the acceleration vector must be at least as
    // long as the velocity vector.
    constexpr double rounding = 1e-12;
    for (std::size_t j = 0; j < velocity.size(); ++j) {
        if (std::abs(velocity[j]) > rounding || std::abs(acceleration[j]) > rounding) return false;
    }
    return true;
}

void require_within_limits(std::vector<double> const& position, std::vector<double> const& min_position,
                           std::vector<double> const& max_position, std::string const& what) {
    for (std::size_t i = 0; i < position.size(); ++i) {
        // Both bounds are inclusive, and the negated form also refuses NaN, for which each
        // comparison is false.
        if (!(min_position[i] <= position[i] && position[i] <= max_position[i])) {
            throw VelkorError("planner", what + " [" + format_vector(position, 4) +
                                             "] is outside of the robot's limits of [" +
                                             format_vector(min_position, 4) + "] and [" +
                                             format_vector(max_position, 4) + "].");
        }
    }
}

double LimitRatios::largest() const { return std::max({velocity, acceleration, jerk}); }

LimitRatios joint_limit_ratios(Trajectory const& trajectory, Robot const& robot) {
    return joint_limit_ratios(trajectory, robot.get_max_velocity(), robot.get_max_acceleration(), robot.get_max_jerk());
}

LimitRatios joint_limit_ratios(Trajectory const& trajectory, std::vector<double> const& max_velocity,
                               std::vector<double> const& max_acceleration, std::vector<double> const& max_jerk) {
    auto const& p = trajectory.positions;
    auto const& v = trajectory.velocities;
    auto const& a = trajectory.accelerations;
    // Joints beyond the shorter of the two counts are not judged.
    std::size_t const n = std::min(trajectory.degrees_of_freedom, max_velocity.size());
    double constexpr inf = std::numeric_limits<double>::infinity();
    LimitRatios const infinite{inf, inf, inf};

    double velocity = 0.0, acceleration = 0.0, jerk = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            // NaN has to be caught here, because std::max(velocity, NaN) keeps the old value and
            // would hide it.
            if (!std::isfinite(v[k][j]) || !std::isfinite(a[k][j]) || !std::isfinite(p[k][j])) return infinite;
            velocity = std::max(velocity, std::abs(v[k][j]) / max_velocity[j]);
            acceleration = std::max(acceleration, std::abs(a[k][j]) / max_acceleration[j]);
        }
        if (k == 0) continue;
        double const h = trajectory.times[k] - trajectory.times[k - 1];
        for (std::size_t j = 0; j < n; ++j) {
            double const step = p[k][j] - p[k - 1][j];
            if (!(h > 0.0)) {
                // Two samples without time between them may only repeat the position; a jump would
                // need infinite speed.
                if (step != 0.0) return infinite;
                continue;
            }
            double const limit = max_jerk[j];
            // The average speed over the step counts too, since positions can move faster than the
            // stored velocities say.
            velocity = std::max(velocity, std::abs(step) / h / max_velocity[j]);
            jerk = std::max(jerk, std::abs(a[k][j] - a[k - 1][j]) / h / limit);
            // With |jerk| <= J over the step the sample is the Taylor step of
            // its predecessor up to J h² / 2 in velocity and J h³ / 6 in position.
            double const velocity_gap = v[k][j] - v[k - 1][j] - a[k - 1][j] * h;
            double const position_gap = step - v[k - 1][j] * h - a[k - 1][j] * h * h / 2.0;
            // With h = 0.1 and a limit of 60, velocity may deviate by 60 * 0.01 / 2 = 0.3 and
            // position by 60 * 0.001 / 6 = 0.01, so a position gap of 0.02 gives a ratio of 2.
            jerk = std::max(jerk, std::abs(velocity_gap) / (limit * h * h / 2.0));
            jerk = std::max(jerk, std::abs(position_gap) / (limit * h * h * h / 6.0));
        }
    }
    return {velocity, acceleration, jerk};
}

}  // namespace velkor::motion
