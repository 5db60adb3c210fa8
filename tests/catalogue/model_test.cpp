// Checks that hold for every catalogue model, with independent oracles for
// the kinematics (finite differences, forward kinematics of IK answers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <numbers>
#include <random>

#include <Eigen/Geometry>

#include "chain.hpp"
#include "model_rows.hpp"
#include "velkor/convex.hpp"
#include "velkor/robots/catalogue_arm.hpp"
#include "velkor/robots/franka_panda.hpp"
#include "velkor/robots/universal_ur5e.hpp"
#include "velkor/robots/yaskawa_hc20.hpp"

namespace velkor::catalogue_test {
namespace {

class CatalogueModel : public testing::TestWithParam<ModelRow> {};

// A base and a TCP offset that are neither identities nor simple turns.
Frame test_base() { return Frame::from_euler(0.3, -0.2, 0.1, 0.2, -0.1, 0.7); }
Frame test_tool() { return Frame::from_euler(0.01, 0.02, 0.12, 0.1, 0.3, -0.2); }

// The arm's inverse kinematics of `pose` from `reference` gives a valid
// answer that lands within 1e-6 m and 1e-6 rad of it.
void expect_answer_on(RobotArm& arm, Frame const& pose, std::vector<double> const& reference) {
    auto const result = arm._inverse_kinematics(pose, reference);
    ASSERT_TRUE(result.solution);
    EXPECT_TRUE(result.solution->is_valid);
    Frame const reached = arm.calculate_tcp(result.solution->joint_position);
    EXPECT_LT(reached.translational_distance(pose), 1e-6);
    EXPECT_LT(reached.angular_distance(pose), 1e-6);
}

Eigen::Vector3d rotation_vector(Eigen::Matrix3d const& R) {
    Eigen::AngleAxisd const aa(R);
    return aa.angle() * aa.axis();
}

TEST_P(CatalogueModel, IdentityAndLimitsAsBuilt) {
    auto const& row = GetParam();
    auto arm = row.make();
    EXPECT_EQ(arm->model, row.model);
    EXPECT_EQ(arm->name, row.name);
    EXPECT_EQ(arm->get_degrees_of_freedom(), row.dof);
    EXPECT_EQ(arm->number_joints, row.dof);
    EXPECT_EQ(arm->get_control_rate().has_value(), row.control_rate.has_value());
    if (row.control_rate) EXPECT_EQ(*arm->get_control_rate(), *row.control_rate);
    EXPECT_EQ(arm->ik_type, row.ik_type);
    EXPECT_EQ(arm->default_position, row.default_position);
    EXPECT_EQ(arm->joint_position, row.default_position);
    EXPECT_EQ(arm->min_position, row.min_position);
    EXPECT_EQ(arm->max_position, row.max_position);
    EXPECT_EQ(arm->default_max_velocity, row.max_velocity);
    EXPECT_EQ(arm->default_max_acceleration, row.max_acceleration);
    EXPECT_EQ(arm->default_max_jerk, row.max_jerk);
    EXPECT_EQ(arm->max_velocity, row.max_velocity);
    EXPECT_EQ(arm->max_acceleration, row.max_acceleration);
    EXPECT_EQ(arm->max_jerk, row.max_jerk);
    for (std::size_t i = 0; i < row.dof; ++i) {
        EXPECT_GE(row.default_position[i], row.min_position[i]) << "joint " << i + 1;
        EXPECT_LE(row.default_position[i], row.max_position[i]) << "joint " << i + 1;
    }
    EXPECT_TRUE(arm->flange_to_tcp.isApprox(Frame::Identity()));
}

TEST_P(CatalogueModel, SpeedScalesTheDefaultsNotTheCurrentLimits) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_speed(0.5);
    arm->set_speed(0.5);
    for (std::size_t i = 0; i < row.dof; ++i) {
        EXPECT_DOUBLE_EQ(arm->max_velocity[i], row.max_velocity[i] * 0.5);
        EXPECT_DOUBLE_EQ(arm->max_acceleration[i], row.max_acceleration[i] * 0.5);
        EXPECT_DOUBLE_EQ(arm->max_jerk[i], row.max_jerk[i] * 0.5);
    }
    arm->set_speed(1.0);
    EXPECT_EQ(arm->max_velocity, row.max_velocity);
    EXPECT_EQ(arm->default_max_velocity, row.max_velocity);
}

TEST_P(CatalogueModel, LinkObstaclesAreOwnCopiesOfTheHulls) {
    auto const& row = GetParam();
    auto arm = row.make();
    ASSERT_EQ(arm->link_obstacles.size(), row.dof + 1);
    ASSERT_EQ(row.default_link_obstacles.size(), row.dof + 1);
    for (std::size_t i = 0; i <= row.dof; ++i) {
        auto const& obstacle = arm->link_obstacles[i];
        SCOPED_TRACE(obstacle.name);
        EXPECT_EQ(obstacle.name, row.links[i].first);
        EXPECT_EQ(obstacle.color, "000000");
        EXPECT_EQ(obstacle.safety_margin, 0.0f);
        EXPECT_TRUE(obstacle.for_visual);
        // The YuMi's body, one hull for both mounts, is shown, not tested.
        EXPECT_EQ(obstacle.for_collision, !(row.model == "abb_yumi_irb14000_arm" && i == 0));
        EXPECT_TRUE(obstacle.tags.empty());
        EXPECT_TRUE(obstacle.origin.isApprox(Frame::Identity()));
        EXPECT_EQ(obstacle.robot, arm.get());
        // A link of several pieces holds a list of meshes, every other link one mesh.
        std::vector<std::size_t> piece_sizes{row.links[i].second};
        for (auto const& [link, sizes] : row.pieces) {
            if (link == i) piece_sizes = sizes;
        }
        std::vector<Convex const*> meshes;
        if (auto const* one = std::get_if<Convex>(&obstacle.collision)) meshes.push_back(one);
        if (auto const* list = std::get_if<std::vector<Convex>>(&obstacle.collision)) {
            EXPECT_GT(piece_sizes.size(), 1u);
            for (auto const& piece : *list) meshes.push_back(&piece);
        }
        ASSERT_EQ(meshes.size(), piece_sizes.size());
        for (std::size_t p = 0; p < meshes.size(); ++p) {
            auto const* convex = meshes[p];
            EXPECT_EQ(convex->vertices.size(), piece_sizes[p]);
            EXPECT_EQ(convex->triangles.size(), 2 * piece_sizes[p] - 4);
            EXPECT_FALSE(convex->file_reference.has_value());
            for (auto const& t : convex->triangles) {
                for (std::size_t k = 0; k < 3; ++k) EXPECT_LT(t[k], convex->vertices.size());
            }
        }
        EXPECT_EQ(row.default_link_obstacles[i].robot, nullptr);
    }

    auto other = row.make();
    other->link_obstacles[1].safety_margin = 0.25f;
    std::get<Convex>(other->link_obstacles[1].collision).vertices[0][0] += 1.0;
    EXPECT_EQ(arm->link_obstacles[1].safety_margin, 0.0f);
    EXPECT_EQ(row.default_link_obstacles[1].safety_margin, 0.0f);
    EXPECT_EQ(std::get<Convex>(arm->link_obstacles[1].collision).vertices[0],
              std::get<Convex>(row.default_link_obstacles[1].collision).vertices[0]);
    EXPECT_EQ(std::get<Convex>(row.make()->link_obstacles[1].collision).vertices,
              std::get<Convex>(arm->link_obstacles[1].collision).vertices);
}

TEST_P(CatalogueModel, CloneIsAnIndependentCopyCarryingItsOwnObstacles) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->forward_position(random_position(row, 3));
    auto copy = std::dynamic_pointer_cast<RobotArm>(arm->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(*arm));
    EXPECT_EQ(copy->model, row.model);
    for (std::size_t i = 0; i < arm->link_frames.size(); ++i) {
        EXPECT_TRUE(copy->link_frames[i].isApprox(arm->link_frames[i])) << i;
    }
    for (auto const& obstacle : copy->link_obstacles) EXPECT_EQ(obstacle.robot, copy.get());
    for (auto const& obstacle : arm->link_obstacles) EXPECT_EQ(obstacle.robot, arm.get());
    EXPECT_EQ(copy->shared_from_this().get(), copy.get());

