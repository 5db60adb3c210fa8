#include "velkor/sample_trajectory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "seamless_trajectory.hpp"
#include "tool_speed_pace.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/whole_periods.hpp"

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

double rate_at(ToolSpeedPace const& pace, double s) {
    double r = 0.0;
    double slope = 0.0;
    pace.at(s, r, slope);
    return r;
}

// The generator's time one period of output after generator time `s`, by
// Runge-Kutta steps.
double advanced(ToolSpeedPace const& pace, double s, double delta_time) {
    constexpr int substeps = 4;
    double const h = delta_time / substeps;
    double next = s;
    for (int k = 0; k < substeps; ++k) {
        double const k1 = rate_at(pace, next);
        double const k2 = rate_at(pace, next + 0.5 * h * k1);
        double const k3 = rate_at(pace, next + 0.5 * h * k2);
        double const k4 = rate_at(pace, next + h * k3);
        next += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
    }
    return next;
}

// The played-back samples one after another, each checked against what it
// must keep: every joint's limits, also as a step from the sample before,
// and the tool's speed.
class PlayedSamples {
public:
    PlayedSamples(SeamlessTrajectory const& trajectory, ToolSpeedPace const& pace, Keep const& keep, double delta_time)
        : trajectory(trajectory), pace(pace), keep(keep), delta_time(delta_time) {
        std::size_t const n = trajectory.degrees_of_freedom();
        p.resize(n);
        v.resize(n);
        a.resize(n);
        for (auto* state : {&p1, &p2, &p3, &v1, &a1}) state->resize(n);
    }

    // The sample at output `time` and generator time `s` into p, v and a;
    // whether it keeps what it must. A kept sample is the one before the next.
    bool take(double time, double s) {
        // Of a limit: the generator's own samples reach theirs up to rounding.
        constexpr double tolerance = 1e-7;
        auto const& max_velocity = keep.max_velocity;
        auto const& max_acceleration = keep.max_acceleration;
        auto const& max_jerk = keep.max_jerk;
        std::size_t const n = p.size();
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
            if (kept > 0) {
                // The step from the previous sample: its mean jerk, and the
                // Taylor step that a jerk within the limit allows.
                double const jerk = max_jerk[j] * (1.0 + tolerance);
                if (std::abs(acceleration - a1[j]) > jerk * h + 1e-12 ||
                    std::abs(v[j] - v1[j] - a1[j] * h) > jerk * h * h / 2.0 + 1e-12 ||
                    std::abs(p[j] - p1[j] - v1[j] * h - a1[j] * h * h / 2.0) > jerk * h * h * h / 6.0 + 1e-12) {
                    return false;
                }
            }
            a[j] = acceleration;
        }
        // Sent one per period, the positions alone keep the limits as well:
        // their second and third differences. Each step above bounds only
        // the mean jerk of its period, while a pace that changes fast can
        // give its positions a little more over three periods.
        double const h2 = delta_time * delta_time;
        for (std::size_t j = 0; j < n && kept >= 2; ++j) {
            if (std::abs(p[j] - 2.0 * p1[j] + p2[j]) > max_acceleration[j] * (1.0 + tolerance) * h2 + 1e-12) {
                return false;
            }
            if (kept >= 3 && std::abs(p[j] - 3.0 * p1[j] + 3.0 * p2[j] - p3[j]) >
                                 max_jerk[j] * (1.0 + tolerance) * h2 * delta_time + 1e-12) {
                return false;
            }
        }
        if (s > keep.fast_until && s < keep.fast_from &&
            keep.arm.calculate_tcp_speed(p, v) > keep.cutoff * (1.0 + tool_slack)) {
            return false;
        }
        std::swap(p3, p2);
        std::swap(p2, p1);
        p1 = p;
        v1 = v;
        a1 = a;
        previous_time = time;
        ++kept;
        return true;
    }

    std::vector<double> p, v, a;

private:
    SeamlessTrajectory const& trajectory;
    ToolSpeedPace const& pace;
    Keep const& keep;
    double delta_time;
    // The last three kept samples' positions, the last one's velocity and acceleration.
    std::vector<double> p1, p2, p3, v1, a1;
    double previous_time = 0.0;
    std::size_t kept = 0;
};

