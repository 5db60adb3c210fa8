// A wrist folded back into its arm's own base is a collision: the base (link
// 0) of a robot of one arm is tested against the arm's links from the fourth
// on, also where it is the base link of a URDF file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/reference_urdf.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/robots/abb_irb1600_6_12.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/mecademic_meca500.hpp"
#include "velkor/robots/universal_ur5e.hpp"

namespace velkor::catalogue_test {
namespace {

TEST(BaseContact, AWristFoldedIntoItsOwnBaseCollides) {
    struct Case {
        std::string what;
        std::function<std::shared_ptr<Robot>()> make;
        std::vector<double> q;
    };
    std::vector<Case> const cases{
        {"IRB 1600", [] { return std::make_shared<robots::ABBIRB1600612>(); }, {3.13, 1.91, 0.3, 1.31, -0.74, -1.7}},
        {"Meca500", [] { return std::make_shared<robots::MecademicMeca500>(); }, {3.04, 1.56, 0.65, 1.23, -0.74, -1.7}},
        {"UR5e", [] { return std::make_shared<robots::UniversalUR5e>(); }, {-0.3, 0.38, 2.67, -0.22, 0.05, 0.55}},
        {"Panda", [] { return std::make_shared<robots::FrankaPanda>(); }, {0.27, 1.61, -0.1, -2.41, -2.61, 2.98, 1.75}},
        // The makers' descriptions: the base link's collision mesh is the base.
        {"IRB 1600 URDF",
         [] { return testing::reference_arm(VELKOR_SOURCE_DIR, "irb1600"); },
         {3.13, 1.91, 0.3, 1.31, -0.74, -1.7}},
        {"Meca500 URDF",
         [] { return testing::reference_arm(VELKOR_SOURCE_DIR, "meca500"); },
         {3.04, 1.56, 0.65, 1.23, -0.74, -1.7}},
        {"Panda URDF",
         [] { return testing::reference_arm(VELKOR_SOURCE_DIR, "panda"); },
         {0.27, 1.61, -0.1, -2.41, -2.61, 2.98, 1.75, 0.0, 0.0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const robot = c.make();
        auto const arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
        Environment environment(robot);
        CollisionDetail detail;
        EXPECT_TRUE(environment.check_collision(robot, c.q, detail));
        EXPECT_EQ(detail.other_obstacle, &arm->link_obstacles[0]);
        // Well inside (1 to 8 cm), not grazing it.
        float depth = 1.0f;
        environment.collision->update_joint_position(robot, c.q);
        environment.collision->enable_distance(true);
        environment.collision->check_collision_with_distance(robot, depth, false);
        EXPECT_LT(depth, -0.01f);
    }
}

// The base is tested only where it bears the whole robot: a YuMi's arms share
// its body, which each arm's base stands for as one hull serving both mounts
// and reaching beyond the body either arm meets; a carrier's base (a gantry's
// frame read as one hull) holds where the carried arm works. A base given no
// shape is no part either.
TEST(BaseContact, SharedBodiesCarriersAndBasesWithoutShapeAreNotTested) {
    // The YuMi's calibration pose, both arms folded beside the body.
    double const d = M_PI / 180.0;
    std::vector<double> const calibration{0, -130 * d, 135 * d,  30 * d, 0, 40 * d, 0,
                                          0, -130 * d, -135 * d, 30 * d, 0, 40 * d, 0};
    auto const yumi = std::make_shared<robots::ABBYuMiIRB14000>();
    EXPECT_FALSE(Environment(yumi).check_collision(yumi, calibration));
    // Its arm alone on the left mount: the body hull is shown, not tested.
    auto const arm = std::make_shared<robots::ABBYuMiIRB14000::Arm>();
    arm->set_base(robots::ABBYuMiIRB14000::left_mount(), Frame::Identity());
    EXPECT_FALSE(Environment(arm).check_collision(arm, {calibration.begin(), calibration.begin() + 7}));

    // A rail whose base is a box around everything the carried arm reaches.
    auto const rail = testing::arm_on_rail(VELKOR_SOURCE_DIR, "universal_ur5e");
    rail->link_obstacles[0] = Obstacle("frame", Box{6.0f, 6.0f, 6.0f}, Frame::Identity(), "000000", 0.0f);
    Environment on_rail(rail);
    EXPECT_FALSE(on_rail.check_collision(rail, rail->get_position()));
    for (auto const& part : on_rail.collision->link_objects.at(rail->id)) EXPECT_FALSE(part.is_base());

    // An arm read from a URDF file whose base link has no collision mesh
    // (the iiwa's "world"), and one whose base link, the YuMi's body, bears
    // the other arm as well: that body is read as no shape, and the arm's
    // calibration pose beside it is free.
    auto const iiwa = testing::reference_arm(VELKOR_SOURCE_DIR, "iiwa7");
    auto const right = testing::reference_arm(VELKOR_SOURCE_DIR, "yumi_right_arm");
    for (auto const& urdf_arm : {iiwa, right}) {
        Environment urdf(urdf_arm);
        for (auto const& part : urdf.collision->link_objects.at(urdf_arm->id)) EXPECT_FALSE(part.is_base());
    }
    std::vector<double> folded(right->degrees_of_freedom, 0.0);
    for (std::size_t j = 0; j < 7; ++j)
        folded[static_cast<std::size_t>(right->map_joints_to_dofs[j])] = calibration[7 + j];
    EXPECT_FALSE(Environment(right).check_collision(right, folded));
}

}  // namespace
}  // namespace velkor::catalogue_test
