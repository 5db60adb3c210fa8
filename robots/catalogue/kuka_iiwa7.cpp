/*
 * Describes a seven-joint arm that stands upright at zero angles, its joints turning alternately
 * about the upright line and across it. The constructor feeds the chain to the base class, lets
 * set_up copy in limits and obstacles, and adds a numeric solver. The constants are shared, while
 * each arm owns what was copied from them.
 */
#include "velkor/robots/kuka_iiwa7.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/kuka_iiwa7.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace kuka_iiwa7 {

using catalogue::Axis;
using catalogue::ChainRow;

// With no sideways steps, the axes of joints 1 to 3 meet at height 0.3375, those of 3 to 5 at
// 0.7368 and those of 5 to 7 at 1.1361. A final -1.0 reverses a joint's sense, so changing it also
// mirrors what that joint's limits mean.
catalogue::Chain<7> const chain{{{
                                    {{0.0, 0.0, 0.3375}, {}, 0, Axis::z, -1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.3993, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, -1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, -1.0},
                                    {{0.0, -0.3993, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, -1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.126, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                }},
                                // The flange is the last link's frame.
                                ChainRow{}};

catalogue::ModelData const data{
    "kuka_iiwa7",
    "KukaIiwa7",
    std::nullopt,
    {-2.97, -2.09, -2.97, -2.09, -2.97, -2.09, -3.05},
    {2.97, 2.09, 2.97, 2.09, 2.97, 2.09, 3.05},
    {1.71, 1.71, 1.75, 2.27, 2.44, 3.14, 3.14},
    {13.7, 13.7, 14.0, 18.2, 19.5, 25.1, 25.1},
    {136.8, 136.8, 140.0, 181.6, 195.2, 251.2, 251.2},
};

}  // namespace kuka_iiwa7

template <>
std::array<Obstacle, 8> const CatalogueModel<KukaIiwa7, kinematics::NumericIK, 8>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::kuka_iiwa7::links);

// Joint 4 is reversed in the chain, so its negative start angle and joint 6's positive one turn
// the same way: the forearm lies level and the flange faces down at x 0.3993, z 0.6108.
KukaIiwa7::KukaIiwa7()
    : CatalogueModel(7, {0.0, 0.0, 0.0, -1.5707963267948966, 0.0, 1.5707963267948966, 0.0}, kuka_iiwa7::chain) {
    catalogue::set_up(*this, kuka_iiwa7::data, default_link_obstacles);
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

template class CatalogueModel<KukaIiwa7, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
