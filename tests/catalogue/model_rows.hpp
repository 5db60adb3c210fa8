#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/robots/robot_arm.hpp"

namespace velkor::catalogue_test {

// What a catalogue model must report right after construction.
struct ModelRow {
    std::string model;
    std::string name;
    std::function<std::shared_ptr<RobotArm>()> make;
    std::size_t dof;
    std::optional<double> control_rate;
    std::int32_t ik_type;
    std::vector<double> default_position;
    std::vector<double> min_position;
    std::vector<double> max_position;
    std::vector<double> max_velocity;
    std::vector<double> max_acceleration;
    std::vector<double> max_jerk;
    std::vector<std::pair<std::string, std::size_t>> links;  // name, vertex count
    std::span<Obstacle const> default_link_obstacles;
    // Links whose body runs beside the straight line between their joints, as
    // the model's data sheet places it (e.g. a lower arm beside its shoulder).
    std::vector<std::size_t> links_beside_their_joints{};
    // Pairs of links, two or more apart, whose hulls touch at the default
    // position as the data sheet has it (the collision world checks links
    // three or more apart only).
    std::vector<std::pair<std::size_t, std::size_t>> contacts_at_default{};
};

std::vector<ModelRow> const& model_rows();

// Random joint positions inside the limits, kept `margin` away from them.
std::vector<double> random_position(ModelRow const& row, unsigned seed, double margin = 0.05);

// Test output names the model only.
inline void PrintTo(ModelRow const& row, std::ostream* os) { *os << row.model; }

std::string row_name(testing::TestParamInfo<ModelRow> const& info);

}  // namespace velkor::catalogue_test
