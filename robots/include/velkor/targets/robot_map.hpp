#pragma once

#include <map>
#include <string>
#include <variant>

namespace velkor::points {

// One target per arm of a robot made of several arms, keyed by the arm's name.
template <class... Values>
struct RobotMap {
    std::map<std::string, std::variant<Values...>> map;
};

}  // namespace velkor::points
