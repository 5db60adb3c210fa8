#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "velkor/frame.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/twist.hpp"

namespace velkor::robots::catalogue {

enum class Axis { x, y, z };

// A fixed rotation about a frame axis, given by its exact cosine and sine.
struct FixedRotation {
    Axis axis = Axis::z;
    double c = 1.0;
    double s = 0.0;
};

// One row of a kinematic chain: the fixed offset (a translation followed by up
// to two fixed rotations) and then the joint's own rotation sign · q about `axis`.
// The flange row uses only the offset.
struct ChainRow {
    std::array<double, 3> translation{};
    std::array<FixedRotation, 2> rotations{};
    std::size_t rotation_count = 0;
    Axis axis = Axis::z;
    double sign = 1.0;
};

inline Eigen::Vector3d unit(Axis axis) {
    switch (axis) {
        case Axis::x: return Eigen::Vector3d::UnitX();
        case Axis::y: return Eigen::Vector3d::UnitY();
        default: return Eigen::Vector3d::UnitZ();
    }
}

inline Eigen::Matrix3d rotation(Axis axis, double c, double s) {
    switch (axis) {
        case Axis::x: return Frame::Rx(c, s).linear();
        case Axis::y: return Frame::Ry(c, s).linear();
        default: return Frame::Rz(c, s).linear();
    }
}

// What a catalogue arm asks of its chain.
class ChainKinematics {
public:
    virtual ~ChainKinematics() = default;
    virtual void forward_position(RobotArm& arm, std::vector<double> const& q) const = 0;
    virtual void forward_velocity(RobotArm& arm, std::vector<double> const& q, std::vector<double> const& dq) const = 0;
    virtual void forward_acceleration(RobotArm& arm, std::vector<double> const& q, std::vector<double> const& dq,
                                      std::vector<double> const& ddq) const = 0;
    virtual Eigen::MatrixXd jacobian(RobotArm const& arm) const = 0;
    // The flange pose for q in the frame of the first link; reads and changes no arm.
    virtual Frame flange_pose(std::vector<double> const& q) const = 0;
    // Whether the TCP could reach `tcp` at all: false only when it lies further
    // from the first joint than every later offset and the tool add up to.
    virtual bool within_reach(RobotArm const& arm, Frame const& tcp, double slack) const = 0;
    // The rows the chain was built from, the flange's last.
    virtual std::vector<ChainRow> rows() const = 0;
};

// The kinematic chain of a catalogue arm with N joints: the fixed offsets are
// turned into transforms once, so that the forward operations only multiply.
template <std::size_t N>
class Chain final : public ChainKinematics {
public:
    Chain(std::array<ChainRow, N> const& joints, ChainRow const& flange) : rows_(joints), flange_row_(flange) {
        for (std::size_t k = 0; k < N; ++k) {
            offsets_[k] = offset(joints[k]);
            placements_[k] = Placement(offsets_[k]);
            axes_[k] = joints[k].axis;
            signs_[k] = joints[k].sign;
        }
        flange_ = offset(flange);
        flange_placement_ = Placement(flange_);
        for (std::size_t k = 1; k < N; ++k) reach_ += offsets_[k].translation().norm();
        reach_ += flange_.translation().norm();
    }

    // joint_frames and link_frames 1 .. N + 2 for q, from link_frames[0]. The
    // collision checks call this for every configuration they test, so each
    // frame is written in place, column by column, without temporaries.
    void forward_position(RobotArm& arm, std::vector<double> const& q) const override {
        auto& links = arm.link_frames;
        auto& joints = arm.joint_frames;
        for (std::size_t k = 0; k < N; ++k) {
            placements_[k].apply(links[k], joints[k]);
            turn(joints[k], links[k + 1], axes_[k], signs_[k] * q[k]);
        }
        flange_placement_.apply(links[N], links[N + 1]);
        Placement::compose(links[N + 1], arm.flange_to_tcp, links[N + 2]);
    }

    // Body twists of links 1 .. N + 2 for joint rates dq (the base twist is read).
    void forward_velocity(RobotArm& arm, std::vector<double> const& q, std::vector<double> const& dq) const override {
        auto& v = arm.link_velocities;
        for (std::size_t k = 0; k < N; ++k) {
            Eigen::Matrix3d const R = step_rotation(k, q[k]);
            v[k + 1] = v[k].transform(R.inverse(), offsets_[k].translation()) + joint_twist(k, dq[k]);
        }
        finish(arm, v);
    }

