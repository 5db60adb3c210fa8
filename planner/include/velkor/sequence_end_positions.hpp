#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkor {

// Per robot name, for the whole process: the joint position in which the
// last motion that a motion sequence planned for a robot of that name ended.
// A later sequence of any planner continues from there. Safe to use from
// several threads.
std::optional<std::vector<double>> sequence_end_position(std::string const& robot_name);
void set_sequence_end_position(std::string const& robot_name, std::vector<double> const& position);

}  // namespace velkor
