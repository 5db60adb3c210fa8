#pragma once

// Messages shared by the two forms of a linear section.

#include <string>

namespace velkor::motion::section_messages {

inline std::string const no_trajectory = "Could not find any linear Cartesian sub-trajectory.";
inline std::string const no_slower_trajectory = "Could not find a Cartesian sub-trajectory.";
inline std::string const no_end_direction = "Could not find an inverse kinematics solution for the linear section.";

}  // namespace velkor::motion::section_messages