    // Time derivatives of the body twists; reads the twists of the last forward_velocity.
    void forward_acceleration(RobotArm& arm, std::vector<double> const& q, std::vector<double> const& dq,
                              std::vector<double> const& ddq) const override {
        auto& a = arm.link_accelerations;
        auto const& v = arm.link_velocities;
        for (std::size_t k = 0; k < N; ++k) {
            Eigen::Matrix3d const R = step_rotation(k, q[k]);
            a[k + 1] = a[k].transform(R.inverse(), offsets_[k].translation()) + joint_twist(k, ddq[k]) +
                       v[k + 1].cross(joint_twist(k, dq[k]));
        }
        finish(arm, a);
    }

    // 6 × N geometric Jacobian of the TCP point in world axes, linear rows first.
    Eigen::MatrixXd jacobian(RobotArm const& arm) const override {
        Eigen::Vector3d const p = arm.tcp_position().translation();
        Eigen::MatrixXd J(6, N);
        for (std::size_t k = 0; k < N; ++k) {
            Frame const& joint = arm.joint_frames[k];
            Eigen::Vector3d const a = signs_[k] * (joint.linear() * unit(axes_[k]));
            J.col(k).head<3>() = a.cross(p - joint.translation());
            J.col(k).tail<3>() = a;
        }
        return J;
    }

    Frame flange_pose(std::vector<double> const& q) const override {
        Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
        for (std::size_t k = 0; k < N; ++k) pose = pose * offsets_[k] * joint_frame(axes_[k], signs_[k] * q[k]);
        return Frame(pose * flange_);
    }

    // The first joint's frame does not move with q, and every later frame
    // origin lies at most its offset's length from the one before.
    bool within_reach(RobotArm const& arm, Frame const& tcp, double slack) const override {
        Eigen::Vector3d const anchor = arm.link_frames[0] * offsets_[0].translation();
        double const tool = arm.flange_to_tcp.translation().norm();
        return (tcp.translation() - anchor).norm() <= reach_ + tool + slack;
    }

    std::vector<ChainRow> rows() const override {
        std::vector<ChainRow> rows(rows_.begin(), rows_.end());
        rows.push_back(flange_row_);
        return rows;
    }

private:
    static Eigen::Isometry3d offset(ChainRow const& row) {
        Eigen::Isometry3d f = Eigen::Isometry3d::Identity();
        f.translation() = Eigen::Vector3d(row.translation[0], row.translation[1], row.translation[2]);
        for (std::size_t i = 0; i < row.rotation_count; ++i) {
            f.linear() = f.linear() * rotation(row.rotations[i].axis, row.rotations[i].c, row.rotations[i].s);
        }
        return f;
    }

    // A fixed offset applied by column operations: the translation, then a
    // rotation that is none, a signed permutation of the axes (the quarter and
    // half turns every catalogue chain uses; exact, no products) or a general one.
    struct Placement {
        enum class Kind { identity, permutation, general };
        Kind kind = Kind::identity;
        bool shifted = false;
        Eigen::Vector3d translation = Eigen::Vector3d::Zero();
        std::array<int, 3> source{0, 1, 2};  // column j of the result is sign[j] · column source[j]
        std::array<double, 3> sign{1.0, 1.0, 1.0};
        Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();

        Placement() = default;
        explicit Placement(Eigen::Isometry3d const& offset)
            : shifted(!offset.translation().isZero(0.0)), translation(offset.translation()), rotation(offset.linear()) {
            if (rotation == Eigen::Matrix3d::Identity()) return;
            kind = Kind::permutation;
            for (int j = 0; j < 3; ++j) {
                int nonzero = 0;
                for (int i = 0; i < 3; ++i) {
                    double const v = rotation(i, j);
                    if (v == 0.0) continue;
                    if (v != 1.0 && v != -1.0) kind = Kind::general;
                    source[j] = i;
                    sign[j] = v;
                    ++nonzero;
                }
                if (nonzero != 1) kind = Kind::general;
            }
        }

