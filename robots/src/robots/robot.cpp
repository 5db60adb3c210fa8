#include "velkor/robots/robot.hpp"

#include <string>

#include "velkor/error.hpp"

namespace velkor {

void Robot::set_base(Frame const& base, Frame const& /*parent*/) { this->base = base; }

void Robot::require_joint_values(std::vector<double> const& values, char const* what) const {
    std::size_t const dof = get_degrees_of_freedom();
    if (values.size() != dof) {
        throw VelkorError("robot", std::string(what) + " has different degrees of freedom (" +
                                       std::to_string(values.size()) + ") than the robot (" + std::to_string(dof) +
                                       ").");
    }
}

}  // namespace velkor