    copy->max_position[0] = 0.1;
    copy->set_base(Frame::Identity(), Frame::Identity());
    EXPECT_EQ(arm->max_position, row.max_position);
    EXPECT_TRUE(arm->link_frames[0].isApprox(test_base()));
}

TEST_P(CatalogueModel, JacobianMatchesFiniteDifferencesOfTheTcp) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->flange_to_tcp = test_tool();
    double const h = 1e-6;
    for (unsigned seed = 0; seed < 5; ++seed) {
        auto const q = random_position(row, seed);
        arm->forward_position(q);
        Eigen::MatrixXd const J = arm->calculate_jacobian();
        ASSERT_EQ(J.rows(), 6);
        ASSERT_EQ(J.cols(), static_cast<Eigen::Index>(row.dof));
        for (std::size_t j = 0; j < row.dof; ++j) {
            auto qp = q, qm = q;
            qp[j] += h;
            qm[j] -= h;
            Frame const plus = arm->calculate_tcp(qp);
            Frame const minus = arm->calculate_tcp(qm);
            Eigen::Vector3d const v = (plus.translation() - minus.translation()) / (2 * h);
            Eigen::Vector3d const w = rotation_vector(plus.linear() * minus.linear().transpose()) / (2 * h);
            EXPECT_LT((J.col(j).head<3>() - v).norm(), 1e-6) << "joint " << j + 1 << " seed " << seed;
            EXPECT_LT((J.col(j).tail<3>() - w).norm(), 1e-6) << "joint " << j + 1 << " seed " << seed;
            EXPECT_NEAR(J.col(j).tail<3>().norm(), 1.0, 1e-12);
        }
    }
}

