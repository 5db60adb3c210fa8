#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// Yaskawa HC20: six joints, no shoulder or elbow offset, spherical wrist; closed-form inverse kinematics.
// Its lower arm (link 2) is one obstacle of two convex pieces.
class YaskawaHC20 : public CatalogueArm {
public:
    std::shared_ptr<kinematics::AnalyticIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 7> const default_link_obstacles;

    YaskawaHC20();

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
