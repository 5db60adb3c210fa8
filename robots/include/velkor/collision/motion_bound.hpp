#pragma once

// How far the points of a robot's links can move while its joints move by at
// most a step each. The bound is sound for a serial arm of revolute and
// prismatic joints: a point of link i moves by at most sum_j |dq_j| r_ij when
// the joints move straight by dq, where r_ij is the largest distance of any
// point of link i from the axis of revolute joint j (j <= i), and 1 for a
// prismatic joint j. The distances r_ij are bounded once per arm from points
// on consecutive axes (their distances are fixed by the links between them,
// up to the travel of prismatic joints there) and the world boxes around each
// link's parts; around a posed configuration they are taken from the posed
// link instead, grown by what the joints between the link and the axis may
// change them.

#include <memory>
#include <optional>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

class MotionBound {
public:
    // The bound of the robot's only arm when every joint of its chain that
    // moves is revolute or prismatic (within finite limits) and moved by a
    // configuration entry of its own, in chain order (fixed joints between
    // them, entries that move nothing of the chain, and a child arm carried
    // by a custom robot, a linear axis, are fine); nothing otherwise. Poses
    // the robot (and its parts in `collision`) at `q`.
    static std::optional<MotionBound> of(Collision& collision, std::shared_ptr<Robot> const& robot,
                                         std::vector<double> const& q);

    // For each link index (1 .. joints the links, joints + 1 and joints + 2
    // what rides on the flange and the TCP) the largest distance any of its points moves
    // between two configurations whose joints differ by at most `step`.
    void link_bounds(std::vector<double> const& step, std::vector<double>& bounds) const;

    // The same for motions around the configuration the arm is posed at in
    // `collision`, often much tighter: a link's distance from each axis is
    // taken as posed (from its parts' posed boxes); with the joints moved
    // first to last, the joints after an axis have not moved yet while it turns.
    void posed_link_bounds(Collision const& collision, RobotArm const& arm, std::vector<double> const& step,
                           std::vector<double>& bounds) const;

    // The joint axes of the arm as posed, as points and unit directions.
    struct PosedAxes {
        std::vector<Eigen::Vector3d> point, direction;
    };
    void pose_axes(RobotArm const& arm, PosedAxes& axes) const;
    // posed_link_bounds of one link index (1 .. joints + 2), from the posed axes
    // and the arm's parts in the collision world (none: the bound of any
    // configuration).
    double posed_link_bound(std::vector<LinkObject> const* parts, PosedAxes const& axes,
                            std::vector<double> const& step, std::size_t link) const;

    // A motion around the posed configuration known configuration by
    // configuration: each of its configurations lies within `widening` (per
    // joint) of the straight line between two consecutive ones of
    // positions[low..high], or of the line from `start` to `end`.
    struct Piece {
        std::vector<double> const& reference;  // the posed configuration
        std::vector<double> const& widening;
        std::vector<std::vector<double>> const* positions = nullptr;
        std::size_t low = 0, high = 0;
        std::vector<double> const* start = nullptr;
        std::vector<double> const* end = nullptr;
    };
    // The first-order motion of the arm along each offset d of a piece from
    // the posed configuration, summed over the joints up to each joint j:
    // turn = sum of d_k w_k, shift = sum of d_k (w_k x a_k) (w_k, a_k axis
    // k's direction and point; a prismatic joint k adds nothing to turn and
    // -d_k u_k to shift, u_k its direction), so that a point x moves by
    // turn x x - shift.
    struct PieceMotions {
        std::size_t offsets = 0;
        std::vector<Eigen::Vector3d> turn, shift;  // offset by offset, then joint by joint
    };
    void piece_motions(PosedAxes const& axes, Piece const& piece, PieceMotions& motions) const;
    // posed_link_bound for such a motion (`step` covering its offsets from
    // the posed configuration, widening included), often tighter still: the
    // link's first-order motion along each offset, its directions summed as
    // vectors, plus what the second order may add.
    double piece_link_bound(std::vector<LinkObject> const* parts, PosedAxes const& axes,
                            std::vector<double> const& step, std::size_t link, Piece const& piece,
                            PieceMotions const& motions) const;
    // The arm's parts in the collision world, or none.
    static std::vector<LinkObject> const* parts_of(Collision const& collision, RobotArm const& arm);
    // The number of link indices, 0 (the base) included.
    std::size_t link_count() const { return dof_ == 0 ? 0 : reach_.size() / dof_; }

    std::size_t degrees_of_freedom() const { return dof_; }

private:
    // link_bounds of one link index.
    double link_bound(std::vector<double> const& step, std::size_t link) const;
    // far[j] for j up to the last joint moving the link: the largest posed
    // distance of its parts' boxes from axis j. False for a part without a box.
    bool posed_distances(std::vector<LinkObject> const& parts, PosedAxes const& axes, std::size_t link,
                         double* far) const;
    // posed_link_bound from those distances, before the bound of any configuration.
    double posed_sum(std::vector<double> const& step, std::size_t link, double const* far) const;

    std::size_t dof_ = 0;
    // reach_[i * dof_ + j]: r for link index i and configuration entry j (0
    // for entries that do not move the link).
    std::vector<double> reach_;
    // Per link index: 1 + the last entry that moves it, 0 when none does.
    std::vector<std::size_t> moving_;
    // Per entry: the index of the link its joint moves, 0 when it moves none.
    std::vector<std::size_t> turned_link_;
    // Per entry: whether its joint slides (prismatic) rather than turns.
    std::vector<bool> slides_;
    // Entry j's axis as a point and a unit direction in the frame of the link
    // it moves, in which it stays put (zero for an entry that moves none; a
    // sliding joint's point is that frame's origin and plays no part).
    std::vector<Eigen::Vector3d> axis_point_, axis_direction_;
};

}  // namespace velkor
