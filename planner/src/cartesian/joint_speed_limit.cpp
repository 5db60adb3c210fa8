#include "velkor/cartesian/joint_speed_limit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "velkor/cartesian/cartesian_limits.hpp"
#include "velkor/cartesian/cartesian_to_joint.hpp"
#include "velkor/cartesian/tool_line.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/whole_periods.hpp"

namespace velkor::motion {

namespace {

// A stretch of the measured ratio alone may land a hair above the limits
// because the samples fall on other points of the path; a little more
// keeps the next pass clearly within them.
constexpr double stretch_margin = 1.01;
// Stretching by the measured ratio holds the limits after one pass up to
// sampling effects; more passes than this mean the ratio cannot be reached.
constexpr int max_slowdowns = 6;
// A stretch above this (a joint speed a hundred times its limit, or the like
// for acceleration and jerk) is no speed but a jump.
constexpr double max_ratio = 100.0;

bool usable(double limit) { return limit > 0.0 && std::isfinite(limit); }

// The smallest usable limit among coordinates [from, to), if any.
std::optional<double> smallest_usable(std::vector<double> const& limits, std::size_t from, std::size_t to) {
    std::optional<double> smallest;
    for (std::size_t i = from; i < to && i < limits.size(); ++i) {
        if (usable(limits[i]) && (!smallest || limits[i] < *smallest)) smallest = limits[i];
    }
    return smallest;
}

// A Jacobian row of zeros at an end of the motion (no joint moves that
// coordinate there to first order) derives a limit of 0, which the generator
// rejects even for a coordinate that does not move. Such a limit becomes the
// smallest usable one of its group (translation or rotation), else of any
// coordinate: it is only a first guess, as the joint-speed check decides
// whether the mapped result holds the joint limits and slows it down if not.
// Without any usable limit no finite trajectory exists.
void replace_unusable_limits(std::vector<double>& limits, std::string const& failure) {
    for (std::size_t i = 0; i < limits.size(); ++i) {
        if (usable(limits[i])) continue;
        std::size_t const group = i < 3 ? 0 : 3;
        std::optional<double> replacement = smallest_usable(limits, group, group + 3);
        if (!replacement) replacement = smallest_usable(limits, 0, limits.size());
        if (!replacement) throw VelkorError("planner", failure);
        limits[i] = *replacement;
    }
}

// The limits a jump is judged against: the arm's nominal ones, or its
// current ones where those are higher. A speed factor lowers the current
// limits, and with them the speed a joint may need near a singularity
// without any jump; a joint far faster than the arm can ever move is one.
std::vector<double> jump_limits(std::vector<double> const& current, std::vector<double> const& nominal) {
    if (nominal.size() != current.size()) return current;
    std::vector<double> limits(current.size());
    for (std::size_t j = 0; j < current.size(); ++j) {
        limits[j] = std::isfinite(nominal[j]) ? std::max(current[j], nominal[j]) : current[j];
    }
    return limits;
}

}  // namespace

double joint_speed_ratio(Trajectory const& trajectory, std::vector<double> const& max_velocity) {
    double ratio = 0.0;
    auto consider = [&](std::size_t j, double speed) {
        ratio = std::max(ratio, std::abs(speed) / max_velocity[j]);
        if (std::isnan(speed)) ratio = std::numeric_limits<double>::infinity();
    };
    std::size_t const n = std::min(trajectory.degrees_of_freedom, max_velocity.size());
    for (std::size_t k = 0; k < trajectory.positions.size(); ++k) {
        for (std::size_t j = 0; j < n; ++j) consider(j, trajectory.velocities[k][j]);
        if (k + 1 == trajectory.positions.size()) break;
        double const dt = trajectory.times[k + 1] - trajectory.times[k];
        for (std::size_t j = 0; j < n; ++j) {
            double const step = trajectory.positions[k + 1][j] - trajectory.positions[k][j];
            if (dt > 0.0) {
                consider(j, step / dt);
            } else if (step != 0.0) {
                ratio = std::numeric_limits<double>::infinity();
            }
        }
    }
    return ratio;
}

namespace {

// The stretch that the positions alone ask for as the robot is sent them,
// one per control period: their velocities, accelerations and jerks as
// finite differences at `delta_time`, the robot resting before the first
// and after the last sample where the trajectory rests there (to rounding:
// a line's last velocities come out at 1e-19 to 1e-15). A joint that
// leaves its start (or reaches its goal) in one large step shows here,
// while the samples' own states, central differences, hide it.
double streamed_stretch(Trajectory const& trajectory, std::vector<double> const& max_velocity,
                        std::vector<double> const& max_acceleration, std::vector<double> const& max_jerk,
                        double delta_time) {
    auto const& p = trajectory.positions;
    if (p.empty() || !(delta_time > 0.0)) return 0.0;
    std::size_t count = p.size();
    std::size_t const before = at_rest(trajectory.velocities.front(), trajectory.accelerations.front()) ? 3 : 0;
    std::size_t const after = at_rest(trajectory.velocities.back(), trajectory.accelerations.back()) ? 3 : 0;
    // A last step shorter than a period into a moving end (a section not yet
    // stretched to whole periods) is no step of the stream: left out.
    auto const& t = trajectory.times;
    if (after == 0 && count >= 2 && t.size() == count &&
        std::abs(t[count - 1] - t[count - 2] - delta_time) > 1e-9 * delta_time) {
        --count;
    }
    std::size_t const total = before + count + after;
    auto const at = [&](std::size_t i) -> std::vector<double> const& {
        return i < before ? p.front() : i - before < count ? p[i - before] : p.back();
    };
    std::vector<double> const* const limits[] = {&max_velocity, &max_acceleration, &max_jerk};
    double stretch = 0.0;
    for (std::size_t order = 0; order < 3; ++order) {
        std::size_t const m = order + 1;
        std::size_t const n = std::min(trajectory.degrees_of_freedom, limits[order]->size());
        double const scale = std::pow(delta_time, static_cast<double>(m));
        double ratio = 0.0;
        for (std::size_t i = 0; i + m < total; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                double const difference = finite_difference(at, i, m, j);
                double const value = std::abs(difference / scale) / (*limits[order])[j];
                ratio = std::isnan(value) ? std::numeric_limits<double>::infinity() : std::max(ratio, value);
            }
        }
        stretch = std::max(stretch, std::pow(ratio, 1.0 / static_cast<double>(m)));
    }
    return stretch;
}

}  // namespace

