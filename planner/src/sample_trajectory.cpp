#include "velkor/sample_trajectory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tool_speed_pace.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {


std::string const too_many_samples =
    "Sampling the trajectory would need more than " + std::to_string(max_trajectory_samples) +
    " samples; please choose a larger 'delta_time' or 'cartesian_tcp_speed_cutoff'.";

std::string const cannot_slow =
    "The trajectory cannot be slowed to the 'cartesian_tcp_speed_cutoff' within the joint limits where it starts or "
    "ends in motion (a start or goal velocity, or a linear section with 'smooth_transition').";

}  // namespace

ToolSpeedUnreachable::ToolSpeedUnreachable(double ratio) : VelkorError("planner", cannot_slow), ratio(ratio) {}

namespace {

void append_sample(Trajectory& result, double time, std::vector<double> const& p, std::vector<double> const& v,
                   std::vector<double> const& a) {
    if (result.times.size() >= max_trajectory_samples) throw VelkorError("planner", too_many_samples);
    result.times.push_back(time);
    result.positions.push_back(p);
    result.velocities.push_back(v);
    result.accelerations.push_back(a);
}

}  // namespace

void require_samplable(double duration, double delta_time) {
    if (!(std::ceil(duration / delta_time) < static_cast<double>(max_trajectory_samples))) {
        throw VelkorError("planner", too_many_samples);
    }
}

