#include "support/trajectory_validity.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <velkor/error.hpp>
#include <velkor/obstacle.hpp>

namespace velkor::testing {

namespace {

// Collects the first fault of each kind.
class Faults {
public:
    template <class... Parts>
    void add(std::string const& kind, Parts const&... parts) {
        for (auto const& seen : kinds) {
            if (seen == kind) return;
        }
        std::ostringstream line;
        line << std::setprecision(10) << kind << ": ";
        (line << ... << parts);
        kinds.push_back(kind);
        lines.push_back(line.str());
    }
    std::vector<std::string> lines;

private:
    std::vector<std::string> kinds;
};

bool exceeds(double value, double limit, ValidityTolerances const& tol) {
    return std::abs(value) > limit * (1.0 + tol.relative_limit) + tol.absolute_limit;
}

bool resting(std::vector<double> const& velocity, std::vector<double> const& acceleration,
             ValidityTolerances const& tol) {
    for (std::size_t j = 0; j < velocity.size(); ++j) {
        if (!(std::abs(velocity[j]) <= tol.endpoint) || !(std::abs(acceleration[j]) <= tol.endpoint)) return false;
    }
    return true;
}

// The positions as a controller streams them, one per control period
// whatever their time stamps: their velocities, accelerations and jerks are
// finite differences at `delta_time`. Before the first sample and after the
// last one the robot stands where it rests.
void check_streamed(Trajectory const& trajectory, Robot& robot, double delta_time, ValidityTolerances const& tol,
                    Faults& faults) {
    auto const& p = trajectory.positions;
    std::size_t const count = p.size();
    std::size_t const n = robot.get_degrees_of_freedom();
    std::size_t const before =
        tol.rest_at_start && resting(trajectory.velocities.front(), trajectory.accelerations.front(), tol) ? 3 : 0;
    std::size_t const after =
        tol.rest_at_end && resting(trajectory.velocities.back(), trajectory.accelerations.back(), tol) ? 3 : 0;
    std::size_t const total = before + count + after;
    auto const at = [&](std::size_t i) -> std::vector<double> const& {
        return i < before ? p.front() : i - before < count ? p[i - before] : p.back();
    };
    auto const time_of = [&](std::size_t i) {
        return (static_cast<double>(i) - static_cast<double>(before)) * delta_time;
    };
    std::vector<double> const limits[] = {robot.get_max_velocity(), robot.get_max_acceleration(), robot.get_max_jerk()};
    char const* const kinds[] = {"streamed velocity", "streamed acceleration", "streamed jerk"};
    char const* const units[] = {" rad/s", " rad/s^2", " rad/s^3"};
    // The order-m difference over samples i .. i + m, divided by delta_time^m.
    static constexpr double weights[3][4] = {{-1, 1, 0, 0}, {1, -2, 1, 0}, {-1, 3, -3, 1}};
    for (std::size_t order = 0; order < 3; ++order) {
        std::size_t const m = order + 1;
        double const scale = std::pow(delta_time, static_cast<double>(m));
        for (std::size_t i = 0; i + m < total; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                double difference = 0.0;
                for (std::size_t r = 0; r <= m; ++r) difference += weights[order][r] * at(i + r)[j];
                double const value = difference / scale;
                if (!std::isfinite(value) ||
                    std::abs(value) > limits[order][j] * (1.0 + tol.streamed_limit) + tol.absolute_limit) {
                    faults.add(kinds[order], "joint ", j, " at ", value, units[order], " around t = ", time_of(i + 1),
                               " s of the stream, limit ", limits[order][j]);
                }
            }
        }
    }
}

std::string name_of(Obstacle const* obstacle) { return obstacle ? "'" + obstacle->name + "'" : "?"; }

}  // namespace

