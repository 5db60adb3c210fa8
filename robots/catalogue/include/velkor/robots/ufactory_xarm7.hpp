#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// UFactory xArm7: seven joints about the z axes of their links; numeric inverse kinematics.
class UfactoryXArm7 : public CatalogueArm {
public:
    std::shared_ptr<kinematics::NumericIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 8> const default_link_obstacles;

    UfactoryXArm7();

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
