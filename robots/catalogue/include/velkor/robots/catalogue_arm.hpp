#pragma once

#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots {

namespace catalogue {
class ChainKinematics;
}

// The common part of the catalogue's models: a serial arm whose positions,
// velocities, accelerations and Jacobian come from the model's fixed chain.
// `CatalogueModel` adds the solver, the link obstacles and inverse kinematics,
// and each model its data.
class CatalogueArm : public RobotArm {
public:
    void forward_position(std::vector<double> const& q) override;
    void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) override;
    void forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                              std::vector<double> const& ddq) override;
    Eigen::MatrixXd calculate_jacobian() const override;

    // False when no joint position brings the TCP within `slack` metres of
    // `tcp`'s position; a cheap test that spares a search for poses out of reach.
    bool within_reach(Frame const& tcp, double slack) const;
    // The fixed chain the kinematics come from.
    catalogue::ChainKinematics const& kinematic_chain() const { return *chain_kinematics; }

protected:
    // The chain outlives every arm (each model keeps its own for the program's life).
    CatalogueArm(std::size_t degrees_of_freedom, std::vector<double> const& default_position,
                 catalogue::ChainKinematics const& chain);

private:
    catalogue::ChainKinematics const* chain_kinematics;
};

}  // namespace velkor::robots