// Body twist of a frame moving from `minus` to `plus` over 2h.
Eigen::Matrix<double, 6, 1> body_twist(Frame const& minus, Frame const& centre, Frame const& plus, double h) {
    Eigen::Matrix<double, 6, 1> t;
    Eigen::Matrix3d const Rt = centre.linear().transpose();
    t.head<3>() = Rt * (plus.translation() - minus.translation()) / (2 * h);
    t.tail<3>() = rotation_vector(minus.linear().transpose() * plus.linear()) / (2 * h);
    return t;
}

TEST_P(CatalogueModel, LinkTwistsAreTimeDerivativesOfTheLinkFrames) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->flange_to_tcp = test_tool();
    double const h = 1e-6;
    std::size_t const n = arm->link_frames.size();
    for (unsigned seed = 10; seed < 14; ++seed) {
        auto const q = random_position(row, seed);
        auto const dq = random_position(row, seed + 100, 0.0);
        auto at = [&](double t) {
            std::vector<double> x(q);
            for (std::size_t i = 0; i < row.dof; ++i) x[i] += dq[i] * t;
            arm->forward_position(x);
            return arm->link_frames;
        };
        auto const minus = at(-h), plus = at(h), centre = at(0.0);
        arm->forward_velocity(q, dq);
        EXPECT_EQ(arm->link_velocities[0], Twist());
        for (std::size_t k = 1; k < n; ++k) {
            auto const expected = body_twist(minus[k], centre[k], plus[k], h);
            EXPECT_LT((arm->link_velocities[k] - expected).norm(), 1e-6 * (1 + expected.norm()))
                << "link " << k << " seed " << seed;
        }
    }
}

TEST_P(CatalogueModel, LinkAccelerationsAreTimeDerivativesOfTheTwists) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->flange_to_tcp = test_tool();
    double const h = 1e-6;
    for (unsigned seed = 20; seed < 24; ++seed) {
        auto const q = random_position(row, seed);
        auto const dq = random_position(row, seed + 100, 0.0);
        auto const ddq = random_position(row, seed + 200, 0.0);
        auto twists_at = [&](double t) {
            std::vector<double> x(q), v(dq);
            for (std::size_t i = 0; i < row.dof; ++i) {
                x[i] += dq[i] * t + 0.5 * ddq[i] * t * t;
                v[i] += ddq[i] * t;
            }
            arm->forward_velocity(x, v);
            return arm->link_velocities;
        };
        auto const minus = twists_at(-h), plus = twists_at(h);
        arm->forward_velocity(q, dq);
        arm->forward_acceleration(q, dq, ddq);
        for (std::size_t k = 1; k < arm->link_accelerations.size(); ++k) {
            Twist::Vector6d const expected = (plus[k] - minus[k]) / (2 * h);
            EXPECT_LT((arm->link_accelerations[k] - expected).norm(), 1e-5 * (1 + expected.norm()))
                << "link " << k << " seed " << seed;
        }
    }
}

TEST_P(CatalogueModel, ZeroRatesGiveZeroTwistsAndNoCrossTerms) {
    auto const& row = GetParam();
    auto arm = row.make();
    auto const q = random_position(row, 5);
    auto const ddq = random_position(row, 6, 0.0);
    std::vector<double> const zero(row.dof, 0.0);
    arm->forward_velocity(q, zero);
    for (auto const& t : arm->link_velocities) EXPECT_LT(t.norm(), 1e-15);
    arm->forward_acceleration(q, zero, ddq);
    auto const accelerations = arm->link_accelerations;
    arm->forward_velocity(q, ddq);
    for (std::size_t k = 0; k < accelerations.size(); ++k) {
        EXPECT_LT((accelerations[k] - arm->link_velocities[k]).norm(), 1e-12) << k;
    }
}

TEST_P(CatalogueModel, BaseMovesEveryFrame) {
    auto const& row = GetParam();
    auto arm = row.make();
    auto const q = random_position(row, 7);
    arm->forward_position(q);
    auto const plain = arm->link_frames;
    auto const joints = arm->joint_frames;
    arm->set_base(test_base(), Frame::Identity());
    arm->forward_position(q);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        EXPECT_TRUE(arm->link_frames[k].isApprox(Frame(test_base() * plain[k]), 1e-12)) << k;
    }
    for (std::size_t k = 0; k < joints.size(); ++k) {
        EXPECT_TRUE(arm->joint_frames[k].isApprox(Frame(test_base() * joints[k]), 1e-12)) << k;
    }
    EXPECT_TRUE(arm->tcp_position().isApprox(arm->flange_position()));
}

// The chain's rows multiplied out as written, with full 4 × 4 products: a
// translation, the fixed rotations from their cosines and sines, the joint's
// rotation about its axis.
Eigen::Matrix4d row_offset(robots::catalogue::ChainRow const& row) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.col(3).head<3>() = Eigen::Vector3d(row.translation[0], row.translation[1], row.translation[2]);
    for (std::size_t i = 0; i < row.rotation_count; ++i) {
        auto const& r = row.rotations[i];
        Eigen::Matrix4d turn = Eigen::Matrix4d::Identity();
        int const a = r.axis == robots::catalogue::Axis::x ? 1 : r.axis == robots::catalogue::Axis::y ? 2 : 0;
        int const b = r.axis == robots::catalogue::Axis::x ? 2 : r.axis == robots::catalogue::Axis::y ? 0 : 1;
        turn(a, a) = r.c;
        turn(b, b) = r.c;
        turn(b, a) = r.s;
        turn(a, b) = -r.s;
        m = m * turn;
    }
    return m;
}

