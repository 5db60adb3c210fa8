/*
 * Sets up a six-joint arm with a closed-form solver. The chain gives the forward geometry row by
 * row, and the constructor passes the same lengths to the solver in condensed form. Limits and
 * link obstacles are copied into each arm by set_up, so changing one arm's copies leaves the
 * shared constants as they are.
 */
#include "velkor/robots/mecademic_meca500.hpp"

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/mecademic_meca500.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace mecademic_meca500 {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.091}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.044}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.135}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.038}, {}, 0, Axis::x, 1.0},
                                    {{0.12, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.07, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "mecademic_meca500",
    "MecademicMeca500",
    std::nullopt,
    {-3.0543, -1.2217, -2.3562, -2.9671, -2.0071, -6.2832},
    {3.0543, 1.5708, 1.2217, 2.9671, 2.0071, 6.2832},
    {3.927, 3.927, 3.927, 6.1087, 6.1087, 8.7266},
    {7.9, 7.9, 7.9, 12.2, 12.2, 17.5},
    {39.3, 39.3, 39.3, 61.1, 61.1, 87.3},
};

}  // namespace mecademic_meca500

template <>
std::array<Obstacle, 7> const CatalogueModel<MecademicMeca500, kinematics::AnalyticIK, 7>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::mecademic_meca500::links);

// All joints start at zero, which lies inside each joint's limits.
MecademicMeca500::MecademicMeca500() : CatalogueModel(6, std::vector<double>(6, 0.0), mecademic_meca500::chain) {
    catalogue::set_up(*this, mecademic_meca500::data, default_link_obstacles);
    ik_type = IKType::analytic;
    // The first 0.135 is the base height 0.091 + 0.044; the second is the upper arm. Joint 3 has
    // the quarter-turn offset because the chain's forearm is level at zero and needs
    // -1.5707963267948966 to point straight up.
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.0, -0.038, 0.0, 0.135, 0.135, 0.12, 0.07, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

template class CatalogueModel<MecademicMeca500, kinematics::AnalyticIK, 7>;

}  // namespace velkor::robots
