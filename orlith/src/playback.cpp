#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "velkor/error.hpp"
#include "velkor/orlith.hpp"

namespace velkor {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `start` plus `offset` seconds, truncated to whole
// milliseconds. Wake-ups are measured from `start`, so a late frame does not
// delay the ones after it.
// Far beyond any playback [s]: a later offset sleeps this long, so that the
// clock's count cannot overflow into the past.
constexpr double longest_offset = 1e12;

void sleep_until_offset(Clock::time_point start, double offset) {
    double const milliseconds = std::min(offset, longest_offset) * 1000.0;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<long long>(milliseconds)));
}

// An event at no time, or at +inf, would end the playback at once, or
// never; one at -inf is due at once, as any at 0 or earlier.
void require_finite_times(Orlith::Events const& events) {
    for (auto const& [time, action] : events) {
        if (!std::isfinite(time) && time != -std::numeric_limits<double>::infinity()) {
            throw VelkorError("orlith", "The event '" + action.key + "' is placed at " + std::to_string(time) +
                                            " s: event times must be finite numbers of seconds.");
        }
    }
}

}  // namespace

void Orlith::run_trajectory(Trajectory const& trajectory, Events const& events, bool loop,
                            std::shared_ptr<Robot> const& robot) const {
    if (trajectory.positions.size() != trajectory.times.size())
        throw VelkorError("orlith", "The trajectory holds " + std::to_string(trajectory.times.size()) +
                                        " sample times but " + std::to_string(trajectory.positions.size()) +
                                        " positions.");
    if (!std::isfinite(trajectory.duration)) {
        throw VelkorError("orlith", "The trajectory's duration is not a finite number of seconds.");
    }
    require_finite_times(events);
    // Without a wall time per frame the frames would follow one another
    // without a pause, faster than any client takes them.
    if (!(frame_period > 0.0) || !std::isfinite(frame_period)) {
        throw VelkorError("orlith", "The frame period of a playback must be a positive number of seconds, not " +
                                        std::to_string(frame_period) + ".");
    }
    double const end = std::max(events.empty() ? 0.0 : events.rbegin()->first, trajectory.duration);
    if (!(frame_period + end > 0.0)) return;

    auto const first_sample = trajectory.times.begin();
    auto const samples = trajectory.times.size();
    auto sample = first_sample;
    auto event = events.begin();
    double t = 0.0;
    double w = 0.0;
    auto start = Clock::now();
    bool last_shown = false;
    bool covered = false;
    do {
        if (orlith::stop_requested()) return;

        // The first sample after the clock; the first frame whose clock has
        // passed the last sample shows that one, unless the frame before did,
        // so that the robot ends where the trajectory does at any speed-up.
        sample = std::upper_bound(sample, trajectory.times.end(), t);
        if (sample != trajectory.times.end()) {
            auto const shown = static_cast<std::size_t>(sample - first_sample);
            set_joint_position(trajectory.positions[shown], robot);
            last_shown = shown + 1 == samples;
        } else if (samples > 0 && !last_shown) {
            set_joint_position(trajectory.positions.back(), robot);
            last_shown = true;
        }
        for (; event != events.end() && event->first <= t; ++event) run_action(event->second);
        // The frame whose clock reaches the end shows the end and runs its
        // last events, at any speed-up: it is the last one (of a round).
        covered = t >= end;

        t += speedup * frame_period;
        w += frame_period;
        sleep_until_offset(start, w);

        if (loop && covered) {
            sample = first_sample;
            event = events.begin();
            start = Clock::now();
            w = 0.0;
            t = 0.0;
            last_shown = false;
        }
    } while (loop || !covered);
}

void Orlith::run_events(Events const& events) const {
    if (!(speedup > 0.0)) throw VelkorError("orlith", "Events run only with a positive speedup.");
    require_finite_times(events);
    auto const start = Clock::now();
    for (auto const& [time, action] : events) {
        sleep_until_offset(start, std::max(time, 0.0) / speedup);
        run_action(action);
    }
}

}  // namespace velkor