Eigen::Matrix4d joint_turn(robots::catalogue::ChainRow const& row, double q) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(row.sign * q, robots::catalogue::unit(row.axis)).toRotationMatrix();
    return m;
}

// The arm's frames after forward_position(q) against the rows multiplied out
// from its base frame.
void expect_rows_multiplied_out(RobotArm const& arm, std::vector<robots::catalogue::ChainRow> const& rows,
                                std::vector<double> const& q) {
    Eigen::Matrix4d link = arm.link_frames[0].matrix();
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
        Eigen::Matrix4d const joint = link * row_offset(rows[k]);
        link = joint * joint_turn(rows[k], q[k]);
        EXPECT_LT((arm.joint_frames[k].matrix() - joint).cwiseAbs().maxCoeff(), 1e-12) << k;
        EXPECT_LT((arm.link_frames[k + 1].matrix() - link).cwiseAbs().maxCoeff(), 1e-12) << k + 1;
    }
    Eigen::Matrix4d const flange = link * row_offset(rows.back());
    EXPECT_LT((arm.flange_position().matrix() - flange).cwiseAbs().maxCoeff(), 1e-12);
    Eigen::Matrix4d const tcp = flange * arm.flange_to_tcp.matrix();
    EXPECT_LT((arm.tcp_position().matrix() - tcp).cwiseAbs().maxCoeff(), 1e-12);
}

TEST_P(CatalogueModel, FramesEqualTheChainRowsMultipliedOut) {
    auto const& row = GetParam();
    auto arm = row.make();
    auto const* catalogue_arm = dynamic_cast<robots::CatalogueArm const*>(arm.get());
    ASSERT_NE(catalogue_arm, nullptr);
    auto const rows = catalogue_arm->kinematic_chain().rows();
    ASSERT_EQ(rows.size(), row.dof + 1);
    // With and without a base and a tool, at random positions and at zero.
    for (bool const placed : {false, true}) {
        arm->set_base(placed ? test_base() : Frame::Identity(), Frame::Identity());
        arm->flange_to_tcp = placed ? test_tool() : Frame::Identity();
        for (unsigned seed = 0; seed < 12; ++seed) {
            auto const q = seed == 0 ? std::vector<double>(row.dof, 0.0) : random_position(row, seed, 0.0);
            arm->forward_position(q);
            expect_rows_multiplied_out(*arm, rows, q);
        }
    }
}

// Every catalogue offset turns by quarter or half turns; a chain may hold any
// fixed rotation, alone or beside such turns, and any joint axis and sign.
TEST(CatalogueChain, AnyFixedRotationsEqualTheRowsMultipliedOut) {
    using robots::catalogue::Axis;
    using robots::catalogue::ChainRow;
    robots::catalogue::Chain<7> const chain{{{
                                                {{0.1, 0.0, 0.3}, {{{Axis::x, 0.6, 0.8}}}, 1, Axis::z, 1.0},
                                                {{0.0, 0.0, 0.0}, {{{Axis::y, 0.0, 1.0}, {Axis::z, 0.28, -0.96}}}, 2, Axis::y, -1.0},
                                                {{0.0, 0.2, 0.0}, {}, 0, Axis::x, 1.0},
                                                {{0.05, 0.0, 0.1}, {{{Axis::z, -1.0, 0.0}}}, 1, Axis::z, 1.0},
                                                {{0.0, 0.0, 0.0}, {}, 0, Axis::z, -1.0},
                                                {{0.0, -0.1, 0.2}, {{{Axis::x, 0.0, -1.0}, {Axis::y, 0.8, 0.6}}}, 2, Axis::x, 1.0},
                                                {{0.0, 0.0, 0.0}, {{{Axis::y, -0.0, 1.0}}}, 1, Axis::y, 1.0},
                                            }},
                                            ChainRow{{0.0, 0.0, 0.1}, {{{Axis::x, 0.6, -0.8}}}, 1}};
    // Any arm with seven joints carries the frames.
    robots::FrankaPanda arm;
    arm.set_base(test_base(), Frame::Identity());
    arm.flange_to_tcp = test_tool();
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (int trial = 0; trial < 12; ++trial) {
        std::vector<double> q(7);
        for (auto& v : q) v = angle(rng);
        chain.forward_position(arm, q);
        expect_rows_multiplied_out(arm, chain.rows(), q);
    }
}

