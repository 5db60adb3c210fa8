/*
 * Sets up a six-joint arm with a closed-form solver. The geometry is held twice, as chain rows for
 * the forward direction and as solver lengths for the inverse, and the two must describe the same
 * arm. Limits and obstacles reach each arm through set_up.
 */
#include "velkor/robots/kuka_kr6_r700_sixx.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/kuka_kr6_r700_sixx.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace kuka_kr6_r700_sixx {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.4}, {}, 0, Axis::z, -1.0},
                                    {{0.025, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.315, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.035}, {}, 0, Axis::x, -1.0},
                                    {{0.365, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.08, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "kuka_kr6_r700_sixx",
    "KukaKR6R700sixx",
    std::nullopt,
    {-2.9671, -3.3161, -2.0944, -3.2289, -2.0944, -6.1087},
    {2.9671, 0.7854, 2.7227, 3.2289, 2.0944, 6.1087},
    {6.2832, 5.236, 6.2832, 6.6497, 6.7719, 10.7338},
    {50.3, 41.9, 50.3, 53.2, 54.2, 85.9},
    {502.7, 418.9, 502.7, 532.0, 541.8, 858.7},
};

}  // namespace kuka_kr6_r700_sixx

template <>
std::array<Obstacle, 7> const CatalogueModel<KukaKR6R700sixx, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::kuka_kr6_r700_sixx::links);

// Joint 2 at minus a quarter turn raises the upper arm, and joint 3 turns the forearm level again,
// which puts the flange at x 0.47, z 0.75.
KukaKR6R700sixx::KukaKR6R700sixx()
    : CatalogueModel(6, {0.0, -1.5707963267948966, 1.5707963267948966, 0.0, 0.0, 0.0}, kuka_kr6_r700_sixx::chain) {
    catalogue::set_up(*this, kuka_kr6_r700_sixx::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The chain's 0.035 rise enters as -0.035 because it points backward once the upper arm is
    // upright. The angle list is the chain's pose with the whole arm straight up, and the signs
    // repeat the rows' directions.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.025, -0.035, 0.0, 0.4, 0.315, 0.365, 0.08, {0.0, -1.5707963267948966, 0.0, 0.0, 0.0, 0.0},
        {-1, 1, 1, -1, 1, -1}});
}

template class CatalogueModel<KukaKR6R700sixx, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
