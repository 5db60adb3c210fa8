#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_arm.hpp"
#include "velkor/robots/dual_arm.hpp"

namespace velkor::robots {

// ABB YuMi IRB 14000: two seven-axis arms mounted on one body. A clone is a
// plain DualArm that shares the two arms.
class ABBYuMiIRB14000 : public DualArm {
public:
    // One arm: seven joints about the z axes of their links; numeric inverse
    // kinematics. Its link 0 is the robot's body, carried in the arm's mount frame.
    class Arm : public CatalogueArm {
    public:
        std::shared_ptr<kinematics::NumericIK> ik_solver;

        Arm();

        std::shared_ptr<Robot> clone() const override;
        kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
        kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                 kinematics::IKFilter filter) override;
    };

    // The link obstacles of one arm, body first, built from the model's hull tables when the library loads.
    static std::array<Obstacle, 8> const default_link_obstacles;

    // Both arms on their mount frames, named after the robot (" Left", " Right").
    ABBYuMiIRB14000();

    // Where each arm sits on the body.
    static Frame left_mount();
    static Frame right_mount();
};

}  // namespace velkor::robots
