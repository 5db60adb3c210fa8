/*
 * Defines a seven-joint arm with numeric inverse kinematics. The solver is created without lengths
 * or offsets, so unlike a closed-form model this one states its geometry only in the chain. The
 * constructor supplies a bent default position, then applies the limits and link obstacles.
 */
#include "velkor/robots/franka_panda.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/franka_panda.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace franka_panda {

using catalogue::Axis;
using catalogue::ChainRow;

// Each fixed turn is stored as cosine and sine, here a quarter turn either way about x. At zero
// the second row's turn points y down, so the third row's -0.316 moves the arm up. The flange ends
// at x = 0.088 and z = 0.333 + 0.316 + 0.384 - 0.107 = 0.926.
catalogue::Chain<7> const chain{{{
                                    {{0.0, 0.0, 0.333}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.316, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0825, 0.0, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{-0.0825, 0.384, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.088, 0.0, 0.0}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                }},
                                ChainRow{{0.0, 0.0, 0.107}, {}, 0}};

catalogue::ModelData const data{
    "franka_panda",
    "FrankaPanda",
    1000.0,
    {-2.8973, -1.7628, -2.8973, -3.0718, -2.8973, -0.0175, -2.8973},
    {2.8973, 1.7628, 2.8973, -0.0698, 2.8973, 3.7525, 2.8973},
    {2.175, 2.175, 2.175, 2.175, 2.61, 2.61, 2.61},
    {15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0},
    {7500.0, 3750.0, 5000.0, 6250.0, 7500.0, 10000.0, 10000.0},
};

}  // namespace franka_panda

template <>
std::array<Obstacle, 8> const CatalogueModel<FrankaPanda, kinematics::NumericIK, 8>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::franka_panda::links);

// Joint 4 cannot rest at zero because its range, -3.0718 to -0.0698, is wholly negative. The
// default therefore bends it by minus a quarter turn.
FrankaPanda::FrankaPanda()
    : CatalogueModel(7, {0.0, 0.0, 0.0, -1.5707963267948966, 0.0, 1.5707963267948966, 0.0}, franka_panda::chain) {
    catalogue::set_up(*this, franka_panda::data, default_link_obstacles);
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

template class CatalogueModel<FrankaPanda, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
