/*
 * Builds a six-joint arm whose elbow steps up by 0.175, the same length by which its second axis
 * lies in front of the first. Forward kinematics come from the chain and inverse kinematics from
 * the solver made in the constructor. The two share no data, so their lengths have to be kept
 * equal by hand.
 */
#include "velkor/robots/abb_irb4600_60_205.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_irb4600_60_205.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_irb4600_60_205 {

using catalogue::Axis;
using catalogue::ChainRow;

// Keep the flange's cosine and sine at exactly 0.0 and 1.0: Placement then only copies and negates
// columns, while a rounded cosine would make it multiply matrices.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.495}, {}, 0, Axis::z, 1.0},
                                    {{0.175, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.9}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.175}, {}, 0, Axis::x, 1.0},
                                    {{0.96, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.135, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "abb_irb4600_60_205",
    "ABBIRB460060205",
    250.0,
    {-3.1416, -1.5708, -3.1416, -6.9813, -2.181, -6.9813},
    {3.1416, 2.618, 1.309, 6.9813, 2.094, 6.9813},
    {3.0543, 3.0543, 3.0543, 4.3633, 4.363, 6.2832},
    {24.4, 24.4, 24.4, 34.9, 34.9, 50.3},
    {244.3, 244.3, 244.3, 349.1, 349.0, 502.7},
};

}  // namespace abb_irb4600_60_205

// Seven obstacles for six joints: link 0, which no joint moves, and one link after each joint.
template <>
std::array<Obstacle, 7> const CatalogueModel<ABBIRB460060205, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb4600_60_205::links);

ABBIRB460060205::ABBIRB460060205() : CatalogueModel(6, std::vector<double>(6, 0.0), abb_irb4600_60_205::chain) {
    catalogue::set_up(*this, abb_irb4600_60_205::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The first two arguments are row 2's x and row 4's z with its sign turned, so they are not
    // one value repeated.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.175, -0.175, 0.0, 0.495, 0.9, 0.96, 0.135, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<ABBIRB460060205, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
