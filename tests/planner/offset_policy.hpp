#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include <velkor/policy.hpp>

namespace velkor::testing {

// A network for six joints whose output is its last bias alone: the policy
// proposes the midpoint of start and goal moved by `offset`.
inline std::shared_ptr<Policy> constant_offset(std::vector<double> const& offset) {
    nlohmann::json const parameters = {
        {"weight0", {std::vector<double>(12, 0.0)}},
        {"bias0", {0.0}},
        {"weight1", {{0.0}}},
        {"bias1", {0.0}},
        {"weight2", std::vector<std::vector<double>>(6, {0.0})},
        {"bias2", offset},
    };
    return std::make_shared<Policy>("start-goal-position", "v1", parameters);
}

}  // namespace velkor::testing
