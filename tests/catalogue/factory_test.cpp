// The model-key factory creates every catalogue model by its key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_rows.hpp"
#include "velkor/error.hpp"

namespace velkor::catalogue_test {
namespace {

// Builds each model of model_rows() by its key in three ways, as an arm, as a robot and from a
// JSON object holding just the key, and compares the dynamic type with that of the object
// row.make() builds directly. The arm's link obstacles must point back to that arm. A plain test
// beside the parameterised one holds that keys are compared exactly.
class CatalogueFactory : public testing::TestWithParam<ModelRow> {};

TEST_P(CatalogueFactory, CreatesTheModelByItsKey) {
    auto const& row = GetParam();
    auto const expected = row.make();
    auto const arm = RobotArm::from_model(row.model);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(typeid(*arm), typeid(*expected));
    EXPECT_EQ(arm->name, row.name);
    EXPECT_EQ(arm->get_degrees_of_freedom(), row.dof);
    EXPECT_EQ(arm->get_control_rate(), row.control_rate);
    for (auto const& obstacle : arm->link_obstacles) EXPECT_EQ(obstacle.robot, arm.get());

    auto const robot = Robot::from_model(row.model);
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(typeid(*robot), typeid(*expected));
    EXPECT_NE(robot, std::static_pointer_cast<Robot>(arm)) << "every call makes a new robot";

    auto const loaded = Robot::load_from_json(nlohmann::json{{"model", row.model}}, ".");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(typeid(*loaded), typeid(*expected));
    EXPECT_EQ(loaded->name, row.name);
}

// Neither case folding nor trimming may creep into the lookup: the first key differs from
// universal_ur5e in its capitals, the second by a trailing blank.
TEST(CatalogueFactory, KeysAreMatchedExactly) {
    EXPECT_THROW(RobotArm::from_model("Universal_UR5e"), VelkorLoadProjectError);
    EXPECT_THROW(RobotArm::from_model("universal_ur5e "), VelkorLoadProjectError);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueFactory, testing::ValuesIn(model_rows()), row_name);

}  // namespace
}  // namespace velkor::catalogue_test
