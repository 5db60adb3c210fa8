/*
 * Finds, for each configuration entry of an arm, the link its joint moves, or gives nothing when
 * the joint maps do not fit. A plain arm is numbered straight through; a custom robot's maps are
 * walked joint by joint, then its child is handled by recursion and its entries appended with
 * shifted link numbers. turned_joints builds on that result and turns link numbers back into joint
 * numbers.
 */
#include "moved_joints.hpp"

#include <algorithm>
#include <cstdint>

#include "velkor/custom_robot/custom_robot.hpp"

namespace velkor {

std::optional<MovedJoints> moved_joints(RobotArm const& arm) {
    auto const* custom = dynamic_cast<robots::CustomRobot const*>(&arm);
    if (custom == nullptr) {
        // A catalogue arm turns joint j, and so link j + 1, by entry j.
        std::size_t const dof = arm.get_degrees_of_freedom();
        if (arm.number_joints != dof) return std::nullopt;
        MovedJoints moved{std::vector<std::ptrdiff_t>(dof), std::vector<bool>(dof, false), arm.number_joints + 3};
        for (std::size_t j = 0; j < dof; ++j) moved.link[j] = static_cast<std::ptrdiff_t>(j) + 1;
        return moved;
    }
    std::size_t const dof = custom->degrees_of_freedom;
    std::size_t const joints = custom->number_joints;
    if (custom->map_joints_to_dofs.size() != joints || custom->map_dofs_to_joints.size() != dof ||
        custom->joint_types.size() != joints) {
        return std::nullopt;
    }
    MovedJoints moved{std::vector<std::ptrdiff_t>(dof, -1), std::vector<bool>(dof, false), joints + 3};
    std::ptrdiff_t previous = -1;
    for (std::size_t j = 0; j < joints; ++j) {
        std::int32_t const entry = custom->map_joints_to_dofs[j];
        auto const type = custom->joint_types[j];
        // A skipped joint still takes up a link number: with joint 1 fixed, joints 0 and 2 move
        // links 1 and 3.
        if (entry < 0 || type == robots::JointType::Fixed) continue;
        // The range test on d must stay ahead of the reads at d below.
        auto const d = static_cast<std::size_t>(entry);
        bool const revolute = type == robots::JointType::Revolute || type == robots::JointType::Continuous;
        // Forward kinematics and the Jacobian must agree on the entry's joint,
        // and the entries must follow the chain.
        if ((!revolute && type != robots::JointType::Prismatic) || d >= dof || moved.link[d] != -1 ||
            custom->map_dofs_to_joints[d] != static_cast<std::int32_t>(j) ||
            static_cast<std::ptrdiff_t>(d) <= previous) {
            return std::nullopt;
        }
        moved.link[d] = static_cast<std::ptrdiff_t>(j) + 1;
        moved.slides[d] = !revolute;
        previous = static_cast<std::ptrdiff_t>(d);
    }
    if (!custom->child) return moved;
    // The child's links follow the end link, its entries the robot's own.
    auto const child = moved_joints(*custom->child);
    if (!child) return std::nullopt;
    // Links 0 to joints come first, then the child's base: behind a one-joint axis the shift is 2,
    // so the child's link 1 becomes 3.
    auto const shift = static_cast<std::ptrdiff_t>(joints) + 1;
    for (std::size_t k = 0; k < child->link.size(); ++k) {
        // An unshifted -1 keeps its meaning; shifted, it would name a real link.
        moved.link.push_back(child->link[k] < 0 ? -1 : child->link[k] + shift);
        moved.slides.push_back(child->slides[k]);
    }
    moved.links = joints + 1 + child->links;
    return moved;
}

std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm) {
    auto moved = moved_joints(arm);
    // A child adds its own links, at least three, so the count exceeds joints + 3.
    if (!moved || moved->links != arm.number_joints + 3 ||
        std::find(moved->slides.begin(), moved->slides.end(), true) != moved->slides.end()) {
        return std::nullopt;
    }
    std::vector<std::ptrdiff_t> joints(moved->link.size());
    for (std::size_t e = 0; e < joints.size(); ++e) joints[e] = moved->link[e] < 0 ? -1 : moved->link[e] - 1;
    return joints;
}

}  // namespace velkor
