#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "velkor/robots/collision_detail.hpp"

namespace velkor::kinematics {

// One answer of inverse kinematics.
struct IKSolution {
    std::vector<double> joint_position;
    bool is_valid = false;       // accepted by the filter (or no filter was asked)
    CollisionDetail collision;  // the pair a rejecting filter reported
};

// The answer of one inverse-kinematics call. No solution means no usable
// candidate; a solution that is not valid means every candidate was rejected.
struct IKResult {
    std::optional<IKSolution> solution;
    std::vector<IKSolution> candidates;  // valid candidates of the closed-form selection without filter
    bool restarted = false;              // the numeric solver drew random restart points
};

// Accepts a joint vector, or rejects it and names the colliding pair.
using IKFilter = std::function<bool(std::vector<double> const&, CollisionDetail&)>;

}  // namespace velkor::kinematics
