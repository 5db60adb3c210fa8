/*
 * Sets up a six-joint arm whose wrist is offset sideways, and solves its inverse kinematics
 * numerically. The constructor gives the chain to the base class and the limits and hulls to
 * set_up. The solver is created without any lengths, so the chain is the only place in this code
 * where they are written.
 */
#include "velkor/robots/yaskawa_hc10.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/yaskawa_hc10.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace yaskawa_hc10 {

using catalogue::Axis;
using catalogue::ChainRow;

// The fifth row's 0.162 along y keeps the axis of joint six off that of joint four, so the three
// wrist axes share no common point. At all-zero joints the flange sits at x = 0.67, y = 0.162, z =
// 0.975.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.275}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.7}, {}, 0, Axis::y, -1.0},
                                    {{0.5, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                    {{0.0, 0.162, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // The flange faces along the last link's x axis.
                                ChainRow{{0.17, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

catalogue::ModelData const data{
    "yaskawa_hc10",
    "YaskawaHC10",
    40.0,
    {-3.6652, -3.1416, -5.0615, -3.6652, -3.1416, -3.6652},
    {3.6652, 3.1416, 5.0615, 3.6652, 3.1416, 3.6652},
    {2.2689, 2.2689, 3.1416, 3.1416, 4.3633, 4.3633},
    {18.2, 18.2, 25.1, 25.1, 34.9, 34.9},
    {181.5, 181.5, 251.3, 251.3, 349.1, 349.1},
};

}  // namespace yaskawa_hc10

template <>
std::array<Obstacle, 7> const CatalogueModel<YaskawaHC10, kinematics::NumericIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::yaskawa_hc10::links);

YaskawaHC10::YaskawaHC10() : CatalogueModel(6, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, yaskawa_hc10::chain) {
    catalogue::set_up(*this, yaskawa_hc10::data, default_link_obstacles);
    // The type and the solver object are set separately and have to name the same kind.
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

template class CatalogueModel<YaskawaHC10, kinematics::NumericIK, 7>;

}  // namespace velkor::robots
