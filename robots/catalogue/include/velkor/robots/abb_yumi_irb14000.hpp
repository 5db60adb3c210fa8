#pragma once

#include <array>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/catalogue_model.hpp"
#include "velkor/robots/dual_arm.hpp"

namespace velkor::robots {

// ABB YuMi IRB 14000: two seven-axis arms mounted on one body. A clone is a
// plain DualArm that shares the two arms.
class ABBYuMiIRB14000 : public DualArm {
public:
    // One arm: seven joints about the z axes of their links; numeric inverse
    // kinematics. Its link 0 is the robot's body, carried in the arm's mount frame.
    class Arm : public CatalogueModel<Arm, kinematics::NumericIK, 8> {
    public:
        Arm();
    };

    // The link obstacles of one arm, body first: those of `Arm`.
    static std::array<Obstacle, 8> const& default_link_obstacles;

    // Both arms on their mount frames, named after the robot (" Left", " Right").
    ABBYuMiIRB14000();

    // Where each arm sits on the body.
    static Frame left_mount();
    static Frame right_mount();
};

extern template class CatalogueModel<ABBYuMiIRB14000::Arm, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
