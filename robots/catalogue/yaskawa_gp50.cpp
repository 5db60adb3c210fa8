/*
 * Defines a six-joint arm as data: a joint chain, per-joint number lists and link hulls, joined in
 * the constructor. The same geometry is stated twice, once as chain rows for the base class and
 * once as constants for the analytic solver. If they disagree, the solver answers for a different
 * arm than the one being posed.
 */
#include "velkor/robots/yaskawa_gp50.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/yaskawa_gp50.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace yaskawa_gp50 {

using catalogue::Axis;
using catalogue::ChainRow;

// The last two rows have no offset, so the axes of joints four, five and six meet in one point,
// which those joints cannot move.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.54}, {}, 0, Axis::z, 1.0},
                                    {{0.145, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.87}, {}, 0, Axis::y, -1.0},
                                    {{1.025, 0.0, 0.21}, {}, 0, Axis::x, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Out to the flange, minus a quarter turn about y, then a half turn about x.
                                ChainRow{{0.175, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

// The fourth and fifth lists are 8 and 80 times the third, each rounded on its own: 3.1067 gives
// 24.9 and 248.5, not 249.
catalogue::ModelData const data{
    "yaskawa_gp50",
    "YaskawaGP50",
    40.0,
    {-3.1416, -1.5708, -1.3963, -6.2832, -2.1817, -6.2832},
    {3.1416, 2.3562, 3.5954, 6.2832, 2.1817, 6.2832},
    {3.1416, 3.1067, 3.1067, 4.3633, 4.3633, 6.2832},
    {25.1, 24.9, 24.9, 34.9, 34.9, 50.3},
    {251.3, 248.5, 248.5, 349.1, 349.1, 502.7},
};

}  // namespace yaskawa_gp50

// This specialisation has to be declared before the constructor uses the member.
template <>
std::array<Obstacle, 7> const CatalogueModel<YaskawaGP50, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::yaskawa_gp50::links);

YaskawaGP50::YaskawaGP50() : CatalogueModel(6, std::vector<double>(6, 0.0), yaskawa_gp50::chain) {
    catalogue::set_up(*this, yaskawa_gp50::data, default_link_obstacles);
    ik_type = IKType::analytic;
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.145, -0.21, 0.0, 0.54, 0.87, 1.025, 0.175, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<YaskawaGP50, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
