#include "velkor/robots/abb_irb1600_6_12.hpp"

#include "chain.hpp"
#include "closed_form_ik.hpp"
#include "hulls/abb_irb1600_6_12.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::z, 1.0},
                                    {{0.15, 0.0, 0.4865}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.475}, {}, 0, Axis::y, 1.0},
                                    {{0.3, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                    {{0.3, 0.0, 0.0}, {}, 0, Axis::y, 1.0},
                                    {{0.065, 0.0, 0.0}, {}, 0, Axis::x, 1.0},
                                }},
                                // A quarter turn about y: the flange faces along the last link.
                                ChainRow{{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1}};

catalogue::ModelData const data{
    "abb_irb1600_6_12",
    "ABBIRB1600612",
    250.0,
    {-3.1416, -1.0995, -4.1015, -3.4906, -2.0071, -6.9813},
    {3.1416, 1.9198, 0.9599, 3.4906, 2.0071, 6.9813},
    {2.618, 2.7925, 2.967, 5.585, 6.9813, 7.854},
    {26.2, 27.9, 29.7, 55.9, 69.8, 78.5},
    {785.4, 837.8, 890.1, 1675.5, 2094.4, 2356.2},
};

}  // namespace

std::array<Obstacle, 7> const ABBIRB1600612::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_irb1600_6_12::links);

ABBIRB1600612::ABBIRB1600612() : CatalogueArm(6, std::vector<double>(6, 0.0), chain) {
    catalogue::set_up(*this, data, default_link_obstacles);
    ik_type = IKType::analytic;
    ik_solver = std::make_shared<kinematics::AnalyticIK>(kinematics::AnalyticIK{
        0.15, 0.0, 0.0, 0.4865, 0.475, 0.6, 0.065, {0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0},
        {1, 1, 1, 1, 1, 1}});
}

std::shared_ptr<Robot> ABBIRB1600612::clone() const { return catalogue::clone_model(*this); }

kinematics::IKResult ABBIRB1600612::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) {
    return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference);
}

kinematics::IKResult ABBIRB1600612::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                        kinematics::IKFilter filter) {
    return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference, std::move(filter));
}

}  // namespace velkor::robots
