#pragma once

#include <cstdint>

namespace velkor::robots {

// The kinds of joints of a custom robot's chain.
enum class JointType : std::int32_t {
    Revolute = 0,
    Continuous = 1,
    Prismatic = 2,
    Fixed = 3,
};

}  // namespace velkor::robots
