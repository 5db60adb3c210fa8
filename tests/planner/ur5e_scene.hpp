#pragma once

// A catalogue UR5e on a table, for the tests of Cartesian sections and of
// joint and linear motions.

#include <memory>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/frame.hpp>
#include <velkor/robots/universal_ur5e.hpp>

namespace velkor::testing {

// A configuration with the tool pointing down, 0.4 m in front of the base
// and about 0.2 m above the table.
inline std::vector<double> const ur5e_above_table{0.3, -1.9, 2.0, -1.67, -1.57, 0.2};

// A second configuration with the tool pointing down, to the right of the first.
inline std::vector<double> const ur5e_right{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};

struct Ur5eScene {
    std::shared_ptr<robots::UniversalUR5e> arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Environment> environment = std::make_shared<Environment>(arm);

    // The table top lies 1 cm below the robot's base.
    Ur5eScene() { environment->add_obstacle("table", Box{2.0f, 2.0f, 0.04f}, Frame::from_translation(0, 0, -0.03), "808080", 0.0f); }
};

}  // namespace velkor::testing