// The answer of inverse kinematics for the TCP pose of q includes q itself
// (closed forms list all candidates; the numeric solver starts from q).
TEST_P(CatalogueModel, InverseKinematicsOfAPoseFindsTheJointsThatMadeIt) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->flange_to_tcp = test_tool();
    int checked = 0;
    for (unsigned seed = 30; checked < 20 && seed < 200; ++seed) {
        auto const q = random_position(row, seed, 0.02);
        if (row.dof == 6 && std::abs(std::sin(q[4])) < 0.1) continue;  // wrist singularity
        if (row.ik_type == IKType::ur_analytic && std::abs(std::sin(q[2])) < 0.1) continue;  // stretched elbow
        ++checked;
        Frame const tcp = arm->calculate_tcp(q);
        if (row.ik_type == IKType::numeric) {
            auto const result = arm->_inverse_kinematics(tcp, q);
            ASSERT_TRUE(result.solution) << "seed " << seed;
            EXPECT_TRUE(result.solution->is_valid);
            for (std::size_t i = 0; i < row.dof; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-4);
            // From another reference the solver finds some joint position that reaches the pose.
            auto const other = arm->_inverse_kinematics(tcp, row.default_position);
            ASSERT_TRUE(other.solution) << "seed " << seed;
            Frame const reached = arm->calculate_tcp(other.solution->joint_position);
            EXPECT_LT(reached.translational_distance(tcp), 1e-3);
            EXPECT_LT(reached.angular_distance(tcp), 1e-3);
            for (std::size_t i = 0; i < row.dof; ++i) {
                EXPECT_GE(other.solution->joint_position[i], row.min_position[i]);
                EXPECT_LE(other.solution->joint_position[i], row.max_position[i]);
            }
            continue;
        }
        auto const result = arm->_inverse_kinematics(tcp, row.default_position);
        ASSERT_TRUE(result.solution) << "seed " << seed;
        bool found = false;
        for (auto const& candidate : result.candidates) {
            double worst = 0.0;
            for (std::size_t i = 0; i < row.dof; ++i) {
                double d = std::remainder(candidate.joint_position[i] - q[i], 2 * std::numbers::pi);
                worst = std::max(worst, std::abs(d));
            }
            found = found || worst < 1e-7;
        }
        EXPECT_TRUE(found) << "seed " << seed;
        for (auto const& candidate : result.candidates) {
            EXPECT_LT(arm->calculate_tcp(candidate.joint_position).translational_distance(tcp), 1e-8);
            EXPECT_LT(arm->calculate_tcp(candidate.joint_position).angular_distance(tcp), 1e-8);
        }
    }
    EXPECT_EQ(checked, 20);
}

// A pose made with one joint exactly on a limit is answered with that joint
// position, with or without a filter. The closed forms recover an angle only
// up to rounding, which once put it a hair beyond the limit: the candidate
// was dropped, and another joint position, or none, came back.
TEST_P(CatalogueModel, InverseKinematicsOfAPoseWithAJointOnALimitReturnsThatJointPosition) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->set_base(test_base(), Frame::Identity());
    arm->flange_to_tcp = test_tool();
    auto const accept = [](std::vector<double> const&, CollisionDetail&) { return true; };
    int checked = 0;
    for (std::size_t j = 0; j < row.dof; ++j) {
        for (bool const upper : {false, true}) {
            for (unsigned seed = 0; seed < 4; ++seed) {
                auto q = random_position(row, 100 + 8 * static_cast<unsigned>(j) + seed);
                q[j] = upper ? row.max_position[j] : row.min_position[j];
                if (row.dof == 6 && std::abs(std::sin(q[4])) < 0.1) continue;     // wrist singularity
                if (row.ik_type == IKType::ur_analytic && std::abs(std::sin(q[2])) < 0.1) continue;  // stretched elbow
                SCOPED_TRACE(testing::Message() << "joint " << j + 1 << (upper ? " at its maximum" : " at its minimum")
                                                << ", seed " << seed);
                ++checked;
                Frame const tcp = arm->calculate_tcp(q);
                for (bool const filtered : {false, true}) {
                    auto const result = filtered ? arm->_inverse_kinematics(tcp, q, accept) : arm->_inverse_kinematics(tcp, q);
                    ASSERT_TRUE(result.solution) << (filtered ? "with" : "without") << " a filter";
                    auto const& answer = result.solution->joint_position;
                    for (std::size_t i = 0; i < row.dof; ++i) {
                        EXPECT_NEAR(answer[i], q[i], 1e-9) << "joint " << i + 1;
                        EXPECT_GE(answer[i], row.min_position[i]) << "joint " << i + 1;
                        EXPECT_LE(answer[i], row.max_position[i]) << "joint " << i + 1;
                    }
                }
            }
        }
    }
    EXPECT_GE(checked, static_cast<int>(4 * row.dof));
}

// A frame rounded to six decimals, as a project file may hold it.
Frame six_decimals(Frame frame) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) frame.matrix()(r, c) = std::round(frame.matrix()(r, c) * 1e6) / 1e6;
    }
    return frame;
}

