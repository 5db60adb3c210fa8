/*
 * Defines a six-joint arm from constant tables that its constructor hands on. The chain drives the
 * forward kinematics, while the closed-form solver receives the same lengths a second time as
 * plain arguments. Both copies must agree, or the solver's joint values would put the flange
 * somewhere other than where forward_position puts it.
 */
#include "velkor/robots/abb_irb1200_5_90.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_irb1200_5_90.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_irb1200_5_90 {

using catalogue::Axis;
using catalogue::ChainRow;

// The reach adds up the offsets after the first row, 0.0 + 0.448 + 0.042 + 0.451 + 0.082 = 1.023;
// the height 0.3991 is left out because it only places the first joint.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.3991}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.448}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.042}, {}, 0, Axis::x, 1.0},
                                    {{0.451, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.082, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "abb_irb1200_5_90",
    "ABBIRB1200590",
    250.0,
    {-2.967, -1.745, -3.491, -4.712, -2.269, -6.283},
    {2.967, 2.269, 1.222, 4.712, 2.269, 6.283},
    {5.027, 4.189, 5.236, 6.981, 7.069, 10.472},
    {50.3, 41.9, 52.4, 69.8, 70.7, 104.7},
    {1508.1, 1256.7, 1570.8, 2094.3, 2120.7, 3141.6},
};

}  // namespace abb_irb1200_5_90

template <>
std::array<Obstacle, 7> const CatalogueModel<ABBIRB1200590, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb1200_5_90::links);

ABBIRB1200590::ABBIRB1200590() : CatalogueModel(6, std::vector<double>(6, 0.0), abb_irb1200_5_90::chain) {
    catalogue::set_up(*this, abb_irb1200_5_90::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // Row 4's 0.042 enters with its sign turned; 0.3991, 0.448, 0.451 and 0.082 repeat rows 1, 3,
    // 5 and 6.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.0, -0.042, 0.0, 0.3991, 0.448, 0.451, 0.082, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<ABBIRB1200590, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
