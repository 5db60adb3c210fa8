#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robot_arm.hpp"

namespace velkor::robots {

// Franka Panda: seven joints about the z axes of their links; numeric inverse kinematics.
class FrankaPanda : public RobotArm {
public:
    std::shared_ptr<kinematics::NumericIK> ik_solver;

    // One obstacle per link, base first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 8> const default_link_obstacles;

    FrankaPanda();

    std::shared_ptr<Robot> clone() const override;
    void forward_position(std::vector<double> const& q) override;
    void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) override;
    void forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                              std::vector<double> const& ddq) override;
    Eigen::MatrixXd calculate_jacobian() const override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;
};

}  // namespace velkor::robots
