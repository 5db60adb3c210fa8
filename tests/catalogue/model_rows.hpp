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
    // Links made of several convex pieces: link index and the vertex count of each piece.
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> pieces{};
    // Links two apart whose hulls, taken from the maker's collision meshes, meet
    // at the default position (the collision world never tests links that close).
    std::vector<std::pair<std::size_t, std::size_t>> touching{};
    // Links whose body runs beside the line between their two joints (an upper
    // arm mounted to one side of its joints' axes).
    std::vector<std::size_t> beside_axis{};
};

std::vector<ModelRow> const& model_rows();

// Random joint positions inside the limits, kept `margin` away from them.
std::vector<double> random_position(ModelRow const& row, unsigned seed, double margin = 0.05);

// Test output names the model only.
inline void PrintTo(ModelRow const& row, std::ostream* os) { *os << row.model; }

std::string row_name(::testing::TestParamInfo<ModelRow> const& info);

}  // namespace velkor::catalogue_test
