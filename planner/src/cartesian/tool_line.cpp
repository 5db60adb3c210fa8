#include "velkor/cartesian/tool_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velkor::motion {

namespace {

std::vector<double> euler(Frame const& frame) {
    auto const values = frame.to_euler();
    return {values.begin(), values.end()};
}

// Below this cosine of the middle angle the outer two of a pose's Euler
// angles are read from rounding noise.
constexpr double locked_cosine = 1e-9;

// With the middle Euler angle at ±π/2 (the tool turned a quarter about its
// own y axis from `from`) only the sum of the outer two (at +π/2) or their
// difference (at -π/2) is defined, and the pose splits it from rounding
// noise: the line would then swing the tool off its turn (by 18° in a
// quarter turn of a UR5e's tool). The split that keeps the first angle where
// the line starts (`first`) turns the tool the short way, as just short of
// the lock.
void keep_first_angle_at_lock(std::vector<double>& pose, double first) {
    if (!(std::abs(std::cos(pose[4])) < locked_cosine)) return;
    double const shift = pose[3] - first;
    pose[3] = first;
    pose[5] = std::remainder(pose[4] > 0.0 ? pose[5] + shift : pose[5] - shift, 2.0 * M_PI);
}

// A rotation has two triples of Euler angles, (a, b, c) and (a + π, π - b,
// c + π), and each angle is defined up to whole turns. The line interpolates
// the angles, so the target takes the form nearest the start (`from`): the
// tool then turns the short way. The pose's own form keeps its first angle
// within [0, π]: a tool turned about its x axis past the end of that range
// was sent round the other way through a half turn, and at a quarter turn
// the rounding of the pose chose between the two.
void take_nearest_form(std::vector<double>& pose, std::vector<double> const& from) {
    auto const near = [&](double angle, std::size_t i) {
        return from[i] + std::remainder(angle - from[i], 2.0 * M_PI);
    };
    std::array<double, 3> const own{near(pose[3], 3), near(pose[4], 4), near(pose[5], 5)};
    std::array<double, 3> const other{near(pose[3] + M_PI, 3), near(M_PI - pose[4], 4), near(pose[5] + M_PI, 5)};
    auto const distance = [&](std::array<double, 3> const& angles) {
        return std::abs(angles[0] - from[3]) + std::abs(angles[1] - from[4]) + std::abs(angles[2] - from[5]);
    };
    std::array<double, 3> const& nearest = distance(other) < distance(own) ? other : own;
    std::copy(nearest.begin(), nearest.end(), pose.begin() + 3);
}

}  // namespace

ToolLine tool_line(Frame const& from, Frame const& to) {
    Frame const quarter = Frame::from_euler(0, 0, 0, M_PI / 2, 0, 0);
    ToolLine line{Frame(from * quarter.inverse()), tervak::InputParameter(6)};
    tervak::InputParameter& input = line.input;
    input.control_interface = tervak::ControlInterface::Position;
    input.synchronization = tervak::Synchronization::Phase;
    input.duration_discretization = tervak::DurationDiscretization::Continuous;
    input.current_position = euler(quarter);
    input.target_position = euler(Frame(quarter * from.inverse() * to));
    take_nearest_form(input.target_position, input.current_position);
    keep_first_angle_at_lock(input.target_position, input.current_position[3]);
    // Rounding of the relative pose must not turn a line of zero length into a tiny one.
    for (std::size_t i = 0; i < 6; ++i) {
        if (std::abs(input.target_position[i] - input.current_position[i]) < 1e-12) {
            input.target_position[i] = input.current_position[i];
        }
    }
    input.current_velocity.assign(6, 0.0);
    input.current_acceleration.assign(6, 0.0);
    input.target_velocity.assign(6, 0.0);
    input.target_acceleration.assign(6, 0.0);
    return line;
}

void limit_in_proportion(tervak::InputParameter& input) {
    constexpr double looser = 1.0 + 1e-9;
    std::size_t const n = input.degrees_of_freedom;
    std::vector<double> distance(n);
    std::size_t farthest = n;
    for (std::size_t i = 0; i < n; ++i) {
        distance[i] = std::abs(input.target_position[i] - input.current_position[i]);
        if (distance[i] > 0.0 && (farthest == n || distance[i] > distance[farthest])) farthest = i;
    }
    if (farthest == n) return;
    for (auto* limits : {&input.max_velocity, &input.max_acceleration, &input.max_jerk}) {
        double per_distance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i) {
            if (distance[i] > 0.0) per_distance = std::min(per_distance, (*limits)[i] / distance[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (distance[i] > 0.0) (*limits)[i] = per_distance * distance[i] * (i == farthest ? 1.0 : looser);
        }
    }
}

}  // namespace velkor::motion
