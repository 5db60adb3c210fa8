#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/analytic_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// ABB IRB 4600-60/2.05: six joints, ortho-parallel base, spherical wrist; closed-form inverse kinematics.
class ABBIRB460060205 : public CatalogueArm {
public:
    std::shared_ptr<kinematics::AnalyticIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 7> const default_link_obstacles;

    ABBIRB460060205();

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
