#include "moved_joints.hpp"

#include <algorithm>
#include <cstdint>

#include "velkor/custom_robot/custom_robot.hpp"

namespace velkor {

std::optional<MovedJoints> moved_joints(RobotArm const& arm) {
    std::size_t const dof = arm.degrees_of_freedom;
    auto const* custom = dynamic_cast<robots::CustomRobot const*>(&arm);
    if (custom == nullptr) {
        // A catalogue arm turns joint j by entry j.
        if (arm.number_joints != dof) return std::nullopt;
        MovedJoints moved{std::vector<std::ptrdiff_t>(dof), std::vector<bool>(dof, false)};
        for (std::size_t j = 0; j < dof; ++j) moved.joint[j] = static_cast<std::ptrdiff_t>(j);
        return moved;
    }
    if (custom->child || custom->map_joints_to_dofs.size() != arm.number_joints ||
        custom->map_dofs_to_joints.size() != dof || custom->joint_types.size() != arm.number_joints) {
        return std::nullopt;
    }
    MovedJoints moved{std::vector<std::ptrdiff_t>(dof, -1), std::vector<bool>(dof, false)};
    std::ptrdiff_t previous = -1;
    for (std::size_t j = 0; j < arm.number_joints; ++j) {
        std::int32_t const entry = custom->map_joints_to_dofs[j];
        auto const type = custom->joint_types[j];
        if (entry < 0 || type == robots::JointType::Fixed) continue;
        auto const d = static_cast<std::size_t>(entry);
        bool const revolute = type == robots::JointType::Revolute || type == robots::JointType::Continuous;
        // Forward kinematics and the Jacobian must agree on the entry's joint,
        // and the entries must follow the chain.
        if ((!revolute && type != robots::JointType::Prismatic) || d >= dof || moved.joint[d] != -1 ||
            custom->map_dofs_to_joints[d] != static_cast<std::int32_t>(j) ||
            static_cast<std::ptrdiff_t>(d) <= previous) {
            return std::nullopt;
        }
        moved.joint[d] = static_cast<std::ptrdiff_t>(j);
        moved.slides[d] = !revolute;
        previous = static_cast<std::ptrdiff_t>(d);
    }
    return moved;
}

std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm) {
    auto moved = moved_joints(arm);
    if (!moved || std::find(moved->slides.begin(), moved->slides.end(), true) != moved->slides.end()) {
        return std::nullopt;
    }
    return std::move(moved->joint);
}

}  // namespace velkor
