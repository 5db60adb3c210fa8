/*
 * Refuses every linear section: both variants of the planning template throw a VelkorError, so a
 * caller gets an error and never a trajectory.
 */
#include "velkor/motion/linear_section.hpp"

#include "velkor/error.hpp"

namespace velkor::motion {

template <bool retraction>
Trajectory plan_linear_section(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                               LinearSection const&, std::vector<double> const&, double) {
    throw VelkorError("planner", "Linear sections are not available yet.");
}

// The template's body is in this source file, so both values of the flag are instantiated here for
// other translation units to link against.
template Trajectory plan_linear_section<true>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                              LinearSection const&, std::vector<double> const&, double);
template Trajectory plan_linear_section<false>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                               LinearSection const&, std::vector<double> const&, double);

}  // namespace velkor::motion
