/*
 * Sets up a six-joint arm around one set of lengths, which feeds the chain at load and the
 * closed-form solver at construction. A length edited there reaches both. The hull obstacles are
 * separate data and do not follow such an edit.
 */
#include "velkor/robots/universal_ur5e.hpp"

#include "catalogue_model_definitions.hpp"
#include "hulls/universal_ur5e.hpp"
#include "model_data.hpp"
#include "ur_family.hpp"

namespace velkor::robots {

namespace universal_ur5e {

// The lateral offset is 0.138 - 0.131 + 0.127 = 0.134.
catalogue::URLengths constexpr lengths{0.1625, 0.138, 0.131, 0.425, 0.3922, 0.127, 0.0997, 0.0996};

catalogue::Chain<6> const chain = catalogue::ur_chain(lengths);

catalogue::ModelData const data{
    "universal_ur5e",
    "UniversalUR5e",
    500.0,
    {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
    {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
    {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
    {25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
    {251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
};

}  // namespace universal_ur5e

template <>
std::array<Obstacle, 7> const CatalogueModel<UniversalUR5e, kinematics::URAnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::universal_ur5e::links);

// From this start pose the flange faces down at x 0.3922 + 0.0997 = 0.4919, y 0.134 and z 0.1625 +
// 0.425 - 0.0996 = 0.4879.
UniversalUR5e::UniversalUR5e()
    : CatalogueModel(6, {0.0, -1.5707963267948966, 1.5707963267948966, -1.5707963267948966, -1.5707963267948966, 0.0},
                     universal_ur5e::chain) {
    catalogue::set_up(*this, universal_ur5e::data, default_link_obstacles);
    ik_type = IKType::ur_analytic;
    ik_solver = std::make_shared<kinematics::URAnalyticIK>(catalogue::ur_solver(universal_ur5e::lengths));
}

template class CatalogueModel<UniversalUR5e, kinematics::URAnalyticIK, 7>;

}  // namespace velkor::robots
