/*
 * Sets up a six-joint arm with a closed-form solver. The chain splits the arm's lengths over steps
 * between joint frames, while the solver takes their sums, so an edit to one calls for the same
 * edit to the other. The remaining fixed data passes through set_up when an arm is constructed.
 */
#include "velkor/robots/kuka_kr70_r2100.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/kuka_kr70_r2100.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace kuka_kr70_r2100 {

using catalogue::Axis;
using catalogue::ChainRow;

// Every joint turns about its own z axis; the fixed turns between them are exact quarter and half turns.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.236}, {{{Axis::x, -1.0, 0.0}}}, 1, Axis::z, 1.0},
                                    {{0.175, 0.054, -0.339}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.89, 0.0, -0.0975}, {}, 0, Axis::z, 1.0},
                                    {{0.30805, -0.05, 0.1515}, {{{Axis::z, 0.0, -1.0}, {Axis::x, 0.0, 1.0}}}, 2, Axis::z, 1.0},
                                    {{0.0, 0.04795, -0.72695}, {{{Axis::z, 0.0, 1.0}, {Axis::y, 0.0, 1.0}}}, 2, Axis::z, 1.0},
                                    {{0.149, 0.0, -0.04795}, {{{Axis::z, 0.0, -1.0}, {Axis::x, 0.0, 1.0}}}, 2, Axis::z, 1.0},
                                }},
                                // A half turn about y: the flange faces away from the last link.
                                ChainRow{{0.0, 0.0, -0.036}, {{{Axis::y, -1.0, 0.0}}}, 1}};

// The rate of 250.0 replaces the one the arm was built with; a model that gives std::nullopt keeps
// it.
catalogue::ModelData const data{
    "kuka_kr70_r2100",
    "KukaKR70R2100",
    250.0,
    {-3.2289, -3.0543, -2.0944, -3.1416, -2.1817, -6.1087},
    {3.2289, 1.0472, 2.8798, 3.1416, 2.1817, 6.1087},
    {3.1416, 2.7572, 2.7925, 4.0143, 4.0143, 5.5851},
    {25.1, 22.1, 22.3, 32.1, 32.1, 44.7},
    {251.3, 220.6, 223.4, 321.1, 321.1, 446.8},
};

}  // namespace kuka_kr70_r2100

template <>
std::array<Obstacle, 7> const CatalogueModel<KukaKR70R2100, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::kuka_kr70_r2100::links);

// The start pose has the upper arm upright and the forearm level, with the flange at x 0.175 +
// 1.035 + 0.185 = 1.395 and z 0.575 + 0.89 + 0.05 = 1.515.
KukaKR70R2100::KukaKR70R2100()
    : CatalogueModel(6, {0.0, -1.5707963267948966, 1.5707963267948966, 0.0, 0.0, 0.0}, kuka_kr70_r2100::chain) {
    catalogue::set_up(*this, kuka_kr70_r2100::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // Sums of chain steps: 0.575 = 0.236 + 0.339, 1.035 = 0.30805 + 0.72695 and 0.185 = 0.149 +
    // 0.036. The sideways steps cancel, since 0.054 + 0.0975 = 0.1515. Every chain row has
    // direction 1.0, yet joints 1, 4 and 6 are -1 here because the fixed turns leave their z axes
    // pointing down or backward.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.175, -0.05, 0.0, 0.575, 0.89, 1.035, 0.185, {0.0, -1.5707963267948966, 0.0, 0.0, 0.0, 0.0},
        {-1, 1, 1, -1, 1, -1}});
}

template class CatalogueModel<KukaKR70R2100, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
