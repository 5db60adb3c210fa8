#include "velkor/robots/universal_ur5e.hpp"

#include "chain.hpp"
#include "closed_form_ik.hpp"
#include "hulls/universal_ur5e.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<6> const chain{{{
                                    {{0.0, 0.0, 0.1625}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.138, 0.0}, {{{Axis::y, 0.0, 1.0}}}, 1, Axis::y, 1.0},
                                    {{0.0, -0.131, 0.425}, {}, 0, Axis::y, 1.0},
                                    {{0.0, 0.0, 0.3922}, {{{Axis::y, 0.0, 1.0}}}, 1, Axis::y, 1.0},
                                    {{0.0, 0.127, 0.0}, {}, 0, Axis::z, 1.0},
                                    {{0.0, 0.0, 0.0997}, {}, 0, Axis::y, 1.0},
                                }},
                                // Minus a quarter turn about x: the flange faces along the last link's y axis.
                                ChainRow{{0.0, 0.0996, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1}};

catalogue::ModelData const data{
    "universal_ur5e",
    "UniversalUR5e",
    500.0,
    {-6.2832, -6.2832, -3.1416, -6.2832, -6.2832, -6.2832},
    {6.2832, 6.2832, 3.1416, 6.2832, 6.2832, 6.2832},
    {3.1416, 3.1416, 3.1416, 3.1416, 3.1416, 3.1416},
    {25.1, 25.1, 25.1, 25.1, 25.1, 25.1},
    {251.3, 251.3, 251.3, 251.3, 251.3, 251.3},
};

// The lateral offset of the wrist line from the base axis, as the chain builds
// it (0.138 - 0.131 + 0.127): the solver must use the chain's own value, or the
// poses it solves for miss their targets.
constexpr double lateral_offset = 0.138 - 0.131 + 0.127;

}  // namespace

std::array<Obstacle, 7> const UniversalUR5e::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::universal_ur5e::links);

UniversalUR5e::UniversalUR5e() : CatalogueArm(6, {0.0, -1.5707963267948966, 1.5707963267948966, -1.5707963267948966, -1.5707963267948966, 0.0}, chain) {
    catalogue::set_up(*this, data, default_link_obstacles);
    ik_type = 2;
    ik_solver = std::make_shared<kinematics::URAnalyticIK>(
        kinematics::URAnalyticIK{0.1625, lateral_offset, 0.0997, 0.0996, -0.425, -0.3922});
}

std::shared_ptr<Robot> UniversalUR5e::clone() const { return catalogue::clone_model(*this); }

kinematics::IKResult UniversalUR5e::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) {
    return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference);
}

kinematics::IKResult UniversalUR5e::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                        kinematics::IKFilter filter) {
    return catalogue::closed_form_ik(*this, *ik_solver, tcp, reference, std::move(filter));
}

}  // namespace velkor::robots
