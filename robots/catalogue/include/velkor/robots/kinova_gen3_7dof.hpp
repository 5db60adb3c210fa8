#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// Kinova Gen3 (seven axes): every joint about the z axis of its link, fixed turns about x between them; numeric inverse kinematics.
class KinovaGen37DoF : public CatalogueArm {
public:
    std::shared_ptr<kinematics::NumericIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 8> const default_link_obstacles;

    KinovaGen37DoF();

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
