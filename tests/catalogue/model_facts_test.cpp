// The poses, axes and Jacobian columns that each model's data sheet states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "velkor/robots/catalogue.hpp"

namespace velkor {
namespace {

// Holds the expected geometry of robot arm models in tables and checks the models against them. A
// row carries a factory, access to the arm's solver and the expected poses, Jacobian columns or
// joint frames; a test builds a fresh arm from it, sets a joint position and reads the results
// back. An arm keeps the last position it was given, so forward_position has to run before a
// flange, a frame or a Jacobian is read. Closed-form arms, the UR family and arms with numeric
// solvers have separate tables, because different solver facts are checked for them. Single-arm
// tests cover relations between positions or frames.
constexpr double pi = std::numbers::pi;
// This is pi/2 as a double. The solver offsets built from it are compared with exact equality in
// SolverRecord, so a change in the last digit is enough to fail there.
constexpr double quarter = 1.5707963267948966;

void expect_vector(Eigen::Vector3d const& actual, Eigen::Vector3d const& expected, double tolerance,
                   char const* what) {
    // One bound on the length of the difference covers all three components together. The
    // comparison is strict, so a tolerance of zero would fail even for equal vectors, and a NaN in
    // either vector fails too.
    EXPECT_LT((actual - expected).norm(), tolerance) << what << ": " << actual.transpose() << " vs "
                                                     << expected.transpose();
}

// A flange pose as the data sheets give it: position and some of its axes.
struct PoseRow {
    std::vector<double> q;
    Eigen::Vector3d position;
    // An axis left as nullopt is not checked, so a row can state just the directions it knows.
    std::optional<Eigen::Vector3d> x_axis;
    std::optional<Eigen::Vector3d> z_axis;
    // The same number bounds the position error in metres and the error of each unit axis. Rows
    // whose expected values are rounded to six decimals use 2e-6: the rounding alone can add up to
    // about 0.87e-6 over three components.
    double tolerance;
    // It stands last and has a default so that rows giving only x and z can end at the tolerance.
    // Moving it up among the other axes would shift the values of every positional initialiser.
    std::optional<Eigen::Vector3d> y_axis = std::nullopt;
};

void expect_poses(RobotArm& arm, std::vector<PoseRow> const& rows) {
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.q));
        // The flange and TCP read below belong to the position set here, so this call has to come
        // first in each round.
        arm.forward_position(row.q);
        Frame const flange = arm.flange_position();
        expect_vector(flange.translation(), row.position, row.tolerance, "position");
        if (row.x_axis) expect_vector(flange.linear().col(0), *row.x_axis, row.tolerance, "x axis");
        if (row.y_axis) expect_vector(flange.linear().col(1), *row.y_axis, row.tolerance, "y axis");
        if (row.z_axis) expect_vector(flange.linear().col(2), *row.z_axis, row.tolerance, "z axis");
        // With no tool attached the TCP coincides with the flange. The Jacobian columns and the
        // inverse kinematics targets in the tables rely on this, since they refer to the TCP while
        // the poses are those of the flange.
        EXPECT_TRUE(arm.tcp_position().isApprox(flange));
    }
}

void expect_jacobian(RobotArm& arm, std::vector<double> const& q,
                     std::vector<std::array<double, 6>> const& columns) {
    arm.forward_position(q);
    // A column holds the linear velocity of the TCP in rows 0 to 2 and the joint axis in rows 3 to
    // 5, both in base coordinates, for a unit rate of that joint at the position just set.
    Eigen::MatrixXd const J = arm.calculate_jacobian();
    for (std::size_t j = 0; j < columns.size(); ++j) {
        // This constructor reads six consecutive doubles from the pointer, which the fixed array
        // size guarantees.
        Eigen::Matrix<double, 6, 1> const expected(columns[j].data());
        EXPECT_LT((J.col(j) - expected).norm(), 1e-12) << "joint " << j + 1 << ": " << J.col(j).transpose();
    }
}

TEST(FrankaPanda, JointOneTurnsEverythingAboutTheBaseAxis) {
    robots::FrankaPanda arm;
    std::vector<double> q{0.0, 0.3, -0.2, -1.4, 0.5, 1.2, 0.1};
    arm.forward_position(q);
    // This must be a copy: the next forward_position overwrites the arm's frames, and a reference
    // would compare the new frames with themselves.
    auto const before = arm.link_frames;
    q[0] = 0.7;
    arm.forward_position(q);
    // The turn multiplies from the left because it is about the base axis, not about each link's
    // own axis.
    Frame const turn = Frame::Rz(0.7);
    // Index 0 is the frame in front of joint 1, which does not turn with it, so the comparison
    // starts at 1.
    for (std::size_t k = 1; k < before.size(); ++k) {
        EXPECT_TRUE(arm.link_frames[k].isApprox(Frame(turn * before[k]), 1e-12)) << k;
    }
    expect_vector(arm.joint_frames[0].translation(), {0, 0, 0.333}, 1e-15, "joint 1");
    Eigen::MatrixXd const J = arm.calculate_jacobian();
    EXPECT_EQ(J.cols(), 7);
    // Turning about a vertical axis cannot raise or lower the TCP, so the z part of the first
    // column has to vanish at any position.
    EXPECT_NEAR(J(2, 0), 0.0, 1e-15);
    expect_vector(J.col(0).tail<3>(), {0, 0, 1}, 1e-15, "axis 1");
}

// ---------------------------------------------------------------- closed-form six-axis arms

template <class Model>
std::shared_ptr<RobotArm> make() {
    // Each call gives a new arm, so the position one test leaves behind cannot leak into another.
    return std::make_shared<Model>();
}

template <class Model>
kinematics::AnalyticIK const& solver_of(RobotArm const& arm) {
    // The cast to a reference throws std::bad_cast if the arm is not a Model, so a row that pairs
    // the wrong factory and accessor fails loudly. The result refers to the solver the arm holds,
    // so keep the arm alive while using it.
    return *dynamic_cast<Model const&>(arm).ik_solver;
}

// A TCP twist in the TCP's own axes for joint rates dq at q, as the data sheets give it.
struct TwistRow {
    std::vector<double> q;
    std::vector<double> dq;
    // Linear part first, then angular, as in the Jacobian but turned into TCP axes. For the KR70
    // at its bent position, joint 1 gives (0, -1.395, 0) and the axis (0, 0, -1) in the base. The
    // TCP's x axis there points down and its y axis along the base y, so the twist becomes (0,
    // -1.395, 0, 1, 0, 0).
    std::array<double, 6> twist;
};

// A joint frame: its origin and the joint's (signed) axis in base coordinates.
struct JointRow {
    Eigen::Vector3d origin;
    // The sign follows the direction in which a positive angle turns: the KR70's joint 1 has sign
    // correction -1, and its axis is (0, 0, -1).
    Eigen::Vector3d axis;
};

