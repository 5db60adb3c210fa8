#include "velkor/cartesian/tool_line.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velkor::motion {

namespace {

std::vector<double> euler(Frame const& frame) {
    auto const values = frame.to_euler();
    return {values.begin(), values.end()};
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
