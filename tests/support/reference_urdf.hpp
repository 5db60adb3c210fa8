#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <velkor/custom_robot/custom_robot.hpp>

namespace velkor::testing {

// The makers' descriptions under tests/data/urdf (`source` the repository).
std::filesystem::path reference_urdfs(std::filesystem::path const& source);

// The reference description `urdf` of the robot folder, written to `folder`
// with its package URIs turned into absolute paths inside the robot folder,
// as the reader takes them.
std::filesystem::path resolved_reference_urdf(std::filesystem::path const& source, std::string const& robot_folder,
                                              std::string const& urdf, std::filesystem::path const& folder);

// The arm of a reference description, read from its maker's URDF file:
// "meca500", "panda" (its chain to panda_link8, with two finger entries that
// move nothing of it), "iiwa7", "iiwa7_on_rail" (its fixed joint to the
// world made a rail along y, from -0.8 to 0.8 m), "irb1600", or
// "yumi_right_arm" (the right arm of the YuMi description, its other eleven
// entries moving nothing of it).
std::shared_ptr<robots::CustomRobot> reference_arm(std::filesystem::path const& source, std::string const& name);

// A linear axis: the carriage of tests/robots/urdf/rail.urdf (1.6 m along y)
// carrying the catalogue arm `model` as its child.
std::shared_ptr<robots::CustomRobot> arm_on_rail(std::filesystem::path const& source, std::string const& model);

}  // namespace velkor::testing
