#include "velkor/robots/abb_yumi_irb14000.hpp"

#include <cmath>

#include "catalogue_model_definitions.hpp"
#include "chain.hpp"
#include "hulls/abb_yumi_irb14000_arm.hpp"
#include "model_data.hpp"

namespace velkor::robots {

namespace abb_yumi_irb14000 {

using catalogue::Axis;
using catalogue::ChainRow;

catalogue::Chain<7> const chain{{{
                                    {{0.0, 0.0, 0.0}, {}, 0, Axis::z, 1.0},
                                    {{0.03, 0.0, 0.1}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{-0.03, 0.17283, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{-0.04188, 0.0, 0.07873}, {{{Axis::y, 0.0, -1.0}, {Axis::x, 0.0, 1.0}}}, 2, Axis::z, 1.0},
                                    {{0.0405, 0.16461, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                    {{-0.027, 0.0, 0.10039}, {{{Axis::x, 0.0, 1.0}}}, 1, Axis::z, 1.0},
                                    {{0.027, 0.029, 0.0}, {{{Axis::x, 0.0, -1.0}}}, 1, Axis::z, 1.0},
                                }},
                                // The flange is the last link's frame.
                                ChainRow{}};

// The position limits in the order of the chain's joints: the chain's third
// joint is the maker's seventh axis, so the maker's axes 3 to 6 follow it.
catalogue::ModelData const data{
    "abb_yumi_irb14000_arm",
    "ABBYuMiIRB14000 Arm",
    250.0,
    {-2.9409, -2.5045, -2.9409, -2.1555, -5.0615, -1.5359, -3.9968},
    {2.9409, 0.7592, 2.9409, 1.3963, 5.0615, 2.4086, 3.9968},
    {3.1416, 3.1416, 3.1416, 3.1416, 6.9813, 6.9813, 6.9813},
    {15.0, 15.0, 15.0, 15.0, 25.0, 25.0, 25.0},
    {120.0, 120.0, 120.0, 120.0, 200.0, 200.0, 200.0},
};

// T(x, y, z) · Rz(c, s) · Ry(c, s) · Rx(c, s) with the pairs as stored, each
// scaled to unit length: rounded to five digits they are up to 1e-5 off, and
// the rotation would be no rotation to the readers that check one (the
// robot's JSON could not be read back).
Frame mount(double x, double y, double z, double cz, double sz, double cy, double sy, double cx, double sx) {
    auto const unit = [](double& c, double& s) {
        double const length = std::hypot(c, s);
        c /= length;
        s /= length;
    };
    unit(cz, sz);
    unit(cy, sy);
    unit(cx, sx);
    return Frame(Frame::from_translation(x, y, z) * Frame::Rz(cz, sz) * Frame::Ry(cy, sy) * Frame::Rx(cx, sx));
}

}  // namespace abb_yumi_irb14000

template <>
std::array<Obstacle, 8> const CatalogueModel<ABBYuMiIRB14000::Arm, kinematics::NumericIK, 8>::default_link_obstacles =
    catalogue::make_link_obstacles(catalogue::hulls::abb_yumi_irb14000_arm::links);

std::array<Obstacle, 8> const& ABBYuMiIRB14000::default_link_obstacles = Arm::default_link_obstacles;

ABBYuMiIRB14000::Arm::Arm() : CatalogueModel(7, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, abb_yumi_irb14000::chain) {
    catalogue::set_up(*this, abb_yumi_irb14000::data, default_link_obstacles);
    // Link 0 is the robot's body as either mount sees it: one hull for both,
    // reaching well beyond the body one arm meets (the arms' calibration pose
    // lies in it). It is shown, not tested.
    link_obstacles[0].for_collision = false;
    ik_type = IKType::numeric;
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

template class CatalogueModel<ABBYuMiIRB14000::Arm, kinematics::NumericIK, 8>;

Frame ABBYuMiIRB14000::left_mount() {
    return abb_yumi_irb14000::mount(0.05355, 0.0725, 0.41492, -0.67959, 0.73359, 0.84104, -0.54098, 0.5586, 0.82944);
}

Frame ABBYuMiIRB14000::right_mount() {
    return abb_yumi_irb14000::mount(0.05355, -0.0725, 0.41492, -0.67775, -0.73529, 0.84287, -0.53812, 0.55744,
                                    -0.83022);
}

ABBYuMiIRB14000::ABBYuMiIRB14000() : DualArm(std::make_shared<Arm>(), std::make_shared<Arm>()) {
    model = "abb_yumi_irb14000";
    name = "ABBYuMiIRB14000";
    left->id = id;
    left->name = name + " Left";
    left->set_base(left_mount(), Frame::Identity());
    right->id = id + 1;
    right->name = name + " Right";
    right->set_base(right_mount(), Frame::Identity());
}

}  // namespace velkor::robots
