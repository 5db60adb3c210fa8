/*
 * Holds the table of expected values for a set of robot models, with two helpers for tests
 * parameterised over it. Each row pairs a factory for the robot with literal figures written out
 * here, so a test can build the robot and compare it with numbers that do not come from the robot
 * object itself. A row drives the rest: its joint count and position limits feed the random joint
 * vector generator, and its model string becomes the readable suffix of the test name. The table
 * is built once and shared read-only, while robots are created only when a row's factory is
 * called.
 */
#include "model_rows.hpp"

#include <random>

#include "velkor/robots/abb_irb1200_590.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/universal_ur10.hpp"
#include "velkor/robots/universal_ur10e.hpp"
#include "velkor/robots/universal_ur20.hpp"
#include "velkor/robots/yaskawa_hc10.hpp"
#include "velkor/robots/ufactory_xarm7.hpp"
#include "velkor/robots/kinova_gen3_7dof.hpp"
#include "velkor/robots/kuka_iiwa7.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"

namespace velkor::catalogue_test {

namespace {

// A quarter turn in radians, pi/2. The rows use it with either sign in their joint vectors, for
// instance where a joint's range excludes zero.
constexpr double quarter = 1.5707963267948966;

// Builds the link list for rows in which every link carries the same count. Despite the name, the
// result has one entry per name passed, and the callers pass seven: the base plus one link for
// each of six joints. The order of the names is kept. Rows with differing counts spell out their
// pairs instead, as universal_ur10e must because its wrist3 has 71 rather than 72.
std::vector<std::pair<std::string, std::size_t>> six_links(std::vector<std::string> const& names) {
    std::vector<std::pair<std::string, std::size_t>> links;
    // The count is fixed for the whole list, so changing it here alters every row that calls this
    // helper at once.
    for (auto const& n : names) links.emplace_back(n, 72);
    return links;
}

}  // namespace

// Returns the shared table by reference, so callers may keep references to rows for the rest of
// the test run. Being a function-local static, it is constructed on the first call, even if that
// call comes from another source file's static initialiser, and C++ makes that first construction
// thread-safe. The rows are const, so one test cannot disturb the figures another test reads.
std::vector<ModelRow> const& model_rows() {
    // Fields are matched by position, so swapping two neighbouring lists of the same type would
    // still compile. Within a row, every per-joint list needs as many entries as the joint count,
    // and the link list needs one more for the base. The first per-joint list must lie inside the
    // two limit lists after it: franka_panda's fourth joint spans -3.0718 to -0.0698, so zero
    // would not fit and -quarter is used. The last two fields may be left out; the final row
    // passes an empty {} only to reach the one after it.
    static std::vector<ModelRow> const rows{
        {"abb_irb1200_5_90",
         "ABBIRB1200590",
         [] { return std::make_shared<robots::ABBIRB1200590>(); },
         6,
         250.0,
         0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.967, -1.745, -3.491, -4.712, -2.269, -6.283},
         {2.967, 2.269, 1.222, 4.712, 2.269, 6.283},
         {5.027, 4.189, 5.236, 6.981, 7.069, 10.472},
         {50.3, 41.9, 52.4, 69.8, 70.7, 104.7},
         {1508.1, 1256.7, 1570.8, 2094.3, 2120.7, 3141.6},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::ABBIRB1200590::default_link_obstacles},
        {"kuka_kr6_r700_sixx",
         "KukaKR6R700sixx",
         [] { return std::make_shared<robots::KukaKR6R700sixx>(); },
         6,
         std::nullopt,
         0,
         {0.0, -quarter, quarter, 0.0, 0.0, 0.0},
         {-2.9671, -3.3161, -2.0944, -3.2289, -2.0944, -6.1087},
         {2.9671, 0.7854, 2.7227, 3.2289, 2.0944, 6.1087},
         {6.2832, 5.236, 6.2832, 6.6497, 6.7719, 10.7338},
         {50.3, 41.9, 50.3, 53.2, 54.2, 85.9},
         {502.7, 418.9, 502.7, 532.0, 541.8, 858.7},
         six_links({"base_link", "link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}),
         robots::KukaKR6R700sixx::default_link_obstacles},
        {"universal_ur5e",
         "UniversalUR5e",
         [] { return std::make_shared<robots::UniversalUR5e>(); },
         6,
         500.0,
         2,
         {0.0, -quarter, quarter, -quarter, -quarter, 0.0},
         {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
         {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
         {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
         {25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
         {251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
         six_links({"base", "shoulder", "upperarm", "forearm", "wrist1", "wrist2", "wrist3"}),
         robots::UniversalUR5e::default_link_obstacles},
        {"franka_panda",
         "FrankaPanda",
         [] { return std::make_shared<robots::FrankaPanda>(); },
         7,
         1000.0,
         1,
         {0.0, 0.0, 0.0, -quarter, 0.0, quarter, 0.0},
         {-2.8973, -1.7628, -2.8973, -3.0718, -2.8973, -0.0175, -2.8973},
         {2.8973, 1.7628, 2.8973, -0.0698, 2.8973, 3.7525, 2.8973},
         {2.175, 2.175, 2.175, 2.175, 2.61, 2.61, 2.61},
         {15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0},
         {7500.0, 3750.0, 5000.0, 6250.0, 7500.0, 10000.0, 10000.0},
         {{"link0", 102}, {"link1", 152}, {"link2", 152}, {"link3", 152}, {"link4", 76}, {"link5", 53},
          {"link6", 191}, {"link7", 48}},
         robots::FrankaPanda::default_link_obstacles},
        {"universal_ur10",
         "UniversalUR10",
         [] { return std::make_shared<robots::UniversalUR10>(); },
         6,
         125.0,
         2,
         {0.0, -quarter, quarter, -quarter, -quarter, 0.0},
         {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
         {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
         {2.0944, 2.0944, 3.1416, 3.1416, 3.1416, 3.1416},
         {16.8, 16.8, 25.1, 25.1, 25.1, 25.1},
         {167.6, 167.6, 251.3, 251.3, 251.3, 251.3},
         {{"link_0", 61}, {"link_1", 87}, {"link_2", 59}, {"link_3", 53}, {"link_4", 84}, {"link_5", 97},
          {"link_6", 98}},
         robots::UniversalUR10::default_link_obstacles},
        {"universal_ur10e",
         "UniversalUR10e",
         [] { return std::make_shared<robots::UniversalUR10e>(); },
         6,
         500.0,
         2,
         {0.0, -quarter, quarter, -quarter, -quarter, 0.0},
         {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
         {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
         {2.0944, 2.0944, 3.1416, 3.1416, 3.1416, 3.1416},
         {16.8, 16.8, 25.1, 25.1, 25.1, 25.1},
         {167.6, 167.6, 251.3, 251.3, 251.3, 251.3},
         {{"base", 72}, {"shoulder", 72}, {"upperarm", 72}, {"forearm", 72}, {"wrist1", 72}, {"wrist2", 72},
          {"wrist3", 71}},
         robots::UniversalUR10e::default_link_obstacles},
        {"universal_ur20",
         "UniversalUR20",
         [] { return std::make_shared<robots::UniversalUR20>(); },
         6,
         500.0,
         2,
         {0.0, -quarter, quarter, -quarter, -quarter, 0.0},
         {-6.2832, -6.2832, -6.2832, -6.2832, -6.2832, -6.2832},
         {6.2832, 6.2832, 6.2832, 6.2832, 6.2832, 6.2832},
         {2.0944, 2.0944, 2.618, 3.6652, 3.6652, 3.6652},
         {16.8, 16.8, 20.9, 29.3, 29.3, 29.3},
         {167.6, 167.6, 209.4, 293.2, 293.2, 293.2},
         six_links({"base", "shoulder", "upperarm", "forearm", "wrist1", "wrist2", "wrist3"}),
         robots::UniversalUR20::default_link_obstacles},
        {"yaskawa_hc10",
         "YaskawaHC10",
         [] { return std::make_shared<robots::YaskawaHC10>(); },
         6,
         40.0,
         1,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-3.6652, -3.1416, -5.0615, -3.6652, -3.1416, -3.6652},
         {3.6652, 3.1416, 5.0615, 3.6652, 3.1416, 3.6652},
         {2.2689, 2.2689, 3.1416, 3.1416, 4.3633, 4.3633},
         {18.2, 18.2, 25.1, 25.1, 34.9, 34.9},
         {181.5, 181.5, 251.3, 251.3, 349.1, 349.1},
         six_links({"base_link", "link_1_s", "link_2_l", "link_3_u", "link_4_r", "link_5_b", "link_6_t"}),
         robots::YaskawaHC10::default_link_obstacles,
         {2}},
        {"ufactory_xarm7",
         "UfactoryXArm7",
         [] { return std::make_shared<robots::UfactoryXArm7>(); },
         7,
         std::nullopt,
         1,
         {0.0, 0.0, 0.0, quarter, 0.0, quarter, 0.0},
         {-6.2832, -2.0595, -6.2832, -0.192, -6.2832, -1.693, -6.2832},
         {6.2832, 2.0944, 6.2832, 3.927, 6.2832, 3.1416, 6.2832},
         {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
         {25.1, 25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
         {251.3, 251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
         {{"link_base", 72}, {"link1", 72}, {"link2", 72}, {"link3", 72}, {"link4", 72}, {"link5", 72},
          {"link6", 72}, {"link7", 72}},
         robots::UfactoryXArm7::default_link_obstacles},
        {"kinova_gen3_7dof",
         "KinovaGen37DoF",
         [] { return std::make_shared<robots::KinovaGen37DoF>(); },
         7,
         std::nullopt,
         1,
         {0.0, 0.0, 0.0, quarter, 0.0, 0.0, 0.0},
         {-3.3161, -2.41, -3.3161, -2.66, -3.3161, -2.23, -3.3161},
         {3.3161, 2.41, 3.3161, 2.66, 3.3161, 2.23, 3.3161},
         {0.8727, 0.8727, 0.8727, 0.8727, 0.8727, 0.8727, 0.8727},
         {8.7, 8.7, 8.7, 8.7, 8.7, 8.7, 8.7},
         {261.8, 261.8, 261.8, 261.8, 261.8, 261.8, 261.8},
         {{"base_link", 72}, {"shoulder_link", 72}, {"half_arm_1_link", 72}, {"half_arm_2_link", 72},
          {"forearm_link", 72}, {"spherical_wrist_1_link", 72}, {"spherical_wrist_2_link", 72},
          {"bracelet_no_vision_link", 72}},
         robots::KinovaGen37DoF::default_link_obstacles},
        {"kuka_iiwa7",
         "KukaIiwa7",
         [] { return std::make_shared<robots::KukaIiwa7>(); },
         7,
         std::nullopt,
         1,
         {0.0, 0.0, 0.0, -quarter, 0.0, quarter, 0.0},
         {-2.97, -2.09, -2.97, -2.09, -2.97, -2.09, -3.05},
         {2.97, 2.09, 2.97, 2.09, 2.97, 2.09, 3.05},
         {1.71, 1.71, 1.75, 2.27, 2.44, 3.14, 3.14},
         {13.7, 13.7, 14.0, 18.2, 19.5, 25.1, 25.1},
         {136.8, 136.8, 140.0, 181.6, 195.2, 251.2, 251.2},
         {{"link_0", 41}, {"link_1", 82}, {"link_2", 72}, {"link_3", 58}, {"link_4", 84}, {"link_5", 67},
          {"link_6", 84}, {"link_7", 53}},
         robots::KukaIiwa7::default_link_obstacles},
        {"abb_yumi_irb14000_arm",
         "ABBYuMiIRB14000 Arm",
         [] { return std::make_shared<robots::ABBYuMiIRB14000::Arm>(); },
         7,
         250.0,
         1,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-2.9409, -2.5045, -2.9409, -2.1555, -5.0615, -1.5359, -3.9968},
         {2.9409, 0.7592, 2.9409, 1.3963, 5.0615, 2.4086, 3.9968},
         {3.1416, 3.1416, 3.1416, 3.1416, 6.9813, 6.9813, 6.9813},
         {15.0, 15.0, 15.0, 15.0, 25.0, 25.0, 25.0},
         {120.0, 120.0, 120.0, 120.0, 200.0, 200.0, 200.0},
         {{"body", 72}, {"link_1", 72}, {"link_2", 72}, {"link_3", 72}, {"link_4", 72}, {"link_5", 72},
          {"link_6", 72}, {"link_7", 72}},
         robots::ABBYuMiIRB14000::default_link_obstacles,
         {},
         {{5, 7}}},
    };
    return rows;
}

// Draws one joint vector inside the row's limits, each end pulled in by margin. The margin must
// not exceed half the narrowest joint range, or the bounds cross and the distribution's
// precondition is broken. The tightest joint in the table is franka_panda's fourth, 3.002 wide, so
// 1.501 is the ceiling across all rows. A negative margin would reach past the limits.
std::vector<double> random_position(ModelRow const& row, unsigned seed, double margin) {
    // The generator is local and freshly seeded, so the same row, seed and margin repeat the same
    // vector whatever order tests run in. Exact values may still differ between standard
    // libraries, because the standard does not fix the distribution's algorithm.
    std::mt19937 rng(seed);
    std::vector<double> q(row.dof);
    // One generator serves all joints in index order, so a joint's value also depends on the draws
    // made before it.
    for (std::size_t i = 0; i < row.dof; ++i) {
        // A new distribution is needed per joint because the limits differ. With margin 0.1,
        // franka_panda's fourth joint is drawn from -2.9718 up to, but not including, -0.1698.
        std::uniform_real_distribution<double> d(row.min_position[i] + margin, row.max_position[i] - margin);
        q[i] = d(rng);
    }
    return q;
}

// Name generator for googletest's parameterised suites, which replaces the default numeric suffix
// with the model string. Googletest requires these names to be non-empty, unique within the suite
// and made of letters, digits and underscores, so a new row's model must meet that too; a space or
// a repeated model would be rejected when the tests are registered.
std::string row_name(testing::TestParamInfo<ModelRow> const& info) { return info.param.model; }

}  // namespace velkor::catalogue_test