struct ClosedFormFacts {
    std::string model;
    // The factory and the solver accessor of a row have to name the same model, since the accessor
    // casts to that concrete type.
    std::function<std::shared_ptr<RobotArm>()> make;
    std::function<kinematics::AnalyticIK const&(RobotArm const&)> solver;
    // SolverRecord lists the solver's fields in this same order, so both places must change
    // together. Other tests pick values by index: 0 is a1 and 3 is c1.
    std::array<double, 7> lengths;  // a1, a2, b, c1, c2, c3, c4
    std::array<double, 6> offsets;
    std::array<std::int8_t, 6> signs;
    std::vector<PoseRow> poses;
    // Each entry is a joint position with its columns in joint order. The lists from here on may
    // be left out of a row, and the loops over them then do nothing.
    std::vector<std::pair<std::vector<double>, std::vector<std::array<double, 6>>>> jacobians;
    std::vector<TwistRow> twists;
    std::vector<JointRow> joints_at_zero;
    std::vector<std::vector<double>> solved;  // joint positions that inverse kinematics of their own TCP returns
};

std::vector<double> const zero6(6, 0.0);
// Gives six zeros with one entry replaced. The same helper serves as a unit joint rate, as in
// e(0), and as a position with one joint turned, as in e(0, quarter). The index is not checked, so
// j has to stay below 6.
std::vector<double> e(std::size_t j, double value = 1.0) {
    std::vector<double> v(6, 0.0);
    v[j] = value;
    return v;
}
// All angles differ and none is zero, so swapping two joints or flipping a sign changes the pose,
// which the zero position could hide.
std::vector<double> const probe{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
// Joint 2 lifts the upper arm upright and joint 3 levels the forearm again. For the KR6 this gives
// x = 0.025 + 0.365 + 0.08 = 0.47 and z = 0.4 + 0.315 + 0.035 = 0.75.
std::vector<double> const kr6_home{0.0, -quarter, quarter, 0.0, 0.0, 0.0};
constexpr std::array<double, 6> abb_offsets{0.0, 0.0, -quarter, 0.0, 0.0, 0.0};
// The half turn on joint 4 flips the wrist about the forearm. That is why joint 5 turns about -y
// at zero in these arms although its sign correction is +1, while the ABB arms, with no such
// offset, have it about +y.
constexpr std::array<double, 6> fanuc_offsets{0.0, 0.0, -quarter, -pi, 0.0, 0.0};
constexpr std::array<std::int8_t, 6> fanuc_signs{1, 1, -1, -1, 1, -1};
Eigen::Vector3d const along_x{1, 0, 0}, along_z{0, 0, 1}, against_z{0, 0, -1};

// The static inside is filled on the first call and then shared, so the parameterised suite and
// the ABB and Fanuc tests read the same rows and the returned reference stays valid.
std::vector<ClosedFormFacts> const& closed_form_facts() {
    // With the upper arm upright at zero, as in the ABB rows, the flange is at x = a1 + c3 + c4
    // and z = c1 + c2 - a2. For the GP12 that is 0.155 + 0.64 + 0.1 = 0.895 and 0.45 + 0.614 + 0.2
    // = 1.264. The KUKA rows have the quarter turn on joint 2, so their upper arm lies flat at
    // zero and c2 adds to x: 0.175 + 0.89 + 1.035 + 0.185 = 2.285 for the KR70. An empty list
    // holds the place of facts a row does not give.
    static std::vector<ClosedFormFacts> const rows{
        {"abb_irb1200_5_90", make<robots::ABBIRB1200590>, solver_of<robots::ABBIRB1200590>,
         {0.0, -0.042, 0.0, 0.3991, 0.448, 0.451, 0.082}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.451 + 0.082, 0.0, 0.3991 + 0.448 + 0.042}, against_z, along_x, 1e-12}}},
        {"kuka_kr6_r700_sixx", make<robots::KukaKR6R700sixx>, solver_of<robots::KukaKR6R700sixx>,
         {0.025, -0.035, 0.0, 0.4, 0.315, 0.365, 0.08}, {0.0, -quarter, 0.0, 0.0, 0.0, 0.0}, {-1, 1, 1, -1, 1, -1},
         {{zero6, {0.785, 0.0, 0.435}, against_z, along_x, 1e-12},
          {kr6_home, {0.47, 0.0, 0.75}, against_z, along_x, 1e-12}},
         {{kr6_home,
           {{{0, -0.47, 0, 0, 0, -1},
             {0.35, 0, -0.445, 0, 1, 0},
             {0.035, 0, -0.445, 0, 1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, -0.08, 0, 1, 0},
             {0, 0, 0, -1, 0, 0}}}},
          {zero6,
           {{{0, -0.785, 0, 0, 0, -1},
             {0.035, 0, -0.76, 0, 1, 0},
             {0.035, 0, -0.445, 0, 1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, -0.08, 0, 1, 0},
             {0, 0, 0, -1, 0, 0}}}}},
         {},
         {},
         {kr6_home}},
        {"abb_irb1300_7_14", make<robots::ABBIRB1300714>, solver_of<robots::ABBIRB1300714>,
         {0.15, -0.04, 0.0, 0.544, 0.575, 0.675, 0.09}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.15 + 0.675 + 0.09, 0.0, 0.544 + 0.575 + 0.04}, against_z, along_x, 1e-12}}},
        {"abb_irb1600_6_12", make<robots::ABBIRB1600612>, solver_of<robots::ABBIRB1600612>,
         {0.15, 0.0, 0.0, 0.4865, 0.475, 0.6, 0.065}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.15 + 0.6 + 0.065, 0.0, 0.4865 + 0.475}, against_z, along_x, 1e-12}}},
        {"abb_irb4600_60_205", make<robots::ABBIRB460060205>, solver_of<robots::ABBIRB460060205>,
         {0.175, -0.175, 0.0, 0.495, 0.9, 0.96, 0.135}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.175 + 0.96 + 0.135, 0.0, 0.495 + 0.9 + 0.175}, against_z, along_x, 1e-12}}},
        {"abb_irb6700_150_320", make<robots::ABBIRB6700150320>, solver_of<robots::ABBIRB6700150320>,
         {0.32, -0.2, 0.0, 0.78, 1.28, 1.5925, 0.2}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.32 + 1.5925 + 0.2, 0.0, 0.78 + 1.28 + 0.2}, against_z, along_x, 1e-12}}},
        {"fanuc_lr_10ia10", make<robots::FanucLR10iA10>, solver_of<robots::FanucLR10iA10>,
         {0.025, -0.035, 0.0, 0.4, 0.56, 0.515, 0.08}, fanuc_offsets, fanuc_signs,
         {{zero6, {0.025 + 0.515 + 0.08, 0.0, 0.4 + 0.56 + 0.035}, along_z, along_x, 1e-12}}},
        {"fanuc_lrmate200id7l", make<robots::FanucLRMate200iD7L>, solver_of<robots::FanucLRMate200iD7L>,
         {0.05, -0.035, 0.0, 0.33, 0.44, 0.42, 0.08}, fanuc_offsets, fanuc_signs,
         {{zero6, {0.05 + 0.42 + 0.08, 0.0, 0.33 + 0.44 + 0.035}, along_z, along_x, 1e-12}}},
        {"fanuc_m_20ib25", make<robots::FanucM20iB25>, solver_of<robots::FanucM20iB25>,
         {0.075, -0.12, 0.0, 0.65, 0.905, 0.865, 0.1}, fanuc_offsets, fanuc_signs,
         {{zero6, {0.075 + 0.865 + 0.1, 0.0, 0.65 + 0.905 + 0.12}, along_z, along_x, 1e-12}}},
        {"fanuc_m_710ic45m", make<robots::FanucM710iC45M>, solver_of<robots::FanucM710iC45M>,
         {0.15, -0.17, 0.0, 0.565, 1.15, 1.295, 0.175}, fanuc_offsets, fanuc_signs,
         {{zero6, {0.15 + 1.295 + 0.175, 0.0, 0.565 + 1.15 + 0.17}, along_z, along_x, 1e-12}}},
        {"kuka_kr70_r2100", make<robots::KukaKR70R2100>, solver_of<robots::KukaKR70R2100>,
         {0.175, -0.05, 0.0, 0.575, 0.89, 1.035, 0.185}, {0.0, -quarter, 0.0, 0.0, 0.0, 0.0}, {-1, 1, 1, -1, 1, -1},
         {{zero6, {2.285, 0.0, 0.625}, against_z, along_x, 1e-9},
          {{0.0, -quarter, quarter, 0.0, 0.0, 0.0}, {1.395, 0.0, 1.515}, against_z, along_x, 1e-9},
          {{0.0, -quarter, 0.0, 0.0, 0.0, 0.0}, {0.125, 0.0, 2.685}, along_x, along_z, 1e-9}},
         {{zero6,
           {{{0, -2.285, 0, 0, 0, -1},
             {0.05, 0, -2.11, 0, 1, 0},
             {0.05, 0, -1.22, 0, 1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, -0.185, 0, 1, 0},
             {0, 0, 0, -1, 0, 0}}}},
          {{0.0, -quarter, quarter, 0.0, 0.0, 0.0},
           {{{0, -1.395, 0, 0, 0, -1},
             {0.94, 0, -1.22, 0, 1, 0},
             {0.05, 0, -1.22, 0, 1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, -0.185, 0, 1, 0},
             {0, 0, 0, -1, 0, 0}}}}},
         {{{0.0, -quarter, quarter, 0.0, 0.0, 0.0}, e(0), {0, -1.395, 0, 1, 0, 0}}},
         {{{0, 0, 0.236}, {0, 0, -1}},
          {{0.175, -0.054, 0.575}, {0, 1, 0}},
          {{1.065, -0.1515, 0.575}, {0, 1, 0}},
          {{1.37305, 0, 0.625}, {-1, 0, 0}},
          {{2.1, 0.04795, 0.625}, {0, 1, 0}},
          {{2.249, 0, 0.625}, {-1, 0, 0}}},
         {probe, {0.4, -1.2, 1.0, -0.6, -0.9, 2.0}}},
        {"mecademic_meca500", make<robots::MecademicMeca500>, solver_of<robots::MecademicMeca500>,
         {0.0, -0.038, 0.0, 0.135, 0.135, 0.12, 0.07}, abb_offsets, {1, 1, 1, 1, 1, 1},
         {{zero6, {0.19, 0.0, 0.308}, against_z, along_x, 1e-9},
          {{0.0, 0.0, -quarter, 0.0, 0.0, 0.0}, {-0.038, 0.0, 0.46}, along_x, along_z, 1e-9},
          {{quarter, 0.0, 0.0, 0.0, 0.0, 0.0}, {0.0, 0.19, 0.308}, std::nullopt, {{0, 1, 0}}, 1e-9},
          {{0.0, quarter, 0.0, 0.0, 0.0, 0.0}, {0.173, 0.0, -0.055}, std::nullopt, against_z, 1e-9}},
         {{zero6,
           {{{0, 0.19, 0, 0, 0, 1},
             {0.173, 0, -0.19, 0, 1, 0},
             {0.038, 0, -0.19, 0, 1, 0},
             {0, 0, 0, 1, 0, 0},
             {0, 0, -0.07, 0, 1, 0},
             {0, 0, 0, 1, 0, 0}}}}},
         {{zero6, e(0), {0, 0.19, 0, -1, 0, 0}}, {zero6, e(5), {0, 0, 0, 0, 0, 1}}},
         {{{0, 0, 0.091}, {0, 0, 1}},
          {{0, 0, 0.135}, {0, 1, 0}},
          {{0, 0, 0.27}, {0, 1, 0}},
          {{0, 0, 0.308}, {1, 0, 0}},
          {{0.12, 0, 0.308}, {0, 1, 0}},
          {{0.19, 0, 0.308}, {1, 0, 0}}},
         {probe, {-1.0, 0.4, -0.8, 1.5, -1.2, 3.0}}},
        {"yaskawa_gp12", make<robots::YaskawaGP12>, solver_of<robots::YaskawaGP12>,
         {0.155, -0.2, 0.0, 0.45, 0.614, 0.64, 0.1}, fanuc_offsets, fanuc_signs,
         {{zero6, {0.895, 0.0, 1.264}, along_z, along_x, 1e-9},
          {e(0, quarter), {0.0, 0.895, 1.264}, std::nullopt, {{0, 1, 0}}, 1e-9},
          {e(1, quarter), {0.969, 0.0, -0.29}, std::nullopt, against_z, 1e-9},
          {e(2, quarter), {-0.045, 0.0, 1.804}, std::nullopt, along_z, 1e-9},
          {e(4, quarter), {0.795, 0.0, 1.364}, std::nullopt, along_z, 1e-9},
          {probe, {0.969987, 0.116087, 1.367354}, {{-0.516249, 0.754356, 0.405505}}, {{0.806333, 0.268538, 0.526986}},
           2e-6}},
         {{zero6,
           {{{0, 0.895, 0, 0, 0, 1},
             {0.814, 0, -0.74, 0, 1, 0},
             {-0.2, 0, 0.74, 0, -1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, 0.1, 0, -1, 0},
             {0, 0, 0, -1, 0, 0}}}}},
         {{zero6, e(0), {0, -0.895, 0, 1, 0, 0}},
          {zero6, e(1), {-0.74, 0, 0.814, 0, -1, 0}},
          {zero6, e(2), {0.74, 0, -0.2, 0, 1, 0}},
          {zero6, e(3), {0, 0, 0, 0, 0, -1}},
          {zero6, e(4), {0.1, 0, 0, 0, 1, 0}},
          {zero6, e(5), {0, 0, 0, 0, 0, -1}}},
         {},
         {probe}},
        {"yaskawa_gp50", make<robots::YaskawaGP50>, solver_of<robots::YaskawaGP50>,
         {0.145, -0.21, 0.0, 0.54, 0.87, 1.025, 0.175}, fanuc_offsets, fanuc_signs,
         {{zero6, {1.345, 0.0, 1.62}, along_z, along_x, 1e-9},
          {e(0, quarter), {0.0, 1.345, 1.62}, std::nullopt, {{0, 1, 0}}, 1e-9},
          {e(1, quarter), {1.225, 0.0, -0.66}, std::nullopt, against_z, 1e-9},
          {e(2, quarter), {-0.065, 0.0, 2.61}, std::nullopt, along_z, 1e-9},
          {e(4, quarter), {1.17, 0.0, 1.795}, std::nullopt, along_z, 1e-9},
          {probe, {1.451287, 0.17845, 1.796161}, {{-0.516249, 0.754356, 0.405505}}, {{0.806333, 0.268538, 0.526986}},
           2e-6}},
         {{zero6,
           {{{0, 1.345, 0, 0, 0, 1},
             {1.08, 0, -1.2, 0, 1, 0},
             {-0.21, 0, 1.2, 0, -1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, 0.175, 0, -1, 0},
             {0, 0, 0, -1, 0, 0}}}}},
         {{zero6, e(0), {0, -1.345, 0, 1, 0, 0}},
          {zero6, e(1), {-1.2, 0, 1.08, 0, -1, 0}},
          {zero6, e(2), {1.2, 0, -0.21, 0, 1, 0}},
          {zero6, e(3), {0, 0, 0, 0, 0, -1}},
          {zero6, e(4), {0.175, 0, 0, 0, 1, 0}},
          {zero6, e(5), {0, 0, 0, 0, 0, -1}}},
         {},
         {probe}},
        {"yaskawa_hc20", make<robots::YaskawaHC20>, solver_of<robots::YaskawaHC20>,
         {0.0, 0.0, 0.0, 0.38, 0.82, 0.88, 0.2}, fanuc_offsets, fanuc_signs,
         {{zero6, {1.08, 0.0, 1.2}, along_z, along_x, 1e-9},
          {e(0, quarter), {0.0, 1.08, 1.2}, std::nullopt, {{0, 1, 0}}, 1e-9},
          {e(1, quarter), {0.82, 0.0, -0.7}, std::nullopt, against_z, 1e-9},
          {e(2, quarter), {0.0, 0.0, 2.28}, std::nullopt, along_z, 1e-9},
          {e(3, quarter), {1.08, 0.0, 1.2}, {{0, 1, 0}}, along_x, 1e-9},
          {e(4, quarter), {0.88, 0.0, 1.4}, std::nullopt, along_z, 1e-9},
          {e(5, quarter), {1.08, 0.0, 1.2}, {{0, 1, 0}}, along_x, 1e-9},
          {probe, {1.194591, 0.157386, 1.376905}, {{-0.516249, 0.754356, 0.405505}}, {{0.806333, 0.268538, 0.526986}},
           2e-6}},
         {{zero6,
           {{{0, 1.08, 0, 0, 0, 1},
             {0.82, 0, -1.08, 0, 1, 0},
             {0, 0, 1.08, 0, -1, 0},
             {0, 0, 0, -1, 0, 0},
             {0, 0, 0.2, 0, -1, 0},
             {0, 0, 0, -1, 0, 0}}}}},
         {},
         {},
         {probe}},
    };
    return rows;
}