// A goal, base or tool written with six decimals is still a rigid transform to
// the library (its rotation orthonormal within 1e-6), and the arm reaches such
// a goal within that. The closed forms once measured their candidates with
// these frames as given at 1e-6, and for some goals found none, or only
// another branch of the arm.
TEST_P(CatalogueModel, InverseKinematicsWithFramesRoundedToSixDecimalsFindsTheNearestAnswer) {
    enum class Rounded { goal, base, tool };
    auto const& row = GetParam();
    for (Rounded const rounded : {Rounded::goal, Rounded::base, Rounded::tool}) {
        auto arm = row.make();
        arm->set_base(test_base(), Frame::Identity());
        arm->flange_to_tcp = test_tool();
        int checked = 0;
        for (unsigned seed = 200; seed < 260; ++seed) {
            // Each seed its own base and tool turned a little, so that rounding moves them differently.
            double const turn = 0.1 * (seed - 200);
            if (rounded == Rounded::base) {
                Frame const base = six_decimals(Frame(test_base() * Frame::Rz(turn) * Frame::Rx(0.5 * turn)));
                if (!base.is_rigid()) continue;  // refused by set_base
                arm->set_base(base, Frame::Identity());
            }
            if (rounded == Rounded::tool) {
                arm->flange_to_tcp = six_decimals(Frame(test_tool() * Frame::Ry(turn) * Frame::Rz(0.5 * turn)));
                if (!arm->flange_to_tcp.is_rigid()) continue;
            }
            auto const q = random_position(row, seed);
            if (row.dof == 6 && std::abs(std::sin(q[4])) < 0.1) continue;     // wrist singularity
            if (row.ik_type == IKType::ur_analytic && std::abs(std::sin(q[2])) < 0.1) continue;  // stretched elbow
            Frame goal = arm->calculate_tcp(q);
            if (rounded == Rounded::goal) goal = six_decimals(goal);
            if (!goal.is_rigid()) continue;
            ++checked;
            SCOPED_TRACE(testing::Message() << "rounded " << static_cast<int>(rounded) << ", seed " << seed);
            auto const result = arm->_inverse_kinematics(goal, q);
            ASSERT_TRUE(result.solution);
            Frame const reached = arm->calculate_tcp(result.solution->joint_position);
            EXPECT_LT(reached.translational_distance(goal), 1e-5);
            EXPECT_LT(reached.angular_distance(goal), 1e-5);
            // The answer nearest to q, not another branch of the arm.
            for (std::size_t i = 0; i < row.dof; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-2);
        }
        EXPECT_GE(checked, 20);
    }
}

// The numeric solver's minimiser counts a run as converged within a squared
// pose error of 1e-6; these poses, from references far away, once came back
// up to a millimetre off. Every answer now lands on the pose.
TEST(CatalogueNumericIK, AnswersLandOnThePose) {
    struct Case {
        char const* model;
        std::vector<double> made;
        std::vector<double> reference;
    };
    std::vector<Case> const cases{
        {"franka_panda",
         {-2.1626504249189886, 0.83537245871321764, 1.7228745557829419, -1.5328133100300054, -0.62702235245854121,
          1.390714551323508, -2.7947814344186126},
         {-1.7443879573273791, 1.6657249402346506, 2.7923907678671518, -1.3669005725390475, -1.9760672756411326,
          0.070189713712720619, -0.54235160147291994}},
        {"franka_panda",
         {-1.6956466804984689, 0.6970350429932588, 2.6052586915093507, -2.3969632424411969, 2.6424322111970562,
          0.25772418337280117, 0.56063531919413245},
         {2.5772078819336142, 0.26340629630482271, 0.38914620502352371, -0.30340483930291429, 1.602241421580008,
          3.2547938434916981, -1.1957403680568335}},
        {"kinova_gen3_7dof",
         {-0.95683351977347275, 0.22717023581713658, -0.05428092140272911, -1.9702173969645214, 2.3879465768242292,
          -1.2559453567116767, 2.1510306747529735},
         {3.3047133397932673, 2.3680453750071031, -2.2704026478515797, -0.15605697865567159, 1.3757272394446196,
          -0.71357357344136796, 1.3048852690489796}},
        {"ufactory_xarm7",
         {5.0362462463287256, -0.55959410671698784, 4.8263102535377564, 1.06893833386672, -2.7182448981581664,
          -0.66374104491592645, -1.0019631057941627},
         {-4.7020824854986749, 2.0650051638486033, -0.83523468002783208, 2.3482090767334136, 6.0202764175270991,
          -0.27474826677708641, -0.57413643585515661}},
        // The first run stops with joint 5 held at its upper bound, half a
        // millimetre off; the answer comes from a later start.
        {"franka_panda",
         {-2.2068399334089035, -0.86324391240569032, -1.1984974375603115, -0.41027240427036027,
          -0.046597105096389146, 3.3189086623082309, 1.1015594551177115},
         {0.0, -0.785398163, 0.0, -2.35619449, 0.0, 1.57079632679, 0.785398163397}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.model);
        auto const arm = RobotArm::from_model(c.model);
        Frame const pose = arm->calculate_tcp(c.made);
        auto const result = arm->_inverse_kinematics(pose, c.reference);
        ASSERT_TRUE(result.solution);
        Frame const reached = arm->calculate_tcp(result.solution->joint_position);
        EXPECT_LT(reached.translational_distance(pose), 1e-9);
        EXPECT_LT(reached.angular_distance(pose), 1e-9);
    }
}

