// A wrist folded back into its arm's own base is a collision: the base (link
// 0; a YuMi's body) is tested against the arm's links from the fourth on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // The YuMi's right arm stands clear of the left one and of the body.
    std::vector<double> const right_clear{1.0, -1.2, -0.5, 0.3, -1.0, 0.5, 0.0};
    auto yumi = [&](std::vector<double> left) {
        left.insert(left.end(), right_clear.begin(), right_clear.end());
        return left;
    };
    std::vector<Case> const cases{
        {"IRB 1600", [] { return std::make_shared<robots::ABBIRB1600612>(); }, {3.13, 1.91, 0.3, 1.31, -0.74, -1.7}},
        {"Meca500", [] { return std::make_shared<robots::MecademicMeca500>(); }, {3.04, 1.56, 0.65, 1.23, -0.74, -1.7}},
        {"UR5e", [] { return std::make_shared<robots::UniversalUR5e>(); }, {-0.3, 0.38, 2.67, -0.22, 0.05, 0.55}},
        {"Panda", [] { return std::make_shared<robots::FrankaPanda>(); }, {0.27, 1.61, -0.1, -2.41, -2.61, 2.98, 1.75}},
        {"YuMi", [] { return std::make_shared<robots::ABBYuMiIRB14000>(); },
         yumi({-1.62, -2.43, -1.17, -2.04, 1.86, 0.91, -1.35})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const robot = c.make();
        auto const arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
        Environment environment(robot);
        CollisionDetail detail;
        EXPECT_TRUE(environment.check_collision(robot, c.q, detail));
        EXPECT_EQ(detail.other_obstacle, &arm->link_obstacles[0]);
        // Well inside (1 to 14 cm), not grazing it.
        float depth = 1.0f;
        environment.collision->update_joint_position(robot, c.q);
        environment.collision->enable_distance(true);
        environment.collision->check_collision_with_distance(robot, depth, false);
        EXPECT_LT(depth, -0.01f);
    }
}

}  // namespace
}  // namespace velkor::catalogue_test
