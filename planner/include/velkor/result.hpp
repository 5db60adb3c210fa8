#pragma once

#include <cstdint>

namespace velkor {

// Outcome of a calculation of the planner. Unscoped on purpose: the values are
// stored and compared as plain integers (`last_calculation_result`).
enum Result : std::int32_t {
    Working = 0,
    Finished = 1,
    UnknownError = -1,
    InvalidInputError = -100,
    StartInCollisionError = -101,
    GoalInCollisionError = -102,
};

}  // namespace velkor