// A closed form whose candidates miss the pose (here a solver record that no
// longer fits the chain: one length changed) must never answer with them.
// A change far below the tolerance keeps every answer.
TEST(CatalogueClosedFormIK, CandidatesThatMissThePoseAreNeverChosen) {
    struct Case {
        double change;  // m, added to the wrist-to-flange length of the solver record
        bool answered;
    };
    std::vector<Case> const cases{{1e-3, false}, {-1e-4, false}, {1e-9, true}, {0.0, true}};
    std::vector<double> const q{0.3, 0.2, 0.1, 0.5, 0.7, 0.4};
    for (auto const& c : cases) {
        SCOPED_TRACE("change " + std::to_string(c.change));
        auto opw = std::make_shared<robots::YaskawaHC20>();
        auto opw_record = *opw->ik_solver;
        opw_record.c4 += c.change;
        opw->ik_solver = std::make_shared<kinematics::AnalyticIK>(opw_record);
        auto ur = std::make_shared<robots::UniversalUR5e>();
        auto ur_record = *ur->ik_solver;
        ur_record.d6 += c.change;
        ur->ik_solver = std::make_shared<kinematics::URAnalyticIK>(ur_record);
        for (std::shared_ptr<RobotArm> const arm : {std::shared_ptr<RobotArm>(opw), std::shared_ptr<RobotArm>(ur)}) {
            SCOPED_TRACE(arm->model);
            Frame const tcp = arm->calculate_tcp(q);
            auto const result = arm->_inverse_kinematics(tcp, q);
            EXPECT_EQ(result.solution.has_value(), c.answered);
            for (auto const& candidate : result.candidates) {
                Frame const reached = arm->calculate_tcp(candidate.joint_position);
                EXPECT_LE(reached.translational_distance(tcp), 1e-6);
                EXPECT_LE(reached.angular_distance(tcp), 1e-6);
            }
            auto const filtered =
                arm->_inverse_kinematics(tcp, q, [](std::vector<double> const&, CollisionDetail&) { return true; });
            EXPECT_EQ(filtered.solution.has_value(), c.answered);
        }
    }
}

// Poses whose joints lie close to a singular configuration: the finishing
// steps stall a few 1e-8 off the pose from every start. The nearest such
// answer still counts rather than none at all.
TEST(CatalogueNumericIK, PosesCloseToASingularConfigurationStillHaveAnAnswer) {
    std::vector<std::vector<double>> const made{
        {-2.3179791902687823, 0.3516552255680705, -1.2725829191471645, -1.5034478829351738, -0.43978931085717177,
         2.8484954573361407},
        {-3.1417087581201857, 2.8340884778878865, -4.2719475665483335, -1.7967578931606623, 3.0599233543800213,
         -0.068059866668888525},
        {3.6366549124397527, 1.5878294762627889, -4.3462095582860565, -2.197107447501466, 2.8575118799032064,
         1.035824974301208},
    };
    auto const arm = RobotArm::from_model("yaskawa_hc10");
    for (auto const& q : made) expect_answer_on(*arm, arm->calculate_tcp(q), arm->default_position);
}

// With joint 5 at or near ±π the axes of joints 4 and 6 lie on one line,
// opposed: only the difference of their angles is defined. The closed forms
// once read both from rounding noise and answered up to 2 rad off the pose.
// Joint 5 is given the room to turn that far where its limits do not.
TEST_P(CatalogueModel, InverseKinematicsWithTheWristTurnedHalfwayReachesThePose) {
    auto const& row = GetParam();
    auto arm = row.make();
    if (arm->ik_type == IKType::numeric) GTEST_SKIP() << "no closed form";
    double const pi = std::numbers::pi;
    arm->min_position[4] = std::min(arm->min_position[4], -pi - 0.01);
    arm->max_position[4] = std::max(arm->max_position[4], pi + 0.01);
    std::vector<double> const wrist{pi,           -pi,          pi - 1e-14,  -pi + 1e-14, pi - 1e-12, -pi + 1e-12,
                                    pi - 1e-10,   -pi + 1e-10, pi - 1e-8,   -pi + 1e-8,  pi - 1e-7,  -pi + 3e-7,
                                    pi - 6e-7,    -pi + 1e-6,  6e-7,        -3e-7};
    for (unsigned seed = 60; seed < 70; ++seed) {
        auto q = random_position(row, seed);
        for (double const q5 : wrist) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", joint 5 at " << std::setprecision(17) << q5);
            q[4] = q5;
            expect_answer_on(*arm, arm->calculate_tcp(q), q);
        }
    }
}

