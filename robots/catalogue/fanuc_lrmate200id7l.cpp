/*
 * Describes a six-joint arm twice, as a chain for forward kinematics and as lengths, offsets and
 * signs for a closed-form solver, and joins both in the constructor. The base class keeps a
 * pointer to the chain, which therefore has to live as long as the program. Limits and link
 * obstacles go in through set_up before the solver is assigned.
 */
#include "velkor/robots/fanuc_lrmate200id7l.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/fanuc_lrmate200id7l.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace fanuc_lrmate200id7l {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.33}, {}, 0, Axis::z, 1.0},
                                    {{0.05, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.44}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.035}, {}, 0, Axis::x, -1.0},
                                    {{0.42, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.08, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Minus a quarter turn about y, then a half turn about x: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

// The fourth and fifth arrays are about 12 and 300 times the third: 6.4577 gives 77.5 and 1937.3.
// Rescale them together if that ratio is to hold.
catalogue::ModelData const data{
    "fanuc_lrmate200id7l",
    "FanucLRMate200iD7L",
    std::nullopt,
    {-2.9671, -1.7453, -1.2217, -3.3161, -2.1817, -6.2832},
    {2.9671, 2.5307, 3.5779, 3.3161, 2.1817, 6.2832},
    {6.4577, 5.4105, 7.1558, 9.5993, 9.512, 17.4533},
    {77.5, 64.9, 85.9, 115.2, 114.1, 209.4},
    {1937.3, 1623.2, 2146.8, 2879.8, 2853.6, 5236.0},
};

}  // namespace fanuc_lrmate200id7l

template <>
std::array<Obstacle, 7> const CatalogueModel<FanucLRMate200iD7L, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::fanuc_lrmate200id7l::links);

FanucLRMate200iD7L::FanucLRMate200iD7L() : CatalogueModel(6, std::vector<double>(6, 0.0), fanuc_lrmate200id7l::chain) {
    catalogue::set_up(*this, fanuc_lrmate200id7l::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The offset of minus half a turn on joint 4 reverses the direction in which joint 5 bends the
    // wrist. That is why the fifth sign is 1 here but -1 in the chain.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.05, -0.035, 0.0, 0.33, 0.44, 0.42, 0.08, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<FanucLRMate200iD7L, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
