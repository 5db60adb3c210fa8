/*
 * Builds a seven-joint arm whose inverse kinematics is searched for numerically. Its geometry
 * comes only from the chain, as the solver is created without any lengths. Limits and obstacles
 * are fixed data that set_up copies into each arm during construction.
 */
#include "velkor/robots/ufactory_xarm7.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/ufactory_xarm7.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace ufactory_xarm7 {

using catalogue::Axis;
using catalogue::ChainRow;

// At zero angles the arm is folded: the elbow is at height 0.267 + 0.293 = 0.56, and the flange
// faces down at x 0.206, z 0.1205. The -0.0 cosines compare equal to 0.0, so these are plain
// quarter turns.
catalogue::Chain<7> const chain{{{
                                    {{0.0, 0.0, 0.267}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, -0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, -0.293, 0.0}, {{{Axis::x, -0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0525, 0.0, 0.0}, {{{Axis::x, -0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0775, -0.3425, 0.0}, {{{Axis::x, -0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0}, {{{Axis::x, -0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.076, 0.097, 0.0}, {{{Axis::x, -0.0, -1.0}}}, 1, Axis::z, 1.0},
                                }},
                                // The flange is the last link's frame.
                                ChainRow{}};

catalogue::ModelData const data{
    "ufactory_xarm7",
    "UfactoryXArm7",
    std::nullopt,
    {-6.2832, -2.0595, -6.2832, -0.192, -6.2832, -1.693, -6.2832},
    {6.2832, 2.0944, 6.2832, 3.927, 6.2832, 3.1416, 6.2832},
    {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
    {25.1, 25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
    {251.3, 251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
};

}  // namespace ufactory_xarm7

// This specialisation must precede the first use that would instantiate the member, here the
// constructor below.
template <>
std::array<Obstacle, 8> const CatalogueModel<UfactoryXArm7, kinematics::NumericIK, 8>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::ufactory_xarm7::links);

// Joints 4 and 6 turn in opposite senses, so their equal quarter turns cancel and the flange still
// faces down, now at x 0.471, z 0.5405.
UfactoryXArm7::UfactoryXArm7()
    : CatalogueModel(7, {0.0, 0.0, 0.0, 1.5707963267948966, 0.0, 1.5707963267948966, 0.0}, ufactory_xarm7::chain) {
    catalogue::set_up(*this, ufactory_xarm7::data, default_link_obstacles);
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

// Emits the template's members here; the header's extern template keeps other sources from
// instantiating them implicitly.
template class CatalogueModel<UfactoryXArm7, kinematics::NumericIK, 8>;

}  // namespace velkor::robots
