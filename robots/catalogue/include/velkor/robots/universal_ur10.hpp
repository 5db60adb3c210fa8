#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/ur_analytic_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots {

// Universal Robots UR10: six joints, joints 2 to 4 parallel; closed-form inverse kinematics of the UR family.
class UniversalUR10 : public CatalogueArm {
public:
    std::shared_ptr<kinematics::URAnalyticIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 7> const default_link_obstacles;

    UniversalUR10();

    std::shared_ptr<Robot> clone() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
