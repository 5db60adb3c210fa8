#include "velkor/cartesian/tool_line.hpp"

#include <cmath>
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

}  // namespace velkor::motion