// Each TEST_P of this fixture runs once for every row of the table, with the row available through
// GetParam.
class ClosedFormModel : public testing::TestWithParam<ClosedFormFacts> {};

TEST_P(ClosedFormModel, SolverRecord) {
    auto const& row = GetParam();
    auto const arm = row.make();
    auto const& s = row.solver(*arm);
    EXPECT_EQ(arm->ik_type, IKType::analytic);
    // Lengths, offsets and signs are compared exactly, without a tolerance, because they are
    // constants that should be copied and not computed.
    EXPECT_EQ((std::array<double, 7>{s.a1, s.a2, s.b, s.c1, s.c2, s.c3, s.c4}), row.lengths);
    EXPECT_EQ(s.offsets, row.offsets);
    EXPECT_EQ(s.sign_corrections, row.signs);
    // The accessor casts the clone to the concrete model again, so cloning has to keep the type.
    // Comparing addresses then shows that both arms hold one solver object and not two equal ones.
    auto const copy = std::dynamic_pointer_cast<RobotArm>(arm->clone());
    EXPECT_EQ(&row.solver(*copy), &s) << "a clone shares the solver";
}

TEST_P(ClosedFormModel, FlangePosesJacobiansAndTwists) {
    auto const& row = GetParam();
    auto arm = row.make();
    expect_poses(*arm, row.poses);
    for (auto const& [q, columns] : row.jacobians) {
        SCOPED_TRACE(testing::PrintToString(q));
        expect_jacobian(*arm, q, columns);
    }
    for (auto const& t : row.twists) {
        SCOPED_TRACE(testing::PrintToString(t.q) + " " + testing::PrintToString(t.dq));
        // Position and rates go in together, since the velocity of the TCP depends on both. The
        // result read below is expressed in the TCP's axes.
        arm->forward_velocity(t.q, t.dq);
        Eigen::Matrix<double, 6, 1> const expected(t.twist.data());
        EXPECT_LT((arm->tcp_velocity() - expected).norm(), 1e-12) << arm->tcp_velocity().transpose();
    }
    // The loops above leave the arm at their last position, so it has to return to zero before the
    // Jacobian and the joint frames are read.
    arm->forward_position(zero6);
    Eigen::MatrixXd const J = arm->calculate_jacobian();
    for (std::size_t k = 0; k < row.joints_at_zero.size(); ++k) {
        expect_vector(arm->joint_frames[k].translation(), row.joints_at_zero[k].origin, 1e-9, "joint origin");
        // The lower half of a Jacobian column is the joint's axis with its sign applied, so a
        // wrong sign correction shows here even if the origin is right.
        expect_vector(J.col(k).tail<3>(), row.joints_at_zero[k].axis, 1e-12, "joint axis");
    }
}

