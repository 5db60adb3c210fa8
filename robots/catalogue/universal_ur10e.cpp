/*
 * Sets up a six-joint arm from one set of lengths. Both the chain and the closed-form solver are
 * derived from that set, so forward and inverse geometry change together. Limits and obstacles are
 * added by set_up.
 */
#include "velkor/robots/universal_ur10e.hpp"

#include "catalogue_model_definitions.hpp"
#include "hulls/universal_ur10e.hpp"
#include "model_data.hpp"
#include "ur_family.hpp"

namespace velkor::robots {

namespace universal_ur10e {

// The sideways steps combine to a lateral offset of 0.176 - 0.137 + 0.135 = 0.174.
catalogue::URLengths constexpr lengths{0.1807, 0.176, 0.137, 0.6127, 0.57155, 0.135, 0.11985, 0.11655};

catalogue::Chain<6> const chain = catalogue::ur_chain(lengths);

catalogue::ModelData const data{
    "universal_ur10e",
    "UniversalUR10e",
    500.0,
    {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
    {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
    {2.0944, 2.0944, 3.1416, 3.1416, 3.1416, 3.1416},
    {16.8, 16.8, 25.1, 25.1, 25.1, 25.1},
    {167.6, 167.6, 251.3, 251.3, 251.3, 251.3},
};

}  // namespace universal_ur10e

template <>
std::array<Obstacle, 7> const CatalogueModel<UniversalUR10e, kinematics::URAnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::universal_ur10e::links);

// The start pose has the upper arm upright, the forearm level and the flange facing down, at x
// 0.57155 + 0.11985 = 0.6914, y 0.174, z 0.67685.
UniversalUR10e::UniversalUR10e()
    : CatalogueModel(6, {0.0, -1.5707963267948966, 1.5707963267948966, -1.5707963267948966, -1.5707963267948966, 0.0},
                     universal_ur10e::chain) {
    catalogue::set_up(*this, universal_ur10e::data, default_link_obstacles);
    ik_type = IKType::ur_analytic;
    ik_solver = std::make_shared<kinematics::URAnalyticIK>(catalogue::ur_solver(universal_ur10e::lengths));
}

template class CatalogueModel<UniversalUR10e, kinematics::URAnalyticIK, 7>;

}  // namespace velkor::robots
