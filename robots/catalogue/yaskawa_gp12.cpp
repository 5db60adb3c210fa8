/*
 * Builds a six-joint arm from constant tables and gives it an analytic inverse kinematics solver.
 * The constructor passes the chain to the base class, lets set_up apply the model data and link
 * obstacles, then installs the solver. The solver holds its own copy of the chain's lengths, so an
 * edit to one must be made in the other.
 */
#include "velkor/robots/yaskawa_gp12.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/yaskawa_gp12.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace yaskawa_gp12 {

using catalogue::Axis;
using catalogue::ChainRow;

// With all joints at zero nothing turns before the flange, so the offsets simply add: x = 0.155 +
// 0.64 + 0.1 = 0.895 and z = 0.45 + 0.614 + 0.2 = 1.264.
catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.45}, {}, 0, Axis::z, 1.0},
                                    {{0.155, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.614}, {}, 0, Axis::y, -1.0},
                                    {{0.64, 0.0, 0.2}, {}, 0, Axis::x, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Out to the flange, minus a quarter turn about y, then a half turn about x.
                                ChainRow{{0.1, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

catalogue::ModelData const data{
    "yaskawa_gp12",
    "YaskawaGP12",
    40.0,
    {-2.9671, -1.5708, -1.4835, -3.4907, -2.618, -7.9412},
    {2.9671, 2.7053, 2.618, 3.4907, 2.618, 7.9412},
    {4.5379, 4.0143, 4.5379, 8.203, 8.203, 12.2173},
    {36.3, 32.1, 36.3, 65.6, 65.6, 97.7},
    {363.0, 321.1, 363.0, 656.2, 656.2, 977.4},
};

}  // namespace yaskawa_gp12

template <>
std::array<Obstacle, 7> const CatalogueModel<YaskawaGP12, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::yaskawa_gp12::links);

YaskawaGP12::YaskawaGP12() : CatalogueModel(6, std::vector<double>(6, 0.0), yaskawa_gp12::chain) {
    catalogue::set_up(*this, yaskawa_gp12::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The fourth row's 0.2 along z enters here with its sign reversed, as -0.2; the other lengths
    // keep the chain's signs.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.155, -0.2, 0.0, 0.45, 0.614, 0.64, 0.1, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<YaskawaGP12, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