TEST_P(ClosedFormModel, InverseKinematicsOfItsOwnPoseReturnsTheJointPosition) {
    auto const& row = GetParam();
    auto arm = row.make();
    for (auto const& q : row.solved) {
        SCOPED_TRACE(testing::PrintToString(q));
        // A pose can be reached by several joint positions, so q also goes in as the reference and
        // the chosen solution has to be q itself. The KR6 home position is the hard case: joint 5
        // is zero there, joints 4 and 6 share an axis, and just their combined turn is fixed by
        // the pose.
        auto const result = arm->_inverse_kinematics(arm->calculate_tcp(q), q);
        // The solution is dereferenced right after this, so a missing one has to end the test
        // here.
        ASSERT_TRUE(result.solution);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-9) << i;
        // The limits are checked for every candidate and not just for the chosen one, so callers
        // may pick another candidate without testing its range.
        for (auto const& c : result.candidates) {
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_GE(c.joint_position[i], arm->min_position[i]) << i;
                EXPECT_LE(c.joint_position[i], arm->max_position[i]) << i;
            }
        }
    }
}

// At the zero position the wrist of every one of these arms is singular: the
// axes of joints 4 and 6 and the TCP lie on one line.
TEST_P(ClosedFormModel, WristIsSingularAtZero) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->forward_position(zero6);
    Eigen::MatrixXd const J = arm->calculate_jacobian();
    // Equal columns mean that joints 4 and 6 move the TCP in the same way, so the Jacobian loses a
    // rank. They come out equal and not opposite because in every row the two joints have the same
    // sign correction.
    EXPECT_LT((J.col(3) - J.col(5)).norm(), 1e-12);
    // The TCP lies on joint 4's axis, so turning that joint moves it nowhere.
    EXPECT_LT(J.col(3).head<3>().norm(), 1e-12);
}

