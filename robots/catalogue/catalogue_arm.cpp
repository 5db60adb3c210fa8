/*
 * Checks the joint vectors and passes each kinematic request to the chain, which writes its
 * results into this arm's frames, twists and accelerations. Order matters: calculate_jacobian
 * reads the frames left by forward_position, and forward_acceleration the twists left by
 * forward_velocity.
 */
#include "velkor/robots/catalogue_arm.hpp"

#include "chain.hpp"

namespace velkor::robots {

CatalogueArm::CatalogueArm(std::size_t degrees_of_freedom, std::vector<double> const& default_position,
                           catalogue::ChainKinematics const& chain)
    : RobotArm(degrees_of_freedom, default_position), chain_kinematics(&chain) {}

// The chain indexes q without looking at its size, so the check has to come first.
void CatalogueArm::forward_position(std::vector<double> const& q) {
    require_joint_values(q, "Joint position");
    chain_kinematics->forward_position(*this, q);
}

void CatalogueArm::forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) {
    require_joint_values(q, "Joint position");
    require_joint_values(dq, "Joint velocity");
    chain_kinematics->forward_velocity(*this, q, dq);
}

void CatalogueArm::forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                                        std::vector<double> const& ddq) {
    require_joint_values(q, "Joint position");
    require_joint_values(dq, "Joint velocity");
    require_joint_values(ddq, "Joint acceleration");
    // Call forward_velocity with the same q and dq beforehand, or stale twists enter the result.
    chain_kinematics->forward_acceleration(*this, q, dq, ddq);
}

Eigen::MatrixXd CatalogueArm::calculate_jacobian() const { return chain_kinematics->jacobian(*this); }

bool CatalogueArm::within_reach(Frame const& tcp, double slack) const {
    return chain_kinematics->within_reach(*this, tcp, slack);
}

}  // namespace velkor::robots