        // to = from · offset.
        void apply(Frame const& from, Frame& to) const {
            auto const& F = from.matrix();
            auto& T = to.matrix();
            if (shifted) {
                // Written out: Eigen's product here is a call, and this runs once per joint and query.
                for (int i = 0; i < 3; ++i) {
                    T(i, 3) = F(i, 0) * translation[0] + F(i, 1) * translation[1] + F(i, 2) * translation[2] + F(i, 3);
                }
            } else {
                T.col(3).head<3>() = F.col(3).head<3>();
            }
            switch (kind) {
                case Kind::identity:
                    T.topLeftCorner<3, 3>() = F.topLeftCorner<3, 3>();
                    break;
                case Kind::permutation:
                    for (int j = 0; j < 3; ++j) T.col(j).head<3>() = sign[j] * F.col(source[j]).head<3>();
                    break;
                case Kind::general:
                    T.topLeftCorner<3, 3>().noalias() = F.topLeftCorner<3, 3>() * rotation;
                    break;
            }
            T.row(3) << 0.0, 0.0, 0.0, 1.0;
        }

        // to = from · offset for an offset known only at the call (the tool).
        static void compose(Frame const& from, Frame const& offset, Frame& to) {
            auto const& F = from.matrix();
            auto const& O = offset.matrix();
            auto& T = to.matrix();
            if (O == Eigen::Matrix4d::Identity()) {
                T = F;
                return;
            }
            T.col(3).head<3>() = F.topLeftCorner<3, 3>() * O.col(3).head<3>() + F.col(3).head<3>();
            T.topLeftCorner<3, 3>().noalias() = F.topLeftCorner<3, 3>() * O.topLeftCorner<3, 3>();
            T.row(3) << 0.0, 0.0, 0.0, 1.0;
        }
    };

    // link = joint · R(axis, angle): the two columns the rotation mixes, the
    // other two copied.
    static void turn(Frame const& joint, Frame& link, Axis axis, double angle) {
        double const c = std::cos(angle);
        double const s = std::sin(angle);
        auto const& J = joint.matrix();
        auto& L = link.matrix();
        // Columns a and b turn into each other; column kept stays.
        int const a = axis == Axis::x ? 1 : axis == Axis::y ? 2 : 0;
        int const b = axis == Axis::x ? 2 : axis == Axis::y ? 0 : 1;
        int const kept = 3 - a - b;
        L.col(a).head<3>() = c * J.col(a).head<3>() + s * J.col(b).head<3>();
        L.col(b).head<3>() = c * J.col(b).head<3>() - s * J.col(a).head<3>();
        L.col(kept).head<3>() = J.col(kept).head<3>();
        L.col(3).head<3>() = J.col(3).head<3>();
        L.row(3) << 0.0, 0.0, 0.0, 1.0;
    }

    static Frame joint_frame(Axis axis, double angle) {
        switch (axis) {
            case Axis::x: return Frame::Rx(angle);
            case Axis::y: return Frame::Ry(angle);
            default: return Frame::Rz(angle);
        }
    }

    Eigen::Matrix3d step_rotation(std::size_t k, double q) const {
        return offsets_[k].linear() * joint_frame(axes_[k], signs_[k] * q).linear();
    }

    Twist joint_twist(std::size_t k, double rate) const {
        Eigen::Vector3d const w = signs_[k] * rate * unit(axes_[k]);
        return Twist(0.0, 0.0, 0.0, w.x(), w.y(), w.z());
    }

    template <class Twists>
    void finish(RobotArm const& arm, Twists& t) const {
        t[N + 1] = t[N].transform(flange_.linear().inverse(), flange_.translation());
        t[N + 2] = t[N + 1].transform(arm.flange_to_tcp.linear().inverse(), arm.flange_to_tcp.translation());
    }

    std::array<ChainRow, N> rows_;
    ChainRow flange_row_;
    std::array<Eigen::Isometry3d, N> offsets_;
    std::array<Placement, N> placements_;
    std::array<Axis, N> axes_{};
    std::array<double, N> signs_{};
    Eigen::Isometry3d flange_;
    Placement flange_placement_;
    double reach_ = 0.0;  // the lengths of the offsets after the first joint's, flange included
};

}  // namespace velkor::robots::catalogue
