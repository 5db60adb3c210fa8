/*
 * Sets up a six-joint arm whose chain and closed-form solver are both computed from a single set
 * of lengths. The chain is built once at load, while each arm gets a solver of its own. Limits and
 * obstacles are copied in by set_up.
 */
#include "velkor/robots/universal_ur20.hpp"

#include "catalogue_model_definitions.hpp"
#include "hulls/universal_ur20.hpp"
#include "model_data.hpp"
#include "ur_family.hpp"

namespace velkor::robots {

namespace universal_ur20 {

// Here the lateral offset comes to 0.26 - 0.2197 + 0.1578 = 0.1981.
catalogue::URLengths constexpr lengths{0.2363, 0.26, 0.2197, 0.862, 0.7287, 0.1578, 0.1593, 0.1543};

catalogue::Chain<6> const chain = catalogue::ur_chain(lengths);

// All six joints may turn a full turn either way, so an angle such as 1.0 has a second value in
// range, about -5.2832.
catalogue::ModelData const data{
    "universal_ur20",
    "UniversalUR20",
    500.0,
    {-6.2832, -6.2832, -6.2832, -6.2832, -6.2832, -6.2832},
    {6.2832, 6.2832, 6.2832, 6.2832, 6.2832, 6.2832},
    {2.0944, 2.0944, 2.618, 3.6652, 3.6652, 3.6652},
    {16.8, 16.8, 20.9, 29.3, 29.3, 29.3},
    {167.6, 167.6, 209.4, 293.2, 293.2, 293.2},
};

}  // namespace universal_ur20

template <>
std::array<Obstacle, 7> const CatalogueModel<UniversalUR20, kinematics::URAnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::universal_ur20::links);

UniversalUR20::UniversalUR20()
    : CatalogueModel(6, {0.0, -1.5707963267948966, 1.5707963267948966, -1.5707963267948966, -1.5707963267948966, 0.0},
                     universal_ur20::chain) {
    catalogue::set_up(*this, universal_ur20::data, default_link_obstacles);
    ik_type = IKType::ur_analytic;
    ik_solver = std::make_shared<kinematics::URAnalyticIK>(catalogue::ur_solver(universal_ur20::lengths));
}

template class CatalogueModel<UniversalUR20, kinematics::URAnalyticIK, 7>;

}  // namespace velkor::robots