namespace {

// What a played-back trajectory must keep: every joint's limits, and the
// tool's speed below the cut-off (up to the pace's interpolation between the
// points where it is set) except next to an end that moves, where the
// generator's time lies up to `fast_until` or from `fast_from` on.
struct Keep {
    RobotArm& arm;
    std::vector<double> max_velocity, max_acceleration, max_jerk;
    double cutoff;
    double fast_until = -1.0;
    double fast_from = std::numeric_limits<double>::infinity();
};

// The share by which the tool may exceed the cut-off between the points where the pace is set.
constexpr double tool_slack = 0.02;

// The samples of a trajectory played back at `pace`: every `delta_time`
// seconds of output the generator's time advances by the integral of the
// pace. Velocities and accelerations are those of the played-back motion
// (the pace's change included). Empty when a sample does not keep what it
// must; `played` counts the samples made, kept or not.
std::optional<Trajectory> play_back(tervak::Trajectory const& trajectory, ToolSpeedPace const& pace, Keep const& keep,
                                    double delta_time, std::size_t& played) {
    // Of a limit: the generator's own samples reach theirs up to rounding.
    constexpr double tolerance = 1e-7;
    auto const& max_velocity = keep.max_velocity;
    auto const& max_acceleration = keep.max_acceleration;
    auto const& max_jerk = keep.max_jerk;
    std::size_t const n = trajectory.degrees_of_freedom;
    double const end = trajectory.duration;
    Trajectory result(n);
    std::vector<double> p(n), v(n), a(n);
    double previous_time = 0.0;
    auto sample = [&](double time, double s) {
        ++played;
        trajectory.at_time(s, p, v, a);
        double r = 0.0;
        double slope = 0.0;
        pace.at(s, r, slope);
        double const change = r * slope;  // of the pace, by output time
        double const h = time - previous_time;
        for (std::size_t j = 0; j < n; ++j) {
            double const acceleration = a[j] * r * r + v[j] * change;
            v[j] *= r;
            if (std::abs(v[j]) > max_velocity[j] * (1.0 + tolerance) ||
                std::abs(acceleration) > max_acceleration[j] * (1.0 + tolerance)) {
                return false;
            }
            if (!result.times.empty()) {
                // The step from the previous sample: its mean jerk, and the
                // Taylor step that a jerk within the limit allows.
                double const p0 = result.positions.back()[j];
                double const v0 = result.velocities.back()[j];
                double const a0 = result.accelerations.back()[j];
                double const jerk = max_jerk[j] * (1.0 + tolerance);
                if (std::abs(acceleration - a0) > jerk * h + 1e-12 ||
                    std::abs(v[j] - v0 - a0 * h) > jerk * h * h / 2.0 + 1e-12 ||
                    std::abs(p[j] - p0 - v0 * h - a0 * h * h / 2.0) > jerk * h * h * h / 6.0 + 1e-12) {
                    return false;
                }
            }
            a[j] = acceleration;
        }
        if (s > keep.fast_until && s < keep.fast_from &&
            keep.arm.calculate_tcp_speed(p, v) > keep.cutoff * (1.0 + tool_slack)) {
            return false;
        }
        append_sample(result, time, p, v, a);
        previous_time = time;
        return true;
    };
    auto rate = [&](double s) {
        double r = 0.0;
        double slope = 0.0;
        pace.at(s, r, slope);
        return r;
    };

    if (!sample(0.0, 0.0)) return std::nullopt;
    constexpr int substeps = 4;
    double const h = delta_time / substeps;
    double s = 0.0;
    double time = 0.0;
    while (s < end) {
        // The generator's time after one more period, by Runge-Kutta steps.
        double next = s;
        for (int k = 0; k < substeps; ++k) {
            double const k1 = rate(next);
            double const k2 = rate(next + 0.5 * h * k1);
            double const k3 = rate(next + 0.5 * h * k2);
            double const k4 = rate(next + h * k3);
            next += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
        }
        if (next < end) {
            time += delta_time;
        } else {
            // The end state, after the output time the rest takes (Simpson's rule).
            double const middle = 0.5 * (s + end);
            double const rest = (end - s) / 6.0 * (1.0 / rate(s) + 4.0 / rate(middle) + 1.0 / rate(end));
            time += std::min(delta_time, rest);
            next = end;
        }
        if (!sample(time, next)) return std::nullopt;
        s = next;
    }
    result.duration = result.times.back();
    return result;
}

// The samples all attempts at a pace may make: this many times as many as
// the slowest pace needs, and at least the floor.
constexpr double play_back_budget_factor = 4.0;
constexpr double play_back_budget_floor = 50000.0;

// Whether the state moves more than the rounding of a state at rest.
bool moves(std::vector<double> const& v, std::vector<double> const& a, std::vector<double> const& max_velocity,
           std::vector<double> const& max_acceleration) {
    for (std::size_t j = 0; j < v.size(); ++j) {
        if (std::abs(v[j]) > 1e-9 * max_velocity[j] || std::abs(a[j]) > 1e-9 * max_acceleration[j]) return true;
    }
    return false;
}

// The number of grid cells from an end of the trajectory to a place in each
// calm stretch: cells in which every joint's jerk and acceleration are at
// most half their limits, after one in which they are not (or from the end
// itself). The place lies two cells into the stretch, so that the samples
// around it are calm too; a stretch shorter than four cells is passed by.
// `load[i]` is the largest jerk or acceleration of cell i as a fraction of
// its joint's limit.
std::vector<std::size_t> calm_places(std::vector<double> const& load, bool from_end) {
    constexpr std::size_t least_stretch = 4;
    std::vector<std::size_t> result;
    std::size_t const cells = load.size();
    auto const calm = [&](std::size_t m) { return load[from_end ? cells - 1 - m : m] <= 0.5; };
    for (std::size_t m = 0; m + least_stretch <= cells; ++m) {
        if (m > 0 && calm(m - 1)) continue;
        std::size_t length = 0;
        while (length < least_stretch && calm(m + length)) ++length;
        if (length == least_stretch) result.push_back(m + least_stretch / 2);
    }
    return result;
}

// The trajectory played back so that the TCP keeps below `cutoff`, or
// nothing when it never moves faster. Where the tool would be too fast, the
// pace drops to cut-off / speed; it changes smoothly, over the shortest span
// (from about 0.1 s up to the whole trajectory) at which every joint keeps
// its limits. At the widest span a trajectory that starts and ends at rest
// is played back at one pace throughout, which keeps every limit. At an end
// that moves, the pace stays 1 for a hold (none, a few cells, a calm stretch
// of the generator's jerk and acceleration), after which the pace's change
// finds room; the cut-off is kept from the end of that change on. A
// VelkorError when no pace tried keeps both the limits and the cut-off.
std::optional<Trajectory> slowed_for_tool(tervak::Trajectory const& trajectory, RobotArm& arm, double cutoff,
                                          double delta_time) {
    constexpr std::size_t max_holds = 12;
    std::size_t const n = trajectory.degrees_of_freedom;
    double const end = trajectory.duration;
    auto const cells = static_cast<std::size_t>(std::max(1.0, std::ceil(end / delta_time)));
    double const step = end / static_cast<double>(cells);
    auto const max_velocity = arm.get_max_velocity();
    auto const max_acceleration = arm.get_max_acceleration();
    auto const max_jerk = arm.get_max_jerk();
    std::vector<double> ceiling(cells + 1, 1.0);
    std::vector<double> load(cells, 0.0);
    std::vector<double> p(n), v(n), a(n), previous_a(n);
    bool slowed = false;
    for (std::size_t i = 0; i <= cells; ++i) {
        trajectory.at_time(i == cells ? end : static_cast<double>(i) * step, p, v, a);
        double const speed = arm.calculate_tcp_speed(p, v);
        if (speed > cutoff) {
            ceiling[i] = cutoff / speed;
            slowed = true;
        }
        for (std::size_t j = 0; i > 0 && j < n; ++j) {
            double const jerk = std::abs(a[j] - previous_a[j]) / (max_jerk[j] * step);
            double const acceleration = std::max(std::abs(a[j]), std::abs(previous_a[j])) / max_acceleration[j];
            load[i - 1] = std::max({load[i - 1], jerk, acceleration});
        }
        previous_a = a;
    }
    if (!slowed) return std::nullopt;

    trajectory.at_time(0.0, p, v, a);
    bool const start_moves = moves(v, a, max_velocity, max_acceleration);
    trajectory.at_time(end, p, v, a);
    bool const end_moves = moves(v, a, max_velocity, max_acceleration);
    if (!start_moves && !end_moves) {
        // Without a held end, the pace within each cell keeps below the
        // ceilings at both of its grid points, so the played-back motion
        // lasts at least this long: a cut-off too low to be sampled is
        // refused before any sample is made (and stored). A little is given
        // up for the integration of the pace.
        double least_duration = 0.0;
        for (std::size_t i = 0; i < cells; ++i) least_duration += step / std::min(ceiling[i], ceiling[i + 1]);
        require_samplable(0.99 * least_duration, delta_time);
    }
    // Where an end moves, the pace leaves 1 after a hold of some cells: at
    // the end itself, after 1, 2, 4, ... cells short of the first calm place,
    // and at the calm places, nearest first, until one keeps the limits.
    auto const holds = [&](bool from_end) {
        std::vector<std::size_t> result = calm_places(load, from_end);
        std::size_t const first_calm = result.empty() ? cells : result.front();
        result.push_back(0);
        for (std::size_t hold = 1; hold < first_calm; hold *= 2) result.push_back(hold);
        std::sort(result.begin(), result.end());
        result.erase(std::unique(result.begin(), result.end()), result.end());
        return result;
    };
    auto const start_holds = holds(false);
    auto const end_holds = holds(true);
    std::size_t const tries = std::min(max_holds, std::max(start_holds.size(), end_holds.size()));
    std::size_t const first_reach = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(0.025 / step)));
    Keep keep{arm, max_velocity, max_acceleration, max_jerk, cutoff};
    // The samples the attempts may make in all, some times as many as the
    // slowest one needs: attempts that fail late on a long trajectory add up.
    double least_ceiling = 1.0;
    for (double const c : ceiling) least_ceiling = std::min(least_ceiling, c);
    double const budget = std::max(play_back_budget_floor, play_back_budget_factor * end / least_ceiling / delta_time);
    std::size_t played = 0;
    for (std::size_t k = 0; k < tries; ++k) {
        std::optional<std::size_t> start_hold;
        std::optional<std::size_t> end_hold;
        if (start_moves) start_hold = start_holds[std::min(k, start_holds.size() - 1)];
        if (end_moves) end_hold = end_holds[std::min(k, end_holds.size() - 1)];
        if (start_hold.value_or(0) + end_hold.value_or(0) >= cells) break;
        for (std::size_t reach = first_reach;; reach *= 2) {
            // The tool may be faster on the hold and on the pace's way from 1.
            double const fast = static_cast<double>(4 * reach + 6) * step;
            keep.fast_until = start_hold ? static_cast<double>(*start_hold) * step + fast : -1.0;
            keep.fast_from = end_hold ? end - static_cast<double>(*end_hold) * step - fast
                                      : std::numeric_limits<double>::infinity();
            bool const widest = 2 * reach + 2 >= cells + 1;
            if (keep.fast_until < keep.fast_from) {
                ToolSpeedPace const pace(ceiling, step, reach, start_hold, end_hold);
                if (auto result = play_back(trajectory, pace, keep, delta_time, played)) return result;
                if (static_cast<double>(played) > budget) throw ToolSpeedUnreachable(least_ceiling);
            }
            if (widest) break;
        }
        if (!start_moves && !end_moves) break;
    }
    throw ToolSpeedUnreachable(least_ceiling);
}

}  // namespace

