/*
 * Sets up a six-joint arm whose forearm continues straight from the third joint, with no step at
 * the elbow. The constructor joins the chain, the limits and the link obstacles with a closed-form
 * solver for the same geometry. The chain splits the forearm over two rows, whereas the solver
 * takes it as one length.
 */
#include "velkor/robots/abb_irb1600_6_12.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_irb1600_6_12.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_irb1600_6_12 {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::z, 1.0},
                                    {{0.15, 0.0, 0.4865}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.475}, {}, 0, Axis::y, 1.0},
                                    {{0.3, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                    {{0.3, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.065, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

// The last two lists follow from the third, times 10 and times 300: 2.618 gives 26.2 and 785.4.
catalogue::ModelData const data{
    "abb_irb1600_6_12",
    "ABBIRB1600612",
    250.0,
    {-3.1416, -1.0995, -4.1015, -3.4906, -2.0071, -6.9813},
    {3.1416, 1.9198, 0.9599, 3.4906, 2.0071, 6.9813},
    {2.618, 2.7925, 2.967, 5.585, 6.9813, 7.854},
    {26.2, 27.9, 29.7, 55.9, 69.8, 78.5},
    {785.4, 837.8, 890.1, 1675.5, 2094.4, 2356.2},
};

}  // namespace abb_irb1600_6_12

template <>
std::array<Obstacle, 7> const CatalogueModel<ABBIRB1600612, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb1600_6_12::links);

ABBIRB1600612::ABBIRB1600612() : CatalogueModel(6, std::vector<double>(6, 0.0), abb_irb1600_6_12::chain) {
    catalogue::set_up(*this, abb_irb1600_6_12::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The 0.6 is 0.3 + 0.3 from rows 4 and 5. Joint 4 turns about x, the direction of both
    // offsets, so where the split lies does not alter the flange pose.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.15, 0.0, 0.0, 0.4865, 0.475, 0.6, 0.065, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<ABBIRB1600612, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
