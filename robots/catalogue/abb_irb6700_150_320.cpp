/*
 * Supplies the constants and the constructor of a six-joint arm, the chain for forward kinematics
 * and matching lengths for the closed-form solver. Each table lists the joints from base to
 * flange, so an entry's position ties together a chain row, its limits and its rates.
 */
#include "velkor/robots/abb_irb6700_150_320.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_irb6700_150_320.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_irb6700_150_320 {

using catalogue::Axis;
using catalogue::ChainRow;

// The reach is 0.32 + 1.28 + 0.2 + 1.5925 + 0.2 = 3.5925. Without tool or slack, within_reach
// rejects a target 4.0 from the first joint; one at 3.5 passes but may still have no solution.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.78}, {}, 0, Axis::z, 1.0},
                                    {{0.32, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 1.28}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.2}, {}, 0, Axis::x, 1.0},
                                    {{1.5925, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.2, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "abb_irb6700_150_320",
    "ABBIRB6700150320",
    250.0,
    {-2.9671, -1.1345, -3.1416, -5.236, -2.2689, -6.2832},
    {2.9671, 1.4835, 1.2217, 5.236, 2.2689, 6.2832},
    {1.7453, 1.5708, 1.5708, 2.9671, 2.0944, 3.3161},
    {14.0, 12.6, 12.6, 23.7, 16.8, 26.5},
    {139.6, 125.7, 125.7, 237.4, 167.6, 265.3},
};

}  // namespace abb_irb6700_150_320

template <>
std::array<Obstacle, 7> const CatalogueModel<ABBIRB6700150320, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb6700_150_320::links);

// CatalogueArm keeps the address of the chain, not a copy, so the chain has to outlive every arm;
// as a namespace constant it does.
ABBIRB6700150320::ABBIRB6700150320() : CatalogueModel(6, std::vector<double>(6, 0.0), abb_irb6700_150_320::chain) {
    catalogue::set_up(*this, abb_irb6700_150_320::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The quarter turn in third place belongs to a chain whose upper arm stands along z at zero
    // while the forearm lies along x.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.32, -0.2, 0.0, 0.78, 1.28, 1.5925, 0.2, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<ABBIRB6700150320, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
