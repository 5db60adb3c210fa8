/*
 * Builds a seven-joint arm whose inverse kinematics is searched for numerically. The chain, the
 * limits and the hull obstacles are constants made once at load. Each new arm takes its geometry
 * from the chain through the base constructor, then its limits and its own copies of the obstacles
 * through set_up. The constructor installs the solver last.
 */
#include "velkor/robots/kinova_gen3_7dof.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/kinova_gen3_7dof.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace kinova_gen3_7dof {

using catalogue::Axis;
using catalogue::ChainRow;

// Each row steps along the previous frame and then turns it. A turn is stored as cosine and sine,
// so {0.0, 1.0} is an exact quarter turn. At zero angles the long steps stack upright: joint 2
// sits at 0.15643 + 0.12838 = 0.28481 and the flange at 1.187385.
catalogue::Chain<7> const chain{{{
                                    {{0.0, 0.0, 0.15643}, {{{Axis::x, -1.0, 0.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, 0.005375, -0.12838}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.21038, -0.006375}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, 0.006375, -0.21038}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.20843, -0.006375}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, 0.00017505, -0.10593}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.10593, -0.00017505}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                }},
                                // A half turn about x: the flange faces away from the last joint.
                                ChainRow{{0.0, 0.0, -0.061525}, {{{Axis::x, -1.0, 0.0}}}, 1}};

// The odd joints' limit of 3.3161 exceeds half a turn, so one direction can have two angles in
// range, such as 3.2 and about -3.083.
catalogue::ModelData const data{
    "kinova_gen3_7dof",
    "KinovaGen37DoF",
    std::nullopt,
    {-3.3161, -2.41, -3.3161, -2.66, -3.3161, -2.23, -3.3161},
    {3.3161, 2.41, 3.3161, 2.66, 3.3161, 2.23, 3.3161},
    {0.8727, 0.8727, 0.8727, 0.8727, 0.8727, 0.8727, 0.8727},
    {8.7, 8.7, 8.7, 8.7, 8.7, 8.7, 8.7},
    {261.8, 261.8, 261.8, 261.8, 261.8, 261.8, 261.8},
};

}  // namespace kinova_gen3_7dof

template <>
std::array<Obstacle, 8> const CatalogueModel<KinovaGen37DoF, kinematics::NumericIK, 8>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::kinova_gen3_7dof::links);

KinovaGen37DoF::KinovaGen37DoF()
    : CatalogueModel(7, {0.0, 0.0, 0.0, 1.5707963267948966, 0.0, 0.0, 0.0}, kinova_gen3_7dof::chain) {
    catalogue::set_up(*this, kinova_gen3_7dof::data, default_link_obstacles);
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

template class CatalogueModel<KinovaGen37DoF, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