std::vector<std::string> check_trajectory_validity(Trajectory const& trajectory, Environment& environment,
                                                   std::shared_ptr<Robot> const& robot, std::vector<double> const& start,
                                                   std::vector<double> const& goal, double delta_time,
                                                   ValidityTolerances const& tol) {
    Faults faults;
    std::size_t const n = robot->get_degrees_of_freedom();
    std::size_t const count = trajectory.times.size();
    if (start.size() != n || goal.size() != n) {
        faults.add("request", "start and goal hold ", start.size(), " and ", goal.size(), " values for ", n, " joints");
        return faults.lines;
    }
    if (count == 0) {
        faults.add("samples", "the trajectory has no samples");
        return faults.lines;
    }
    if (trajectory.positions.size() != count || trajectory.velocities.size() != count ||
        trajectory.accelerations.size() != count) {
        faults.add("samples", "unequal numbers of times, positions, velocities and accelerations");
        return faults.lines;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (trajectory.positions[k].size() != n || trajectory.velocities[k].size() != n ||
            trajectory.accelerations[k].size() != n) {
            faults.add("samples", "sample ", k, " does not hold ", n, " values per vector");
            return faults.lines;
        }
    }

    auto const& p = trajectory.positions;
    auto const& v = trajectory.velocities;
    auto const& a = trajectory.accelerations;
    auto const min_position = robot->get_min_position();
    auto const max_position = robot->get_max_position();
    auto const max_velocity = robot->get_max_velocity();
    auto const max_acceleration = robot->get_max_acceleration();
    auto const max_jerk = robot->get_max_jerk();

    // Times.
    if (trajectory.times.front() != 0.0) faults.add("times", "the first sample is at ", trajectory.times.front());
    if (std::abs(trajectory.times.back() - trajectory.duration) > tol.time_step) {
        faults.add("times", "the last sample is at ", trajectory.times.back(), ", the duration is ", trajectory.duration);
    }
    // A controller sends one sample per control period: every step is one
    // period, except that the last may be shorter when it comes to rest.
    bool const ends_at_rest = resting(v.back(), a.back(), tol);
    for (std::size_t k = 1; k < count; ++k) {
        double const h = trajectory.times[k] - trajectory.times[k - 1];
        bool const last_into_rest = k + 1 == count && ends_at_rest;
        if (h == 0.0) {
            faults.add("times", "samples ", k - 1, " and ", k, " repeat the time ", trajectory.times[k]);
        } else if (!(h > 0.0) || h > delta_time + tol.time_step ||
                   (!last_into_rest && h < delta_time - tol.time_step)) {
            faults.add("times", "samples ", k - 1, " and ", k, " are ", h, " s apart, not one control period of ",
                       delta_time, " s");
        }
    }

    // Ends.
    for (std::size_t j = 0; j < n; ++j) {
        if (!(std::abs(p.front()[j] - start[j]) <= tol.endpoint)) {
            faults.add("start", "joint ", j, " starts at ", p.front()[j], " instead of ", start[j]);
        }
        if (!(std::abs(p.back()[j] - goal[j]) <= tol.endpoint)) {
            faults.add("goal", "joint ", j, " ends at ", p.back()[j], " instead of ", goal[j]);
        }
        for (std::size_t k : {std::size_t{0}, count - 1}) {
            if ((k == 0 && !tol.rest_at_start) || (k == count - 1 && !tol.rest_at_end)) continue;
            if (!(std::abs(v[k][j]) <= tol.endpoint) || !(std::abs(a[k][j]) <= tol.endpoint)) {
                faults.add("rest", "joint ", j, " moves at sample ", k, ": velocity ", v[k][j], ", acceleration ",
                           a[k][j]);
            }
        }
    }

    // Limits, per sample and between consecutive samples.
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!(p[k][j] >= min_position[j] - tol.position_limit && p[k][j] <= max_position[j] + tol.position_limit)) {
                faults.add("position limit", "joint ", j, " at ", p[k][j], " at t = ", trajectory.times[k],
                           " s, limits ", min_position[j], " and ", max_position[j]);
            }
            if (!std::isfinite(v[k][j]) || exceeds(v[k][j], max_velocity[j], tol)) {
                faults.add("velocity limit", "joint ", j, " at ", v[k][j], " rad/s at t = ", trajectory.times[k],
                           " s, limit ", max_velocity[j]);
            }
            if (!std::isfinite(a[k][j]) || exceeds(a[k][j], max_acceleration[j], tol)) {
                faults.add("acceleration limit", "joint ", j, " at ", a[k][j], " rad/s^2 at t = ",
                           trajectory.times[k], " s, limit ", max_acceleration[j]);
            }
            if (k == 0) continue;
            std::size_t const b = k - 1;
            double const h = trajectory.times[k] - trajectory.times[b];
            if (!(h > 0.0)) continue;
            // The jerk averaged over the step is at most the limit.
            double const da = a[k][j] - a[b][j];
            if (std::abs(da) > max_jerk[j] * h * (1.0 + tol.relative_limit) + tol.absolute_limit) {
                faults.add("jerk limit", "joint ", j, " at ", da / h, " rad/s^3 between t = ", trajectory.times[b],
                           " and ", trajectory.times[k], " s, limit ", max_jerk[j]);
            }
            // With |jerk| <= J over the step, the next state is the Taylor step
            // of the previous one up to J h^2 / 2 (velocity) and J h^3 / 6
            // (position); a velocity off by the slack moves the position by
            // that slack times h.
            double const dv = v[k][j] - v[b][j] - a[b][j] * h;
            double const dp = p[k][j] - p[b][j] - v[b][j] * h - a[b][j] * h * h / 2.0;
            double const slack = 1.0 + tol.relative_limit;
            if (std::abs(dv) > max_jerk[j] * h * h / 2.0 * slack + tol.continuity ||
                std::abs(dp) > max_jerk[j] * h * h * h / 6.0 * slack + tol.continuity * h + tol.absolute_limit) {
                faults.add("continuity", "joint ", j, " between t = ", trajectory.times[b], " and ",
                           trajectory.times[k], " s: velocity off by ", dv, ", position off by ", dp);
            }
        }
    }

    check_streamed(trajectory, *robot, delta_time, tol, faults);

    if (!tol.collisions) return faults.lines;

    // Collisions at every sample and at interpolated positions between samples.
    std::vector<double> q(n);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t substeps = std::max<std::size_t>(tol.collision_substeps, 1);
        if (k + 1 < count) {
            for (std::size_t j = 0; j < n; ++j) {
                double const steps = std::ceil(std::abs(p[k + 1][j] - p[k][j]) / tol.collision_joint_step);
                if (steps > static_cast<double>(substeps)) substeps = static_cast<std::size_t>(steps);
            }
        }
        std::size_t const parts = k + 1 < count ? substeps : 1;
        for (std::size_t i = 0; i < parts; ++i) {
            double const s = static_cast<double>(i) / static_cast<double>(substeps);
            for (std::size_t j = 0; j < n; ++j) q[j] = i == 0 ? p[k][j] : p[k][j] + s * (p[k + 1][j] - p[k][j]);
            CollisionDetail detail;
            bool colliding = false;
            try {
                colliding = environment.check_collision(robot, q, detail);
            } catch (VelkorError const& error) {
                // A position that is no number, say: reported above, and no pose to check.
                faults.add("collision", "no check at t = ", trajectory.times[k], " s: ", error.message);
                return faults.lines;
            }
            if (colliding) {
                double const t = i == 0 ? trajectory.times[k]
                                        : trajectory.times[k] + s * (trajectory.times[k + 1] - trajectory.times[k]);
                faults.add("collision", "at t = ", t, " s between ", name_of(detail.robot_obstacle), " and ",
                           name_of(detail.other_obstacle));
                return faults.lines;
            }
        }
    }
    return faults.lines;
}

std::string joined_faults(std::vector<std::string> const& faults) {
    std::string text;
    for (auto const& line : faults) text += line + "\n";
    return text;
}

}  // namespace velkor::testing