// The model string becomes part of the test name, as in
// Catalogue/ClosedFormModel.SolverRecord/yaskawa_gp12. GoogleTest accepts letters, digits and
// underscores there, and each name has to be unique in the suite.
std::string facts_name(testing::TestParamInfo<ClosedFormFacts> const& info) { return info.param.model; }
// GoogleTest finds this overload through the type's namespace and prints the model name for a
// parameter instead of its raw bytes.
void PrintTo(ClosedFormFacts const& row, std::ostream* os) { *os << row.model; }

INSTANTIATE_TEST_SUITE_P(Catalogue, ClosedFormModel, testing::ValuesIn(closed_form_facts()), facts_name);

// The ABB and Fanuc data sheets give the joint axes at zero and how the TCP
// moves for small turns of the first three joints.
TEST(ClosedFormModels, AxesAtZeroOfTheAbbAndFanucArms) {
    std::array<Eigen::Vector3d, 6> const abb{Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitY(),
                                             Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitX()};
    // Joints 3 to 6 are all reversed against the ABB arms, while joints 1 and 2 agree.
    std::array<Eigen::Vector3d, 6> const fanuc{Eigen::Vector3d::UnitZ(),  Eigen::Vector3d::UnitY(),
                                               -Eigen::Vector3d::UnitY(), -Eigen::Vector3d::UnitX(),
                                               -Eigen::Vector3d::UnitY(), -Eigen::Vector3d::UnitX()};
    for (auto const& row : closed_form_facts()) {
        bool const is_abb = row.model.starts_with("abb_");
        // The arms are picked by the prefix of the model name, so a new ABB or Fanuc row joins
        // this test by its name alone.
        if (!is_abb && !row.model.starts_with("fanuc_")) continue;
        SCOPED_TRACE(row.model);
        auto arm = row.make();
        arm->forward_position(zero6);
        // At zero the link frames have the same orientation as the base, so any leftover rotation
        // in the chain shows here.
        for (std::size_t k = 1; k <= 6; ++k) EXPECT_TRUE(arm->link_frames[k].linear().isIdentity(1e-15)) << k;
        Eigen::MatrixXd const J = arm->calculate_jacobian();
        for (std::size_t j = 0; j < 6; ++j) expect_vector(J.col(j).tail<3>(), (is_abb ? abb : fanuc)[j], 1e-15, "axis");
        if (is_abb) continue;
        // Rows are base directions and columns are joints, both from zero: J(2, 2) is the z
        // velocity for joint 3. It equals the reach of the TCP beyond that joint, 0.515 + 0.08 =
        // 0.595 for the LR 10iA.
        EXPECT_GT(J(2, 2), 0.0) << "a positive q3 raises the TCP";
        EXPECT_GT(J(0, 1), 0.0) << "a positive q2 moves the TCP forward ...";
        EXPECT_LT(J(2, 1), 0.0) << "... and down";
        EXPECT_GT(J(1, 0), 0.0) << "a positive q1 moves the TCP towards +y";
        for (unsigned seed = 0; seed < 3; ++seed) {
            // The three rounds vary joints 1, 2 and 5, for example joint 2 over -0.2, 0.2 and 0.6,
            // so the relation is checked away from zero and not just at one pose.
            arm->forward_position({0.3 * seed, -0.2 + 0.4 * seed, 0.5, -0.7, 0.4 * seed, 1.0});
            Eigen::MatrixXd const K = arm->calculate_jacobian();
            // The two axes stay parallel whatever the arm's position, and opposite unit vectors
            // add up to zero.
            EXPECT_LT((K.col(1).tail<3>() + K.col(2).tail<3>()).norm(), 1e-15) << "joints 2 and 3 turn opposite ways";
        }
    }
}

// Joint 1 of the ABB arms turns link 1 about the base axis; the shoulder axis
// runs on a circle of radius a1 at height c1 (on the base axis where a1 is 0).
TEST(ClosedFormModels, AbbShoulderCirclesTheBaseAxis) {
    for (auto const& row : closed_form_facts()) {
        if (!row.model.starts_with("abb_")) continue;
        SCOPED_TRACE(row.model);
        auto arm = row.make();
        // The comma operator runs forward_position first and then yields the translation. Storing
        // it as a Vector3d copies it, so it survives the moves in the loop.
        Eigen::Vector3d const link_1_at_zero = (arm->forward_position(zero6), arm->link_frames[1].translation());
        for (double q1 : {-2.5, -0.7, 0.4, 1.9}) {
            arm->forward_position(e(0, q1));
            Eigen::Vector3d const shoulder = arm->joint_frames[1].translation();
            EXPECT_NEAR(std::hypot(shoulder.x(), shoulder.y()), row.lengths[0], 1e-12);
            EXPECT_NEAR(shoulder.z(), row.lengths[3], 1e-12);
            // With a1 = 0, as on the IRB 1200, the shoulder lies on the axis and has no direction
            // to measure. The tested angles lie between -pi and pi, so atan2 returns them without
            // a wrap.
            if (row.lengths[0] > 0.0) EXPECT_NEAR(std::atan2(shoulder.y(), shoulder.x()), q1, 1e-12);
            // The origin of link 1 lies on the axis of joint 1, so it stays where it was at zero.
            expect_vector(arm->link_frames[1].translation(), link_1_at_zero, 1e-15, "link 1 origin");
        }
    }
}

// The IRB 1600's joint 4 turns the wrist about the forearm axis: the wrist
// centre and the flange stay in place.
TEST(ABBIRB1600612, JointFourTurnsTheFlangeAboutTheForearm) {
    robots::ABBIRB1600612 arm;
    arm.forward_position(zero6);
    Frame const flange = arm.flange_position();
    // Index 4 is joint 5, whose origin is the wrist centre. Both values are copies taken before
    // the arm moves.
    Eigen::Vector3d const wrist = arm.joint_frames[4].translation();
    arm.forward_position(e(3, 0.8));
    expect_vector(arm.joint_frames[4].translation(), wrist, 1e-15, "wrist centre");
    // The flange stays in place because joint 5 is at zero, which puts the flange on the forearm
    // axis. With joint 5 bent it would swing around that axis.
    expect_vector(arm.flange_position().translation(), flange.translation(), 1e-15, "flange");
    expect_vector(arm.flange_position().linear().col(2), along_x, 1e-15, "tool axis");
    Frame const turn = Frame::Rx(0.8);
    // Just the rotations are compared. The turn is about the base's x axis, which does not pass
    // through the flange, so applying it to the whole frame would also shift the position.
    EXPECT_TRUE(arm.flange_position().linear().isApprox(turn.linear() * flange.linear(), 1e-14));
}

