/*
 * Sets up a six-joint arm with closed-form inverse kinematics from constants kept in one
 * namespace. The constructor passes the chain to the base class, applies limits and link
 * obstacles, and then creates the solver with matching lengths. The template's members are
 * instantiated here as well, after everything they depend on has been defined.
 */
#include "velkor/robots/fanuc_m_710ic45m.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/fanuc_m_710ic45m.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace fanuc_m_710ic45m {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.565}, {}, 0, Axis::z, 1.0},
                                    {{0.15, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 1.15}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.17}, {}, 0, Axis::x, -1.0},
                                    {{1.295, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.175, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Minus a quarter turn about y, then a half turn about x: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

// Joints 4 and 6 span 13.9626 rad, more than two full turns, so each of their angles has at least
// two values within the limits: 0.5 and -5.7832 turn the link alike.
catalogue::ModelData const data{
    "fanuc_m_710ic45m",
    "FanucM710iC45M",
    std::nullopt,
    {-3.1416, -1.5708, -2.7925, -6.9813, -2.1817, -6.9813},
    {3.1416, 2.3562, 4.8869, 6.9813, 2.1817, 6.9813},
    {3.1416, 3.1416, 3.1416, 4.3633, 4.3633, 6.2832},
    {25.1, 25.1, 25.1, 34.9, 34.9, 50.3},
    {251.3, 251.3, 251.3, 349.1, 349.1, 502.7},
};

}  // namespace fanuc_m_710ic45m

template <>
std::array<Obstacle, 7> const CatalogueModel<FanucM710iC45M, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::fanuc_m_710ic45m::links);

FanucM710iC45M::FanucM710iC45M() : CatalogueModel(6, std::vector<double>(6, 0.0), fanuc_m_710ic45m::chain) {
    catalogue::set_up(*this, fanuc_m_710ic45m::data, default_link_obstacles);
    ik_type = IKType::analytic;
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.15, -0.17, 0.0, 0.565, 1.15, 1.295, 0.175, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

// Pairs with the extern template declaration in the model's header, which keeps other source files
// from instantiating these members implicitly. Without this line their uses would fail to link.
template class CatalogueModel<FanucM710iC45M, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