double joint_limit_stretch(Trajectory const& trajectory, std::vector<double> const& max_velocity,
                           std::vector<double> const& max_acceleration, std::vector<double> const& max_jerk,
                           double delta_time) {
    double acceleration_ratio = 0.0, jerk_ratio = 0.0;
    std::size_t const n = std::min({trajectory.degrees_of_freedom, max_acceleration.size(), max_jerk.size()});
    auto worse = [](double& ratio, double value, double limit) {
        ratio = std::isnan(value) ? std::numeric_limits<double>::infinity() : std::max(ratio, std::abs(value) / limit);
    };
    auto const& a = trajectory.accelerations;
    for (std::size_t k = 0; k < a.size(); ++k) {
        for (std::size_t j = 0; j < n; ++j) worse(acceleration_ratio, a[k][j], max_acceleration[j]);
        if (k == 0) continue;
        double const dt = trajectory.times[k] - trajectory.times[k - 1];
        if (!(dt > 0.0)) continue;
        for (std::size_t j = 0; j < n; ++j) worse(jerk_ratio, (a[k][j] - a[k - 1][j]) / dt, max_jerk[j]);
    }
    return std::max({joint_speed_ratio(trajectory, max_velocity), std::sqrt(acceleration_ratio), std::cbrt(jerk_ratio),
                     streamed_stretch(trajectory, max_velocity, max_acceleration, max_jerk, delta_time)});
}