// The generator times of the last samples of a playback that ends on a
// whole period at `end`, walked back from there one period at a time: at
// most `most`, none below `from`, in increasing order (the last is `end`).
std::vector<double> walked_back(ToolSpeedPace const& pace, double end, double from, double delta_time,
                                std::size_t most) {
    std::vector<double> result{end};
    while (result.size() < most) {
        double const before = advanced(pace, result.back(), -delta_time);
        if (!(before >= from)) break;
        result.push_back(before);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

// How many of the first `most` samples of a playback at the pace keep what
// they must, up to the first that does not: `most` when none fails (or the
// playback ends first).
std::size_t starts_kept(SeamlessTrajectory const& trajectory, ToolSpeedPace const& pace, Keep const& keep,
                        double delta_time, std::size_t most) {
    PlayedSamples samples(trajectory, pace, keep, delta_time);
    double const end = trajectory.duration();
    double s = 0.0;
    for (std::size_t k = 0; k < most; ++k) {
        if (!samples.take(static_cast<double>(k) * delta_time, s)) return k;
        if (!(s < end)) break;
        s = std::min(advanced(pace, s, delta_time), end);
    }
    return most;
}

// How many of the samples at generator times `ends` (walked back from the
// end, see walked_back) keep what they must among themselves, up to the
// first that does not: all of them when none fails. The playback that ends
// with them checks them again, after the samples before them.
std::size_t ends_kept(SeamlessTrajectory const& trajectory, ToolSpeedPace const& pace, Keep const& keep,
                      std::vector<double> const& ends, double delta_time) {
    PlayedSamples samples(trajectory, pace, keep, delta_time);
    double time = 0.0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        if (!samples.take(time, ends[k])) return k;
        time += delta_time;
    }
    return ends.size();
}

// The output seconds in which the pace reaches the generator's `end`: the
// integral of 1 / pace over the trajectory's `cells` grid cells, by
// three-point Gauss-Legendre quadrature in each. It agrees with
// played_duration up to the error of the integrations, at a small share of
// its cost where the pace is slow (a cell then takes many periods).
double paced_duration(ToolSpeedPace const& pace, double end, std::size_t cells) {
    double const step = end / static_cast<double>(cells);
    double const offset = 0.5 * std::sqrt(0.6) * step;
    double sum = 0.0;
    for (std::size_t i = 0; i < cells; ++i) {
        double const middle = (static_cast<double>(i) + 0.5) * step;
        sum +=
            5.0 / rate_at(pace, middle - offset) + 8.0 / rate_at(pace, middle) + 5.0 / rate_at(pace, middle + offset);
    }
    return sum * step / 18.0;
}

// The samples of a trajectory played back at `pace`: every `delta_time`
// seconds of output the generator's time advances by the integral of the
// pace. Velocities and accelerations are those of the played-back motion
// (the pace's change included). With `periods` (not 0) the pace takes that
// many whole periods, up to the rounding of its integration, and the last
// samples lie at the generator times `ends`, walked back from the end state
// (see walked_back; at least the end itself). Empty when a sample does not
// keep what it must; `played` counts the samples made, kept or not.
std::optional<Trajectory> play_back(SeamlessTrajectory const& trajectory, ToolSpeedPace const& pace, Keep const& keep,
                                    double delta_time, std::size_t periods, std::vector<double> const& ends,
                                    std::size_t& played) {
    std::size_t const n = trajectory.degrees_of_freedom();
    double const end = trajectory.duration();
    Trajectory result(n);
    PlayedSamples samples(trajectory, pace, keep, delta_time);
    auto sample = [&](double time, double s) {
        ++played;
        if (!samples.take(time, s)) return false;
        append_sample(result, time, samples.p, samples.v, samples.a);
        return true;
    };
    if (!sample(0.0, 0.0)) return std::nullopt;
    double s = 0.0;
    double time = 0.0;
    std::size_t steps = 0;
    std::vector<double> const end_only{end};
    auto const& last = ends.empty() ? end_only : ends;
    // The step from which the samples lie at the times walked back.
    std::size_t const walked_from = periods + 1 - std::min(periods, last.size());
    while (s < end) {
        ++steps;
        double next = 0.0;
        if (periods > 0) {
            time += delta_time;
            next = steps >= walked_from ? last[last.size() - 1 - (periods - steps)]
                                        : std::min(advanced(pace, s, delta_time), end);
        } else if ((next = advanced(pace, s, delta_time)) < end) {
            time += delta_time;
        } else {
            // The end state, after the output time the rest takes (Simpson's rule).
            double const middle = 0.5 * (s + end);
            double const rest =
                (end - s) / 6.0 * (1.0 / rate_at(pace, s) + 4.0 / rate_at(pace, middle) + 1.0 / rate_at(pace, end));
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

// The most periods at the end of a playback walked back from the end.
constexpr std::size_t most_walked_back = 1024;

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

// The output seconds in which play_back reaches the generator's `end`
// seconds at the pace: its whole periods, and the rest of the last one
// (Simpson's rule on eight panels), so that lowering the pace until this is
// a whole number of periods ends the playback on that period.
double played_duration(ToolSpeedPace const& pace, double end, double delta_time) {
    double s = 0.0;
    double time = 0.0;
    for (;;) {
        double const next = advanced(pace, s, delta_time);
        if (!(next < end)) break;
        time += delta_time;
        s = next;
    }
    constexpr int panels = 8;
    double const h = (end - s) / panels;
    double rest = 1.0 / rate_at(pace, s) + 1.0 / rate_at(pace, end);
    for (int i = 1; i < panels; ++i) rest += (i % 2 == 1 ? 4.0 : 2.0) / rate_at(pace, s + i * h);
    return time + rest * h / 3.0;
}

// Lowers the pace, in the shares `share` of its grid points, until it takes
// the whole number of periods at or above its present duration; that
// number, or 0 when no lowering gets there. Over many thousand periods the
// walk's duration carries rounding of its own (some 1e-12 of it): where the
// secant steps stop closing in below that, the closest lowering is kept if
// it is within a millionth of a period, which the samples walked back from
// the end take up where they meet the playback (see play_back).
std::size_t lower_to_whole_periods(ToolSpeedPace& pace, std::vector<double> const& share, double end,
                                   double delta_time) {
    constexpr int max_rounds = 60;
    constexpr int max_rounds_without_gain = 3;
    constexpr double rounding = 1e-13;  // of the duration
    double const closest = 1e-6 * delta_time;
    pace.lower(0.0, share);
    double const unlowered = played_duration(pace, end, delta_time);
    std::size_t const periods = whole_periods(unlowered, delta_time);
    double const target = static_cast<double>(periods) * delta_time;
    if (std::abs(unlowered - target) <= rounding * target) return periods;
    // The duration grows with the lowering, about in proportion at first:
    // secant steps from there.
    double amount_before = 0.0;
    double duration_before = unlowered;
    double amount = (target - unlowered) / end;
    double best_amount = 0.0;
    double best_miss = std::abs(unlowered - target);
    int without_gain = 0;
    for (int round = 0; round < max_rounds && without_gain < max_rounds_without_gain; ++round) {
        pace.lower(amount, share);
        double const duration = played_duration(pace, end, delta_time);
        double const miss = std::abs(duration - target);
        if (miss <= rounding * target) return periods;
        if (miss < 0.5 * best_miss) {
            without_gain = 0;
        } else {
            ++without_gain;
        }
        if (miss < best_miss) {
            best_miss = miss;
            best_amount = amount;
        }
        if (!(duration != duration_before)) break;
        double const next = amount + (target - duration) * (amount - amount_before) / (duration - duration_before);
        amount_before = amount;
        duration_before = duration;
        amount = std::max(0.0, next);
        if (!std::isfinite(amount)) break;
    }
    if (!(best_miss <= closest)) return 0;
    pace.lower(best_amount, share);
    return periods;
}

// The shares of the grid points in which the pace is lowered to make whole
// periods: changing only inside the longest stretch of cells, among cells
// `first` to `last` (where the pace is free of the held ends), with room for
// the pace's change (the generator's jerks and accelerations at most half
// their limits, or the tool slowed to 70 % or less), where the added terms
// of the pace's change keep within the limits. From a start at rest (where
// a lower pace adds nothing) to that stretch the share is 1, and it falls to
// 0 across the stretch; from a moving start it rises and falls within the
// stretch. Empty when no stretch is long enough.
std::vector<double> lowering_shares(std::vector<double> const& load, std::vector<double> const& ceiling,
                                    bool start_moves, std::size_t first, std::size_t last) {
    constexpr double calm = 0.5;
    constexpr double slowed = 0.7;
    constexpr std::size_t least_cells = 6;
    std::size_t const cells = load.size();
    std::size_t best_from = 0, best_length = 0;
    last = std::min(last, cells);
    for (std::size_t i = first; i < last;) {
        auto const room = [&](std::size_t c) {
            return load[c] <= calm || std::min(ceiling[c], ceiling[c + 1]) <= slowed;
        };
        if (!room(i)) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        while (i + length < last && room(i + length)) ++length;
        if (length > best_length) {
            best_from = i;
            best_length = length;
        }
        i += length;
    }
    if (best_length < least_cells) return {};
    // One cell of margin at each side of the stretch.
    double const from = static_cast<double>(best_from + 1);
    double const to = static_cast<double>(best_from + best_length - 1);
    double const middle = 0.5 * (from + to);
    std::vector<double> share(cells + 1, 0.0);
    for (std::size_t i = 0; i <= cells; ++i) {
        double const x = static_cast<double>(i);
        if (!start_moves) {
            share[i] = smoothstep((to - x) / (to - from));
        } else if (x >= from && x <= to) {
            share[i] = x <= middle ? smoothstep((x - from) / (middle - from)) : smoothstep((to - x) / (to - middle));
        }
    }
    return share;
}

// The trajectory played back so that the TCP keeps below `cutoff`, or
// nothing when it never moves faster. Where the tool would be too fast, the
// pace drops to cut-off / speed; it changes smoothly, over the shortest span
// (from about 0.1 s up to the whole trajectory) at which every joint keeps
// its limits. At the widest span a trajectory that starts and ends at rest
// is played back at one pace throughout, which keeps every limit. At an end
// that moves, the pace stays 1 for a hold (none, a few cells, a calm stretch
// of the generator's jerk and acceleration), after which the pace's change
// finds room; the cut-off is kept from the end of that change on (a pace
// whose holds and changes take the whole trajectory keeps it nowhere: it is
// not tried, and the caller plans a slower trajectory instead). An end
// that moves hands over to another piece there, so the played-back motion
// must last whole control periods: the pace is lowered a little more where
// it has room, until it does. A VelkorError when no pace tried keeps both
// the limits and the cut-off.
std::optional<Trajectory> slowed_for_tool(SeamlessTrajectory const& trajectory, RobotArm& arm, double cutoff,
                                          double delta_time) {
    constexpr std::size_t max_holds = 12;
    std::size_t const n = trajectory.degrees_of_freedom();
    double const end = trajectory.duration();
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
    double least_ceiling = 1.0;
    for (double const c : ceiling) least_ceiling = std::min(least_ceiling, c);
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
            // Somewhere between the ends the tool keeps the cut-off.
            if (std::max(keep.fast_until, 0.0) < std::min(keep.fast_from, end)) {
                ToolSpeedPace pace(ceiling, step, reach, start_hold, end_hold);
                // The pace is free of the held ends beyond their holds and
                // the steeper half of its way from 1.
                std::size_t const span = 2 * reach + 2;
                std::size_t const free_from = start_hold ? *start_hold + span : 0;
                std::size_t const free_to = end_hold ? cells - std::min(cells, *end_hold + span) : cells;
                std::vector<double> const share =
                    end_moves ? lowering_shares(load, ceiling, start_moves, free_from, free_to) : std::vector<double>{};
                // The last periods lie where lowering leaves the pace as it
                // is (a cell past `free_to`): walked back from the end and
                // checked first, a pace that cannot end there is given up
                // before it is lowered and played back in full.
                std::vector<double> ends;
                std::size_t periods = 0;
                if (!share.empty()) {
                    ends =
                        walked_back(pace, end, static_cast<double>(free_to + 1) * step, delta_time, most_walked_back);
                    std::size_t const kept = ends_kept(trajectory, pace, keep, ends, delta_time);
                    if (kept == ends.size()) {
                        periods = lower_to_whole_periods(pace, share, end, delta_time);
                    } else {
                        // Counted as the samples the playback would have
                        // made up to the first that fails: one of its first
                        // periods (as before lowering, which changes them a
                        // little where the start is at rest), or the one
                        // here (it lasts about as many periods as the pace
                        // before lowering).
                        std::size_t const started = starts_kept(trajectory, pace, keep, delta_time, most_walked_back);
                        if (started < most_walked_back) {
                            played += started + 1;
                        } else {
                            std::size_t const samples = whole_periods(paced_duration(pace, end, cells), delta_time) + 1;
                            std::size_t const after = ends.size() - 1 - kept;
                            played += samples > after + kept ? samples - after : kept + 1;
                        }
                    }
                }
                if (!end_moves || periods > 0) {
                    if (auto result = play_back(trajectory, pace, keep, delta_time, periods, ends, played)) {
                        return result;
                    }
                }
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
    SeamlessTrajectory const seamless(trajectory);

    if (cartesian_tcp_speed_cutoff && end > 0.0) {
        auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
        if (!arm) {
            throw VelkorError("planner",
                              "Cartesian approach or retraction is currently only supported for single arm robots.");
        }
        if (auto slowed = slowed_for_tool(seamless, *arm, *cartesian_tcp_speed_cutoff, delta_time)) {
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
    seamless.at_time(0.0, p, v, a);
    append_sample(result, 0.0, p, v, a);
    double previous = 0.0;
    double elapsed = 0.0;
    // The last of the periods the trajectory covers steps into its end, as
    // does an end within rounding of the next period: over many thousand
    // periods the repeated addition drifts by more than that rounding, and an
    // end on the grid would otherwise gain a step of a few picoseconds.
    std::size_t const periods = whole_periods(end, delta_time);
    std::size_t steps = 0;
    while (end > previous) {
        double const next = previous + delta_time;
        double const t = ++steps >= periods || end - next <= 1e-9 * delta_time ? end : next;
        seamless.at_time(t, p, v, a);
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