// The arms of the UR family: each data sheet's flange poses and Jacobian at
// q = 0, and inverse kinematics that returns the joint position a pose came
// from, at the stretched elbow and the wrist singularity too. The solver works
// with the chain's own lateral offset, so that the poses it is given are
// reached exactly.
struct URFacts {
    std::function<std::shared_ptr<RobotArm>()> make;
    // The accessors use static_cast, which does not check the type at run time, so each must name
    // the class that make builds in the same row.
    std::function<double(RobotArm&)> solver_offset;  // the solver's d4
    double lateral_offset;                           // the chain's
    std::vector<PoseRow> poses;
    std::vector<std::array<double, 6>> jacobian_at_zero;
    // This list and the next default to empty, so a row may end after its Jacobian.
    std::vector<Eigen::Vector3d> joints_at_zero{};    // origins of the joint frames
    std::vector<std::vector<double>> solved{};        // further positions inverse kinematics returns
};

std::vector<URFacts> ur_facts() {
    // Builds the six poses that the models share from the few numbers that differ. Reach, side and
    // low are the flange's x, y and z at zero. A quarter turn of joint 1 takes (reach, side) to
    // (-side, reach), for the UR5e from (0.8172, 0.2336) to (-0.2336, 0.8172). Turning joint 5
    // swings the last 0.0996 from y to x: 0.8172 + 0.0996 = 0.9168, and 0.2336 - 0.0996 = 0.134,
    // which is home's y. The axes of the mixed pose are common to all rows, since orientation
    // depends on the angles and not on the lengths.
    auto rows = [](double reach, double side, double low, Eigen::Vector3d home, Eigen::Vector3d q3, double q5x,
                   Eigen::Vector3d mixed) {
        return std::vector<PoseRow>{
            {{0, 0, 0, 0, 0, 0}, {reach, side, low}, {{-1, 0, 0}}, {{0, 1, 0}}, 1e-12, {{0, 0, 1}}},
            {{0, -quarter, quarter, -quarter, -quarter, 0}, home, {{0, -1, 0}}, {{0, 0, -1}}, 1e-12},
            {{pi / 2, 0, 0, 0, 0, 0}, {-side, reach, low}, std::nullopt, {{-1, 0, 0}}, 1e-12},
            {{0, 0, pi / 2, 0, 0, 0}, q3, std::nullopt, std::nullopt, 1e-12},
            {{0, 0, 0, 0, pi / 2, 0}, {q5x, home.y(), low}, std::nullopt, {{1, 0, 0}}, 1e-12},
            {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, mixed, {{-0.047396, 0.392918, 0.918351}},
             {{0.208915, 0.90295, -0.375547}}, 2e-6},
        };
    };
    // The UR5e's lateral offset is the sum of three sideways steps, 0.138 - 0.131 + 0.127 = 0.134,
    // and its joint origins show the same path in y: 0.138, then 0.007, then 0.134. The UR5e row
    // alone adds joint origins and a further position to solve.
    return {
        {[] { return std::make_shared<robots::UniversalUR5e>(); },
         [](RobotArm& arm) { return static_cast<robots::UniversalUR5e&>(arm).ik_solver->d4; },
         0.138 - 0.131 + 0.127,
         rows(0.8172, 0.2336, 0.0628, {0.4919, 0.134, 0.4879}, {0.3253, 0.2336, -0.2297}, 0.9168,
              {0.686638, 0.291413, -0.209344}),
         {{-0.2336, 0.8172, 0, 0, 0, 1},
          {-0.0997, 0, -0.8172, 0, 1, 0},
          {-0.0997, 0, -0.3922, 0, 1, 0},
          {-0.0997, 0, 0, 0, 1, 0},
          {0.0996, 0, 0, 0, 0, -1},
          {0, 0, 0, 0, 1, 0}},
         {{0, 0, 0.1625}, {0, 0.138, 0.1625}, {0.425, 0.007, 0.1625}, {0.8172, 0.007, 0.1625}, {0.8172, 0.134, 0.1625},
          {0.8172, 0.134, 0.0628}},
         {{0.3, -1.0, 0.05, 0.2, 1.0, -0.4}}},
        {[] { return std::make_shared<robots::UniversalUR10>(); },
         [](RobotArm& arm) { return static_cast<robots::UniversalUR10&>(arm).ik_solver->d4; },
         0.163941,
         rows(1.1843, 0.256141, 0.0116, {0.688, 0.163941, 0.6471}, {0.4963, 0.256141, -0.445}, 1.2765,
              {1.009253, 0.347347, -0.375207}),
         {{-0.256141, 1.1843, 0, 0, 0, 1},
          {-0.1157, 0, -1.1843, 0, 1, 0},
          {-0.1157, 0, -0.5723, 0, 1, 0},
          {-0.1157, 0, 0, 0, 1, 0},
          {0.0922, 0, 0, 0, 0, -1},
          {0, 0, 0, 0, 1, 0}}},
        {[] { return std::make_shared<robots::UniversalUR10e>(); },
         [](RobotArm& arm) { return static_cast<robots::UniversalUR10e&>(arm).ik_solver->d4; },
         0.174,
         rows(1.18425, 0.29055, 0.06085, {0.6914, 0.174, 0.67685}, {0.49285, 0.29055, -0.39085}, 1.3008,
              {1.010129, 0.37902, -0.33331}),
         {{-0.29055, 1.18425, 0, 0, 0, 1},
          {-0.11985, 0, -1.18425, 0, 1, 0},
          {-0.11985, 0, -0.57155, 0, 1, 0},
          {-0.11985, 0, 0, 0, 1, 0},
          {0.11655, 0, 0, 0, 0, -1},
          {0, 0, 0, 0, 1, 0}}},
        {[] { return std::make_shared<robots::UniversalUR20>(); },
         [](RobotArm& arm) { return static_cast<robots::UniversalUR20&>(arm).ik_solver->d4; },
         0.1981,
         rows(1.5907, 0.3524, 0.077, {0.888, 0.1981, 0.944}, {0.7027, 0.3524, -0.4924}, 1.745,
              {1.365194, 0.472162, -0.44128}),
         {{-0.3524, 1.5907, 0, 0, 0, 1},
          {-0.1593, 0, -1.5907, 0, 1, 0},
          {-0.1593, 0, -0.7287, 0, 1, 0},
          {-0.1593, 0, 0, 0, 1, 0},
          {0.1543, 0, 0, 0, 0, -1},
          {0, 0, 0, 0, 1, 0}}},
    };
}

TEST(UniversalRobotsFamily, FlangePosesAndJacobians) {
    for (auto const& facts : ur_facts()) {
        auto arm = facts.make();
        SCOPED_TRACE(arm->model);
        expect_poses(*arm, facts.poses);
        // Poses and the Jacobian run on the same arm, which is fine because each helper sets the
        // position it needs before reading.
        expect_jacobian(*arm, {0, 0, 0, 0, 0, 0}, facts.jacobian_at_zero);
        for (std::size_t k = 0; k < facts.joints_at_zero.size(); ++k) {
            // The frames still belong to the zero position, because expect_jacobian set it last;
            // putting another move in between would break this check.
            expect_vector(arm->joint_frames[k].translation(), facts.joints_at_zero[k], 1e-12, "joint");
        }
    }
}