Trajectory plan_within_joint_speed_limits(CartesianPlan const& plan, tervak::InputParameter& input,
                                          tervak::Trajectory& cartesian) {
    double constexpr largest = std::numeric_limits<double>::max();
    std::fill(input.max_velocity.begin(), input.max_velocity.end(), largest);
    std::fill(input.max_acceleration.begin(), input.max_acceleration.end(), largest);
    std::fill(input.max_jerk.begin(), input.max_jerk.end(), largest);
    apply_cartesian_limits(plan.first_end, plan.robot, input, plan.speed);
    apply_cartesian_limits(plan.second_end, plan.robot, input, plan.speed);
    replace_unusable_limits(input.max_velocity, plan.calculation_failure);
    replace_unusable_limits(input.max_acceleration, plan.calculation_failure);
    replace_unusable_limits(input.max_jerk, plan.calculation_failure);
    limit_in_proportion(input);
    if (!calculate_trajectory(input, cartesian, plan.delta_time)) {
        throw VelkorError("planner", plan.calculation_failure);
    }
    // A section is sent lasting whole control periods: the same line a
    // little slower, whose joints fall elsewhere on the grid. It is judged
    // so, and slowed from there (a slowing short of the next period would
    // come back to the same periods).
    auto const as_sent = [&] {
        if (plan.whole_periods && stretch_to_whole_periods(input, cartesian.duration, plan.delta_time) &&
            !calculate_trajectory(input, cartesian, plan.delta_time)) {
            throw VelkorError("planner", plan.slowdown_failure);
        }
    };
    as_sent();

    std::vector<double> const max_velocity = plan.robot->get_max_velocity();
    std::vector<double> const max_acceleration = plan.robot->get_max_acceleration();
    std::vector<double> const max_jerk = plan.robot->get_max_jerk();
    std::vector<double> const jump_velocity = jump_limits(max_velocity, plan.robot->default_max_velocity);
    std::vector<double> const jump_acceleration = jump_limits(max_acceleration, plan.robot->default_max_acceleration);
    std::vector<double> const jump_jerk = jump_limits(max_jerk, plan.robot->default_max_jerk);
    double previous_ratio = 0.0, previous_stretch = 1.0;
    for (int slowdown = 0;; ++slowdown) {
        Trajectory joints = cartesian_to_joint_trajectory(plan.robot, cartesian, plan.q_reference, plan.base,
                                                          plan.delta_time, plan.q_goal);
        double const ratio = joint_limit_stretch(joints, max_velocity, max_acceleration, max_jerk, plan.delta_time);
        if (ratio <= 1.0) return joints;
        // A marked stretch lowers every speed about as much; a ratio that
        // hardly falls comes from a jump between two samples (the inverse
        // kinematics changed its solution branch), which no slowing mends.
        // So does a joint a hundred times faster than the arm's nominal
        // limit, which the limits derived from the Jacobian never ask for.
        bool const jump =
            joint_limit_stretch(joints, jump_velocity, jump_acceleration, jump_jerk, plan.delta_time) > max_ratio ||
            (previous_stretch >= 1.5 && ratio > previous_ratio / std::sqrt(previous_stretch));
        if (slowdown == max_slowdowns || !std::isfinite(ratio) || jump) {
            throw VelkorError("planner", plan.slowdown_failure);
        }
        double const stretch = ratio * stretch_margin;
        previous_ratio = ratio;
        previous_stretch = stretch;
        for (std::size_t i = 0; i < input.degrees_of_freedom; ++i) {
            input.max_velocity[i] /= stretch;
            input.max_acceleration[i] /= stretch * stretch;
            input.max_jerk[i] /= stretch * stretch * stretch;
        }
        if (!calculate_trajectory(input, cartesian, plan.delta_time)) {
            throw VelkorError("planner", plan.slowdown_failure);
        }
        as_sent();
    }
}

}  // namespace velkor::motion
