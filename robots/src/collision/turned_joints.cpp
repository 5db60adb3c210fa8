/*
 * Maps each configuration entry to the chain joint it turns, or returns nothing when the arm
 * breaks the one-entry-per-revolute-joint, in-order layout. An arm that is not a CustomRobot gets
 * the identity map, provided its joint and entry counts match. For a custom arm the two index maps
 * are checked against each other joint by joint.
 */
#include "turned_joints.hpp"

#include <cstdint>

#include "velkor/custom_robot/custom_robot.hpp"

namespace velkor {

std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm) {
    std::size_t const dof = arm.degrees_of_freedom;
    auto const* custom = dynamic_cast<robots::CustomRobot const*>(&arm);
    if (custom == nullptr) {
        // A catalogue arm turns joint j by entry j.
        if (arm.number_joints != dof) return std::nullopt;
        std::vector<std::ptrdiff_t> joints(dof);
        for (std::size_t j = 0; j < dof; ++j) joints[j] = static_cast<std::ptrdiff_t>(j);
        return joints;
    }
    // The map covers this arm's own chain only, so an arm with a child is refused. The size checks
    // must come before the loop, which indexes these tables unchecked.
    if (custom->child || custom->map_joints_to_dofs.size() != arm.number_joints ||
        custom->map_dofs_to_joints.size() != dof || custom->joint_types.size() != arm.number_joints) {
        return std::nullopt;
    }
    // Entries 0 and 1 driving joints 0 and 2 around a fixed joint 1 give {0, 2}; an entry no joint
    // claims keeps -1.
    std::vector<std::ptrdiff_t> joints(dof, -1);
    std::ptrdiff_t previous = -1;
    for (std::size_t j = 0; j < arm.number_joints; ++j) {
        std::int32_t const entry = custom->map_joints_to_dofs[j];
        if (entry < 0 || custom->joint_types[j] == robots::JointType::Fixed) continue;
        auto const d = static_cast<std::size_t>(entry);
        bool const revolute = custom->joint_types[j] == robots::JointType::Revolute ||
                              custom->joint_types[j] == robots::JointType::Continuous;
        // Forward kinematics and the Jacobian must agree on the entry's joint,
        // and the entries must follow the chain.
        if (!revolute || d >= dof || joints[d] != -1 || custom->map_dofs_to_joints[d] != static_cast<std::int32_t>(j) ||
            static_cast<std::ptrdiff_t>(d) <= previous) {
            return std::nullopt;
        }
        joints[d] = static_cast<std::ptrdiff_t>(j);
        previous = static_cast<std::ptrdiff_t>(d);
    }
    return joints;
}

}  // namespace velkor