// The UR10e's solver once used a lateral offset 0.15 mm off the chain's, so
// every answer missed its target and wrist points near the base axis had none.
TEST(UniversalRobotsFamily, InverseKinematicsReturnsThePoseItWasGiven) {
    for (auto const& facts : ur_facts()) {
        auto arm = facts.make();
        SCOPED_TRACE(arm->model);
        // The comparison allows a few units in the last place, because the UR5e's expected value
        // is a floating-point sum and need not round to the same double as the solver's.
        EXPECT_DOUBLE_EQ(facts.solver_offset(*arm), facts.lateral_offset);
        std::vector<std::vector<double>> positions = facts.solved;
        // The positions of the pose rows are solved as well. That makes seven for the UR5e, one of
        // its own and six shared, and six for each other model. The zero position among them has a
        // stretched elbow and a singular wrist together.
        for (auto const& row : facts.poses) positions.push_back(row.q);
        for (auto const& q : positions) {
            SCOPED_TRACE(testing::PrintToString(q));
            Frame const target = arm->calculate_tcp(q);
            auto const result = arm->_inverse_kinematics(target, q);
            ASSERT_TRUE(result.solution);
            // At the singular wrist many joint positions give the same pose, so getting q back
            // depends on the reference passed in with the target.
            for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-9) << i;
            // Other candidates may have quite different joint angles, yet each has to reach the
            // same point. This check covers the distance between positions and not the
            // orientation.
            for (auto const& candidate : result.candidates) {
                EXPECT_LT(arm->calculate_tcp(candidate.joint_position).translational_distance(target), 1e-12);
            }
        }
    }
}

// ---------------------------------------------------------------- arms with numeric inverse kinematics

struct NumericFacts {
    std::string model;
    std::function<std::shared_ptr<RobotArm>()> make;
    std::function<kinematics::NumericIK const&(RobotArm const&)> solver;
    // An empty list is allowed here, as in the Kinova row, whose geometry is tested by a separate
    // test further down.
    std::vector<PoseRow> poses;
    // Jacobian columns at a joint position, by joint index.
    std::vector<std::pair<std::vector<double>, std::vector<std::pair<std::size_t, std::array<double, 6>>>>> jacobians{};
    // At `frames_at`, the origin and the z axis of each joint frame.
    std::vector<double> frames_at{};
    std::vector<JointRow> joint_frames{};
    // Joint positions that inverse kinematics of their own TCP returns without
    // a restart (a reference that already reaches the target ends the search
    // at once), and how near.
    std::vector<std::pair<std::vector<double>, double>> solved{};
};

template <class Model>
kinematics::NumericIK const& numeric_solver_of(RobotArm const& arm) {
    // As with the closed-form accessor, a row naming the wrong model throws here, and the
    // reference lasts as long as the solver it points to.
    return *dynamic_cast<Model const&>(arm).ik_solver;
}

std::vector<double> const zero7(7, 0.0);
// Joint 4 brings the forearm level and joint 6 points the flange down. For the Panda this puts the
// flange at x = 0.0825 + 0.384 + 0.088 = 0.5545, and at z = 0.333 + 0.316 + 0.0825 - 0.107 =
// 0.6245.
std::vector<double> const elbow_bent{0.0, 0.0, 0.0, -quarter, 0.0, quarter, 0.0};
// Joint 4 has the opposite sign to the position above, because the xArm7's fourth axis points
// along -y, as its joint frames in the table state.
std::vector<double> const xarm7_home{0, 0, 0, quarter, 0, quarter, 0};

std::vector<NumericFacts> const& numeric_facts() {
    // Jacobian columns come with their joint index, so a row may list some of them, as the xArm7
    // does with 0, 1, 3 and 6. The HC10's sideways step of 0.162 can be followed through its
    // poses: a quarter turn of joint 4 takes it out of y and lifts z from 0.975 to 1.137.
    static std::vector<NumericFacts> const rows{
        {"franka_panda", make<robots::FrankaPanda>, numeric_solver_of<robots::FrankaPanda>,
         {{zero7, {0.088, 0.0, 0.333 + 0.316 + 0.384 - 0.107}, {{1, 0, 0}}, {{0, 0, -1}}, 1e-12},
          {elbow_bent, {0.0825 + 0.384 + 0.088, 0.0, 0.333 + 0.316 + 0.0825 - 0.107}, {{1, 0, 0}}, {{0, 0, -1}}, 1e-12}}},
        {"kinova_gen3_7dof", make<robots::KinovaGen37DoF>, numeric_solver_of<robots::KinovaGen37DoF>, {}},
        // Joints 1, 3, 4 and 5 of the iiwa turn against the sign of their angle.
        {"kuka_iiwa7", make<robots::KukaIiwa7>, numeric_solver_of<robots::KukaIiwa7>,
         {{zero7, {0, 0, 0.3375 + 0.3993 + 0.3993 + 0.126}, {{1, 0, 0}}, {{0, 0, 1}}, 1e-12},
          {elbow_bent, {0.3993, 0, 0.3375 + 0.3993 - 0.126}, {{-1, 0, 0}}, {{0, 0, -1}}, 1e-12}}},
        {"ufactory_xarm7", make<robots::UfactoryXArm7>, numeric_solver_of<robots::UfactoryXArm7>,
         {{zero7, {0.206, 0, 0.1205}, {{1, 0, 0}}, {{0, 0, -1}}, 1e-12},
          {xarm7_home, {0.471, 0, 0.5405}, {{1, 0, 0}}, {{0, 0, -1}}, 1e-12}},
         {{xarm7_home,
           {{0, {0, 0.471, 0, 0, 0, 1}},
            {1, {0.2735, 0, -0.471, 0, 1, 0}},
            {3, {0.0195, 0, 0.4185, 0, -1, 0}},
            {6, {0, 0, 0, 0, 0, -1}}}}},
         xarm7_home,
         {{{0, 0, 0.267}, {0, 0, 1}},
          {{0, 0, 0.267}, {0, 1, 0}},
          {{0, 0, 0.56}, {0, 0, 1}},
          {{0.0525, 0, 0.56}, {0, -1, 0}},
          {{0.395, 0, 0.6375}, {1, 0, 0}},
          {{0.395, 0, 0.6375}, {0, 1, 0}},
          {{0.471, 0, 0.5405}, {0, 0, -1}}},
         {{xarm7_home, 0.0}}},
        // The wrist axes of the HC10 do not meet: joint 5 sits beside joint 4's
        // axis, and joints 3, 5 and 6 turn against the sign of their angle, joint 4 with it.
        {"yaskawa_hc10", make<robots::YaskawaHC10>, numeric_solver_of<robots::YaskawaHC10>,
         {{zero6, {0.67, 0.162, 0.975}, {{0, 0, 1}}, {{1, 0, 0}}, 1e-12},
          {e(0, pi / 2), {-0.162, 0.67, 0.975}, std::nullopt, {{0, 1, 0}}, 1e-12},
          {e(1, pi / 2), {0.7, 0.162, -0.395}, std::nullopt, {{0, 0, -1}}, 1e-12},
          {e(2, pi / 2), {0, 0.162, 1.645}, std::nullopt, {{0, 0, 1}}, 1e-12},
          {e(3, pi / 2), {0.67, 0, 1.137}, {{0, -1, 0}}, {{1, 0, 0}}, 1e-12},
          {e(4, pi / 2), {0.5, 0.162, 1.145}, std::nullopt, {{0, 0, 1}}, 1e-12},
          {e(5, pi / 2), {0.67, 0.162, 0.975}, {{0, 1, 0}}, std::nullopt, 1e-12},
          {probe,
           {0.755641, 0.19388, 1.163322},
           {{-0.503616, 0.188679, 0.843073}},
           {{0.84361, -0.102991, 0.526986}},
           2e-6}},
         {{zero6,
           {{0, {-0.162, 0.67, 0, 0, 0, 1}},
            {1, {0.7, 0, -0.67, 0, 1, 0}},
            {2, {0, 0, 0.67, 0, -1, 0}},
            {3, {0, 0, 0.162, 1, 0, 0}},
            {4, {0, 0, 0.17, 0, -1, 0}},
            {5, {0, 0, 0, -1, 0, 0}}}}},
         {},
         {},
         {{probe, 1e-9}}},
    };
    return rows;
}

