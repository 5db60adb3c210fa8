/*
 * Holds the base robot's default placement and the errors for joint vectors that do not fit.
 */
#include "velkor/robots/robot.hpp"

#include <cmath>
#include <string>

#include "velkor/error.hpp"

namespace velkor {

// Stores the base and ignores the parent; RobotArm and DualArm override this to use it.
void Robot::set_base(Frame const& base, Frame const& /*parent*/) { this->base = base; }

void Robot::refuse_joint_values(std::size_t size, char const* what, char const* category) const {
    throw VelkorError(category, std::string(what) + " has different degrees of freedom (" + std::to_string(size) +
                                    ") than the robot (" + std::to_string(get_degrees_of_freedom()) + ").");
}

void Robot::require_finite_joint_values(std::vector<double> const& values, char const* what,
                                        char const* category) const {
    // The size is checked first, so a wrong length is reported before a NaN or infinite value.
    require_joint_values(values, what, category);
    for (double const value : values) {
        if (!std::isfinite(value)) {
            throw VelkorError(category, std::string(what) + " [" + format_vector(values, 4) + "] is not finite.");
        }
    }
}

}  // namespace velkor