// Where a singularity leaves a joint free, the pose alone cannot say where it
// stands: the answer takes it from the reference, so that the arm's own pose
// gives the joints that made it. The closed forms took it from rounding
// noise or set it to zero, which moved the joints the pose does fix, and
// some reachable poses had no answer at all: on the UR arms with joint 5 at
// 0 or a half turn (joint 6 then turns about the axes of joints 2 to 4, and
// its share moves the elbow's target), on the spherical-wrist arms with the
// wrist centre on the first axis (joint 1 free).
TEST_P(CatalogueModel, InverseKinematicsTakesAJointThatASingularityLeavesFreeFromTheReference) {
    auto const& row = GetParam();
    auto arm = row.make();
    if (arm->ik_type == IKType::numeric) GTEST_SKIP() << "no closed form";
    double const pi = std::numbers::pi;
    auto const expect_joints = [&](std::vector<double> const& q) {
        auto const result = arm->_inverse_kinematics(arm->calculate_tcp(q), q);
        ASSERT_TRUE(result.solution);
        for (std::size_t i = 0; i < row.dof; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-7);
    };
    int checked = 0;
    for (unsigned seed = 0; checked < 40 && seed < 400; ++seed) {
        auto q = random_position(row, 200 + seed);
        if (arm->ik_type == IKType::ur_analytic) {
            for (double const q5 : {0.0, -0.0, 1e-13, pi, -pi}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", joint 5 at " << q5);
                q[4] = q5;
                expect_joints(q);
            }
            ++checked;
            continue;
        }
        // The wrist centre's signed distance from the first axis in the arm's
        // plane, zero where it lies on the axis; found along joint 2.
        auto const beside_axis = [&](double q2) {
            auto p = q;
            p[1] = q2;
            arm->forward_position(p);
            Eigen::Vector3d const centre = arm->joint_frames[4].translation();
            Eigen::Vector3d const plane = arm->link_frames[1].linear().col(0);
            return centre.x() * plane.x() + centre.y() * plane.y();
        };
        double lo = row.min_position[1];
        double hi = lo;
        bool bracketed = false;
        for (int k = 1; k <= 200 && !bracketed; ++k) {
            hi = row.min_position[1] + (row.max_position[1] - row.min_position[1]) * k / 200;
            bracketed = (beside_axis(lo) < 0) != (beside_axis(hi) < 0);
            if (!bracketed) lo = hi;
        }
        if (!bracketed) continue;
        for (int k = 0; k < 200; ++k) {
            double const mid = 0.5 * (lo + hi);
            ((beside_axis(mid) < 0) == (beside_axis(lo) < 0) ? lo : hi) = mid;
        }
        q[1] = 0.5 * (lo + hi);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", wrist centre on the first axis");
        expect_joints(q);
        ++checked;
    }
    EXPECT_EQ(checked, 40);
}

TEST_P(CatalogueModel, InverseKinematicsOfAPoseOutOfReachHasNoSolution) {
    auto const& row = GetParam();
    auto arm = row.make();
    auto const result = arm->_inverse_kinematics(Frame::from_translation(10.0, 0.0, 0.4), row.default_position);
    EXPECT_FALSE(result.solution);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_FALSE(result.restarted) << "a cheap reach test decides, without a search from random restarts";
}

TEST_P(CatalogueModel, FilterThatRejectsEverythingReportsTheNearestCandidate) {
    auto const& row = GetParam();
    auto arm = row.make();
    if (row.ik_type == IKType::numeric) GTEST_SKIP() << "numeric search over every restart";
    auto const q = random_position(row, 42);
    Frame const tcp = arm->calculate_tcp(q);
    Obstacle const marker;
    int calls = 0;
    auto const result = arm->_inverse_kinematics(tcp, q, [&](std::vector<double> const&, CollisionDetail& detail) {
        ++calls;
        detail.other_obstacle = &marker;
        return false;
    });
    ASSERT_TRUE(result.solution);
    EXPECT_FALSE(result.solution->is_valid);
    EXPECT_EQ(result.solution->collision.other_obstacle, &marker);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_GE(calls, 1);
    // The nearest valid candidate, as the form without a filter chooses it: q itself when the shifts by
    // full turns reach it (a joint of more than two turns may leave q a turn away from every candidate).
    auto const unfiltered = arm->_inverse_kinematics(tcp, q);
    ASSERT_TRUE(unfiltered.solution);
    EXPECT_EQ(result.solution->joint_position, unfiltered.solution->joint_position);
    bool const q_reached = std::any_of(unfiltered.candidates.begin(), unfiltered.candidates.end(), [&](auto const& c) {
        for (std::size_t i = 0; i < row.dof; ++i) {
            if (std::abs(c.joint_position[i] - q[i]) > 1e-7) return false;
        }
        return true;
    });
    if (q_reached) {
        for (std::size_t i = 0; i < row.dof; ++i) EXPECT_NEAR(result.solution->joint_position[i], q[i], 1e-7);
    }
    EXPECT_TRUE(q_reached || row.max_position[5] - row.min_position[5] > 4 * std::numbers::pi) << "q is no candidate";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueModel, testing::ValuesIn(model_rows()), row_name);

}  // namespace
}  // namespace velkor::catalogue_test
