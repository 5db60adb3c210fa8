/*
 * Builds one six-joint arm from fixed numbers: a chain of joint frames, a table of limits and a
 * set of link hulls. The constructor gives the chain to the base class, has set_up apply the table
 * and the obstacles, then installs a closed-form solver. Chain and solver hold the same lengths
 * separately, so a length must change in both.
 */
#include "velkor/robots/fanuc_lr_10ia10.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/fanuc_lr_10ia10.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace fanuc_lr_10ia10 {

using catalogue::Axis;
using catalogue::ChainRow;

// With every joint at zero the frames stay parallel to the base and the offsets simply add up: the
// flange sits at x = 0.025 + 0.515 + 0.08 = 0.62 and z = 0.4 + 0.56 + 0.035 = 0.995.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.4}, {}, 0, Axis::z, 1.0},
                                    {{0.025, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.56}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.035}, {}, 0, Axis::x, -1.0},
                                    {{0.515, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.08, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Minus a quarter turn about y, then a half turn about x: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

// Joint 3 spans 7.4874 rad, more than a full turn, so some of its angles have two values within
// the limits, such as -2.0 and 4.2832.
catalogue::ModelData const data{
    "fanuc_lr_10ia10",
    "FanucLR10iA10",
    std::nullopt,
    {-3.2289, -1.7453, -2.6005, -3.3161, -2.1817, -6.2832},
    {3.2289, 2.5307, 4.8869, 3.3161, 2.1817, 6.2832},
    {5.236, 4.0143, 5.9341, 8.7266, 6.9813, 13.9626},
    {20.9, 16.1, 23.7, 34.9, 27.9, 55.9},
    {104.7, 80.3, 118.7, 174.5, 139.6, 279.3},
};

}  // namespace fanuc_lr_10ia10

template <>
std::array<Obstacle, 7> const CatalogueModel<FanucLR10iA10, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::fanuc_lr_10ia10::links);

FanucLR10iA10::FanucLR10iA10() : CatalogueModel(6, std::vector<double>(6, 0.0), fanuc_lr_10ia10::chain) {
    catalogue::set_up(*this, fanuc_lr_10ia10::data, default_link_obstacles);
    ik_type = IKType::analytic;
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.025, -0.035, 0.0, 0.4, 0.56, 0.515, 0.08, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<FanucLR10iA10, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
