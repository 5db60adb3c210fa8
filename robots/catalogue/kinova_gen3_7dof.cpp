#include "velkor/robots/kinova_gen3_7dof.hpp"

#include "chain.hpp"
#include "hulls/kinova_gen3_7dof.hpp"
#include "model_data.hpp"
#include "numeric_model_ik.hpp"

namespace velkor::robots {

namespace {

using catalogue::Axis;
using catalogue::ChainRow;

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

}  // namespace

std::array<Obstacle, 8> const KinovaGen37DoF::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::kinova_gen3_7dof::links);

KinovaGen37DoF::KinovaGen37DoF() : CatalogueArm(7, {0.0, 0.0, 0.0, 1.5707963267948966, 0.0, 0.0, 0.0}, chain) {
    catalogue::set_up(*this, data, default_link_obstacles);
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

std::shared_ptr<Robot> KinovaGen37DoF::clone() const { return catalogue::clone_model(*this); }

kinematics::IKResult KinovaGen37DoF::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) {
    return catalogue::numeric_ik(*this, *ik_solver, tcp, reference);
}

kinematics::IKResult KinovaGen37DoF::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                         kinematics::IKFilter filter) {
    return catalogue::numeric_ik(*this, *ik_solver, tcp, reference, std::move(filter));
}

}  // namespace velkor::robots
