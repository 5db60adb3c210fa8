/*
 * Describes a six-joint arm with no shoulder or elbow offset and equips it with an analytic
 * solver. The chain, the model data and the link obstacles come together in the constructor, which
 * starts the arm with all joints at zero. Chain and solver constants describe one geometry and
 * have to stay equal.
 */
#include "velkor/robots/yaskawa_hc20.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/yaskawa_hc20.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace yaskawa_hc20 {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.38}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.82}, {}, 0, Axis::y, -1.0},
                                    {{0.88, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::y, -1.0},
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::x, -1.0},
                                }},
                                // Out to the flange, minus a quarter turn about y, then a half turn about x.
                                ChainRow{{0.2, 0.0, 0.0}, {{{Axis::y, 0.0, -1.0}, {Axis::x, -1.0, 0.0}}}, 2}};

// Zero lies inside each joint's range but not at the middle of the third: -1.1694 to 4.311 is
// centred on 1.5708, a quarter turn.
catalogue::ModelData const data{
    "yaskawa_hc20",
    "YaskawaHC20",
    40.0,
    {-3.6652, -3.1416, -1.1694, -3.6652, -3.1416, -3.6652},
    {3.6652, 3.1416, 4.311, 3.6652, 3.1416, 3.6652},
    {1.3963, 1.3963, 2.0944, 2.2689, 3.1416, 3.1416},
    {11.2, 11.2, 16.8, 18.2, 25.1, 25.1},
    {111.7, 111.7, 167.6, 181.5, 251.3, 251.3},
};

}  // namespace yaskawa_hc20

template <>
std::array<Obstacle, 7> const CatalogueModel<YaskawaHC20, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles<7>(catalogue::hulls::yaskawa_hc20::links);

YaskawaHC20::YaskawaHC20() : CatalogueModel(6, std::vector<double>(6, 0.0), yaskawa_hc20::chain) {
    catalogue::set_up(*this, yaskawa_hc20::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The leading zeros match the missing offsets in chain rows two and four. The fifth sign is +1
    // where the chain has -1: the half turn in the fourth angle offset reverses the direction of
    // the axis that follows it, so copying the chain's signs here would be wrong.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.0, 0.0, 0.0, 0.38, 0.82, 0.88, 0.2, {0.0, 0.0, -1.5707963267948966, -3.141592653589793, 0.0, 0.0},
        {1, 1, -1, -1, 1, -1}});
}

template class CatalogueModel<YaskawaHC20, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
