/*
 * Describes a six-joint arm whose second axis lies 0.15 in front of the first. The chain, the
 * limits and the link obstacles are constants built once, which the constructor passes to the base
 * class and to set_up. It then adds a closed-form solver with lengths of its own, so a changed
 * length has to be edited in both places.
 */
#include "velkor/robots/abb_irb1300_7_14.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_irb1300_7_14.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_irb1300_7_14 {

using catalogue::Axis;
using catalogue::ChainRow;

// The first row is empty, so the first joint sits at the base origin and row 2 carries the height.
// Its length, hypot(0.15, 0.544) = 0.564, therefore counts towards the reach of about 1.944.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::z, 1.0},
                                    {{0.15, 0.0, 0.544}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.575}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.04}, {}, 0, Axis::x, 1.0},
                                    {{0.675, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.09, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

// The last two lists are the third times 8 and times 80, rounded: 4.451 gives 35.6 and 356.1.
catalogue::ModelData const data{
    "abb_irb1300_7_14",
    "ABBIRB1300714",
    250.0,
    {-3.1416, -1.6581, -3.6652, -4.0143, -2.2689, -6.9813},
    {3.1416, 2.7053, 1.2043, 4.0143, 2.2689, 6.9813},
    {4.451, 3.142, 4.311, 8.727, 7.243, 12.566},
    {35.6, 25.1, 34.5, 69.8, 57.9, 100.5},
    {356.1, 251.4, 344.9, 698.2, 579.4, 1005.3},
};

}  // namespace abb_irb1300_7_14

template <>
std::array<Obstacle, 7> const CatalogueModel<ABBIRB1300714, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb1300_7_14::links);

ABBIRB1300714::ABBIRB1300714() : CatalogueModel(6, std::vector<double>(6, 0.0), abb_irb1300_7_14::chain) {
    catalogue::set_up(*this, abb_irb1300_7_14::data, default_link_obstacles);
    ik_type = IKType::analytic;
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.15, -0.04, 0.0, 0.544, 0.575, 0.675, 0.09, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<ABBIRB1300714, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