Trajectory sample_trajectory(tervak::Trajectory const& trajectory, std::string const& motion_name,
                             std::shared_ptr<Robot> const& robot, std::optional<double> cartesian_tcp_speed_cutoff,
                             double delta_time) {
    if (cartesian_tcp_speed_cutoff && !(*cartesian_tcp_speed_cutoff > 0.0)) {
        throw VelkorError("planner", "Please specify a positive 'cartesian_tcp_speed_cutoff'.");
    }
    if (!(delta_time > 0.0)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    std::size_t const n = trajectory.degrees_of_freedom;
    double const end = trajectory.duration;
    require_samplable(end, delta_time);

    if (cartesian_tcp_speed_cutoff && end > 0.0) {
        auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
        if (!arm) {
            throw VelkorError("planner",
                              "Cartesian approach or retraction is currently only supported for single arm robots.");
        }
        if (auto slowed = slowed_for_tool(trajectory, *arm, *cartesian_tcp_speed_cutoff, delta_time)) {
            slowed->motion = motion_name;
            return std::move(*slowed);
        }
    }

    Trajectory result(n);
    result.motion = motion_name;
    std::size_t const expected = static_cast<std::size_t>(std::ceil(end / delta_time)) + 1;
    result.times.reserve(expected);
    result.positions.reserve(expected);
    result.velocities.reserve(expected);
    result.accelerations.reserve(expected);

    std::vector<double> p(n), v(n), a(n);
    trajectory.at_time(0.0, p, v, a);
    append_sample(result, 0.0, p, v, a);
    double previous = 0.0;
    double elapsed = 0.0;
    while (end > previous) {
        double const t = std::min(end, previous + delta_time);
        trajectory.at_time(t, p, v, a);
        elapsed += t - previous;
        append_sample(result, elapsed, p, v, a);
        previous = t;
    }
    result.duration = result.times.back();
    return result;
}

void clamp_positions(Trajectory& trajectory, std::vector<double> const& min_position,
                     std::vector<double> const& max_position) {
    for (auto& q : trajectory.positions) {
        std::size_t const n = std::min({q.size(), min_position.size(), max_position.size()});
        for (std::size_t j = 0; j < n; ++j) {
            if (q[j] > max_position[j]) q[j] = max_position[j];
            if (q[j] < min_position[j]) q[j] = min_position[j];
        }
    }
}

}  // namespace velkor