class NumericModel : public testing::TestWithParam<NumericFacts> {};

TEST_P(NumericModel, SolverSettings) {
    auto const& row = GetParam();
    auto const arm = row.make();
    auto const& solver = row.solver(*arm);
    EXPECT_EQ(arm->ik_type, IKType::numeric);
    // The numeric arms all share one set of limits, so the numbers stand here and not in the rows.
    // They are compared exactly, and a change to one model's settings fails for that model alone.
    EXPECT_EQ(solver.max_attempts, 128u);
    EXPECT_EQ(solver.lma.max_iterations, 100u);
    EXPECT_EQ(solver.lma.residual_tolerance, 1e-6);
    EXPECT_EQ(solver.lma.gradient_tolerance, 1e-8);
    EXPECT_EQ(solver.lma.step_tolerance, 1e-8);
}

TEST_P(NumericModel, FlangePosesJacobiansAndJointFrames) {
    auto const& row = GetParam();
    auto arm = row.make();
    expect_poses(*arm, row.poses);
    for (auto const& [q, columns] : row.jacobians) {
        SCOPED_TRACE(testing::PrintToString(q));
        arm->forward_position(q);
        Eigen::MatrixXd const J = arm->calculate_jacobian();
        for (auto const& [j, column] : columns) {
            // The index comes from the row and not from a counter, so the listed columns may be in
            // any order, but each has to be a joint the arm has.
            EXPECT_LT((J.col(j) - Eigen::Matrix<double, 6, 1>(column.data())).norm(), 1e-12) << "joint " << j + 1;
        }
    }
    // Rows without joint frames also leave frames_at empty, and an empty joint position must not
    // reach forward_position.
    if (row.joint_frames.empty()) return;
    arm->forward_position(row.frames_at);
    for (std::size_t k = 0; k < row.joint_frames.size(); ++k) {
        expect_vector(arm->joint_frames[k].translation(), row.joint_frames[k].origin, 1e-12, "joint origin");
        // Here the axis is the z column of the joint frame, while the closed-form tests take it
        // from the Jacobian.
        expect_vector(arm->joint_frames[k].linear().col(2), row.joint_frames[k].axis, 1e-12, "joint axis");
    }
}

TEST_P(NumericModel, InverseKinematicsOfItsOwnPoseNeedsNoRestart) {
    auto const& row = GetParam();
    auto arm = row.make();
    for (auto const& [q, tolerance] : row.solved) {
        SCOPED_TRACE(testing::PrintToString(q));
        // The position serves as both the source of the target and the starting reference, so the
        // search begins at the answer.
        auto const result = arm->_inverse_kinematics(arm->calculate_tcp(q), q);
        ASSERT_TRUE(result.solution);
        // A restart would mean that the search left a reference which already solves the problem,
        // even if it found the right answer in the end.
        EXPECT_FALSE(result.restarted);
        // EXPECT_NEAR accepts a difference equal to the bound, so the xArm7's tolerance of 0.0
        // demands the reference back unchanged. The loop runs over q's own length because this
        // table mixes six- and seven-axis arms.
        for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], tolerance) << i;
    }
}

std::string numeric_name(testing::TestParamInfo<NumericFacts> const& info) { return info.param.model; }
void PrintTo(NumericFacts const& row, std::ostream* os) { *os << row.model; }

// The prefix is the same as for the closed-form suite; the fixture name keeps the two sets of
// tests apart.
INSTANTIATE_TEST_SUITE_P(Catalogue, NumericModel, testing::ValuesIn(numeric_facts()), numeric_name);

// The iiwa's first axis is the reversed base axis, and each joint sits at the
// origin of the link it turns.
TEST(KukaIiwa7, ReversedFirstAxisAndJointsAtTheirLinks) {
    robots::KukaIiwa7 arm;
    arm.forward_position(arm.default_position);
    Eigen::MatrixXd const J = arm.calculate_jacobian();
    expect_vector(J.col(0).tail<3>(), {0, 0, -1}, 1e-12, "joint 1 axis");
    // A vertical axis moves the TCP sideways at most, whichever way it points, so the z part stays
    // zero.
    EXPECT_NEAR(J(2, 0), 0.0, 1e-12);
    for (std::size_t k = 0; k < 7; ++k) {
        // The joint list starts at joint 1 while the link list starts with the frame in front of
        // it, so joint k pairs with link k + 1.
        EXPECT_TRUE(arm.link_frames[k + 1].translation().isApprox(arm.joint_frames[k].translation(), 1e-12));
    }
}

// The half turn in front of joint 1 reverses its axis for every position.
TEST(KinovaGen37DoF, FirstAxisIsTheReversedBaseAxisAndTheFlangeFacesAway) {
    robots::KinovaGen37DoF arm;
    // The second position has no zero angles, which shows that the reversed axis and the flange
    // direction hold beyond the default position.
    for (std::vector<double> const& q : {arm.default_position, std::vector<double>{0.4, -0.3, 1.0, 1.2, -0.5, 0.9, 2.0}}) {
        arm.forward_position(q);
        Eigen::MatrixXd const J = arm.calculate_jacobian();
        expect_vector(J.col(0).tail<3>(), {0, 0, -1}, 1e-12, "joint 1 axis");
        // The vector runs from link 7 to the flange. Its length is fixed by the model, so dividing
        // by the norm below is well defined once the length check holds.
        Eigen::Vector3d const along = arm.flange_position().translation() - arm.link_frames[7].translation();
        EXPECT_NEAR(along.norm(), 0.061525, 1e-12);
        expect_vector(arm.flange_position().linear().col(2), along / along.norm(), 1e-12, "flange z axis");
        // The joint's z axis points back from the flange while the flange's own z points outwards,
        // so the two are opposite. Dropping either sign would turn a tool to face the arm.
        expect_vector(arm.link_frames[7].linear().col(2), -along / along.norm(), 1e-12, "joint 7 axis");
    }
}

}  // namespace
}  // namespace velkor
