#include "velkor/collision/motion_bound.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "moved_joints.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

std::optional<MotionBound> MotionBound::of(Collision& collision, std::shared_ptr<Robot> const& robot,
                                           std::vector<double> const& q) {
    auto const arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
    if (!arm || robot->get_next_arm(arm)) return std::nullopt;
    auto const joints = moved_joints(*arm);
    if (!joints) return std::nullopt;
    std::size_t const dof = arm->get_degrees_of_freedom();
    if (dof == 0 || q.size() != dof || joints->link.size() != dof) return std::nullopt;
    collision.update_joint_position(robot, q);
    Eigen::MatrixXd const jacobian = arm->calculate_jacobian();
    if (jacobian.cols() != static_cast<Eigen::Index>(dof)) return std::nullopt;

    // The entries that move a joint in chain order, and those of them that
    // turn one.
    std::vector<std::size_t> moving, turning;
    for (std::size_t j = 0; j < dof; ++j) {
        if (joints->link[j] < 0) continue;
        moving.push_back(j);
        if (!joints->slides[j]) turning.push_back(j);
    }
    if (moving.empty()) return std::nullopt;

    // Each turning joint's axis as a point and a unit direction: for a unit
    // axis w, v = w x (p - a) gives the point a = p + w x v on it (p the
    // TCP). A sliding joint has a unit direction and moves anything after it
    // by at most its whole travel.
    Eigen::Vector3d const tcp = arm->tcp_position().translation();
    std::vector<Eigen::Vector3d> point(dof, Eigen::Vector3d::Zero()), direction(dof, Eigen::Vector3d::Zero());
    std::vector<double> travel(dof, 0.0);
    auto const min_position = arm->get_min_position();
    auto const max_position = arm->get_max_position();
    for (std::size_t const j : moving) {
        Eigen::Vector3d const v = jacobian.col(static_cast<Eigen::Index>(j)).head<3>();
        Eigen::Vector3d const w = jacobian.col(static_cast<Eigen::Index>(j)).tail<3>();
        if (joints->slides[j]) {
            if (w.norm() > 1e-9 || std::abs(v.norm() - 1.0) > 1e-9) return std::nullopt;  // not a prismatic joint
            travel[j] = max_position[j] - min_position[j];
            if (!std::isfinite(travel[j])) return std::nullopt;
            direction[j] = v;
            continue;
        }
        if (std::abs(w.norm() - 1.0) > 1e-9) return std::nullopt;  // not a revolute joint
        direction[j] = w;
        point[j] = tcp + w.cross(v);
    }
    auto const on_axis = [&](std::size_t j, Eigen::Vector3d const& x) {
        return Eigen::Vector3d(point[j] + direction[j] * direction[j].dot(x - point[j]));
    };

    // Per link: the world box corners of its parts (the last ones ride on
    // the flange and the TCP).
    std::size_t const links = joints->links;
    std::vector<std::vector<Eigen::Vector3d>> corners(links);
    auto const own = collision.link_objects.find(arm->id);
    if (own == collision.link_objects.end()) return std::nullopt;
    for (auto const& link : own->second) {
        if (link.link_index >= links) return std::nullopt;
        auto const& box = link.object.aabb();
        for (int corner = 0; corner < 8; ++corner) {
            corners[link.link_index].push_back(box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(corner)));
        }
    }

    MotionBound bound;
    bound.dof_ = dof;
    bound.slides_ = joints->slides;
    bound.turned_link_.assign(dof, 0);
    bound.axis_point_.assign(dof, Eigen::Vector3d::Zero());
    bound.axis_direction_.assign(dof, Eigen::Vector3d::Zero());
    for (std::size_t const j : moving) {
        bound.turned_link_[j] = static_cast<std::size_t>(joints->link[j]);
        Frame const& turned = arm->get_link_frame(bound.turned_link_[j]);
        if (!joints->slides[j]) bound.axis_point_[j] = turned.inverse() * point[j];
        bound.axis_direction_[j] = turned.linear().transpose() * direction[j];
    }
    // The travel of the sliding joints between a turning entry and the next
    // one (or the link, after the last): what they may change of the
    // distances between points fixed on either side of them.
    auto const travel_between = [&](std::size_t after, std::size_t link) {
        double sum = 0.0;
        for (std::size_t const k : moving) {
            if (k > after && bound.turned_link_[k] <= link && joints->slides[k]) sum += travel[k];
        }
        return sum;
    };

    // A point of link i (moved last by joint k) stays as far from a point x_k
    // on axis k as it is now, and any two points fixed in one link keep their
    // distance: from axis j on, through the common normals of consecutive
    // axes (points fixed in the links between them) and along each axis, the
    // sum of the hops bounds the distance to axis j for every configuration,
    // grown by the travel of the sliding joints passed on the way.
    // Hop k: from the foot on axis k of the normal towards axis k + 1 to the
    // foot on axis k + 1, then along axis k + 1 to the next normal's foot
    // (k and k + 1 consecutive turning entries).
    std::vector<Eigen::Vector3d> from(dof), to(dof);  // normal of axes k, k + 1: foot on k, foot on k + 1
    std::vector<double> slack(dof, 0.0);              // travel between axes k and k + 1
    for (std::size_t m = 0; m + 1 < turning.size(); ++m) {
        std::size_t const k = turning[m], next = turning[m + 1];
        Eigen::Vector3d const n = direction[k].cross(direction[next]);
        Eigen::Vector3d const r = point[next] - point[k];
        if (n.squaredNorm() < 1e-12) {
            from[k] = point[k];
            to[k] = on_axis(next, point[k]);
        } else {
            // The closest points of the two lines.
            double const s = r.cross(direction[next]).dot(n) / n.squaredNorm();
            from[k] = point[k] + s * direction[k];
            to[k] = on_axis(next, from[k]);
        }
        slack[k] = travel_between(k, bound.turned_link_[next] - 1);
    }

    bound.reach_.assign(links * dof, 0.0);
    bound.moving_.assign(links, 0);
    for (std::size_t i = 1; i < links; ++i) {
        // The entries before link i, the last of them, and the turning ones.
        std::size_t before = 0, turned_before = 0;
        while (before < moving.size() && bound.turned_link_[moving[before]] <= i) ++before;
        while (turned_before < turning.size() && bound.turned_link_[turning[turned_before]] <= i) ++turned_before;
        if (before == 0) continue;  // nothing moves link i
        bound.moving_[i] = moving[before - 1] + 1;
        if (corners[i].empty()) continue;
        // A sliding joint moves every point after it as far as it slides.
        for (std::size_t m = 0; m < before; ++m) {
            if (joints->slides[moving[m]]) bound.reach_[i * dof + moving[m]] = 1.0;
        }
        if (turned_before == 0) continue;
        std::size_t const last = turning[turned_before - 1];
        double const beyond = travel_between(last, i);
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        for (auto const& c : corners[i]) centre += c;
        centre /= static_cast<double>(corners[i].size());
        // Its own joint: the distance to the axis itself, unchanged by that joint.
        double own_axis = 0.0;
        for (auto const& c : corners[i]) own_axis = std::max(own_axis, (c - on_axis(last, c)).norm());
        bound.reach_[i * dof + last] = own_axis + beyond;
        // Earlier joints: from a fixed point on axis `last` near the link.
        Eigen::Vector3d anchor = on_axis(last, centre);
        double chain = 0.0;
        for (auto const& c : corners[i]) chain = std::max(chain, (c - anchor).norm());
        chain += beyond;
        for (std::size_t m = turned_before - 1; m-- > 0;) {
            std::size_t const j = turning[m];
            chain += (anchor - to[j]).norm() + (to[j] - from[j]).norm() + slack[j];
            anchor = from[j];
            bound.reach_[i * dof + j] = chain;
        }
    }
    return bound;
}

double MotionBound::link_bound(std::vector<double> const& step, std::size_t i) const {
    double sum = 0.0;
    for (std::size_t j = 0; j < dof_; ++j) sum += step[j] * reach_[i * dof_ + j];
    return sum;
}

void MotionBound::link_bounds(std::vector<double> const& step, std::vector<double>& bounds) const {
    bounds.assign(link_count(), 0.0);
    for (std::size_t i = 1; i < bounds.size(); ++i) bounds[i] = link_bound(step, i);
}

std::vector<LinkObject> const* MotionBound::parts_of(Collision const& collision, RobotArm const& arm) {
    auto const own = collision.link_objects.find(arm.id);
    return own == collision.link_objects.end() ? nullptr : &own->second;
}

void MotionBound::pose_axes(RobotArm const& arm, PosedAxes& axes) const {
    axes.point.resize(dof_);
    axes.direction.resize(dof_);
    for (std::size_t j = 0; j < dof_; ++j) {
        if (turned_link_[j] == 0) {
            // An entry that turns nothing: no axis, and no motion of its own.
            axes.point[j].setZero();
            axes.direction[j].setZero();
            continue;
        }
        Frame const& turned = arm.get_link_frame(turned_link_[j]);
        axes.point[j] = turned * axis_point_[j];
        axes.direction[j] = turned.linear() * axis_direction_[j];
    }
}

bool MotionBound::posed_distances(std::vector<LinkObject> const& parts, PosedAxes const& axes, std::size_t i,
                                  double* far) const {
    if (moving_[i] == 0) return true;
    std::size_t const last = moving_[i] - 1;
    std::fill(far, far + last + 1, 0.0);
    for (auto const& link : parts) {
        if (link.link_index != i) continue;
        auto const& box = link.object.local_box();
        if (box.isEmpty()) return false;
        Frame const& pose = link.object.pose();
        Eigen::Matrix3d const& r = pose.linear();
        Eigen::Vector3d const centre = pose * box.center();
        Eigen::Vector3d const half = box.sizes() / 2.0;
        for (std::size_t j = 0; j <= last; ++j) {
            // A sliding joint moves every point as far as it slides.
            if (slides_[j]) {
                far[j] = 1.0;
                continue;
            }
            // The centre's distance from the axis plus, for each box edge
            // direction, its half length across the axis.
            Eigen::Vector3d const offset = centre - axes.point[j];
            double radial = (offset - axes.direction[j] * axes.direction[j].dot(offset)).norm();
            for (int k = 0; k < 3; ++k) {
                double const along = axes.direction[j].dot(r.col(k));
                radial += half[k] * std::sqrt(std::max(0.0, 1.0 - along * along));
            }
            far[j] = std::max(far[j], radial);
        }
    }
    return true;
}

namespace {
// On the stack for any usual arm: the bounds run for most pairs of a test.
constexpr std::size_t usual_joints = 16;
}  // namespace

double MotionBound::posed_link_bound(std::vector<LinkObject> const* parts, PosedAxes const& axes,
                                     std::vector<double> const& step, std::size_t i) const {
    // The bound of any configuration first.
    double const bound = link_bound(step, i);
    if (parts == nullptr || moving_[i] == 0) return bound;
    std::size_t const last = moving_[i] - 1;
    std::array<double, usual_joints> near_far{};
    std::vector<double> many_far;
    if (last + 1 > usual_joints) many_far.assign(last + 1, 0.0);
    double* const far = last + 1 > usual_joints ? many_far.data() : near_far.data();
    // A link with a part without a box keeps the bound above.
    if (!posed_distances(*parts, axes, i, far)) return bound;
    return std::min(bound, posed_sum(step, i, far));
}

double MotionBound::posed_sum(std::vector<double> const& step, std::size_t i, double const* far) const {
    // Move the joints to their new values one at a time, the first one
    // first: while joint j turns, the joints before it have moved and only
    // carry everything rigidly, and those after it have not, so a point of
    // link i keeps its posed distance from axis j. That turn moves it by at
    // most |dq_j| times that distance, and the moves add up.
    double sum = 0.0;
    for (std::size_t j = moving_[i]; j-- > 0;) sum += step[j] * std::min(reach_[i * dof_ + j], far[j]);
    return sum;
}

void MotionBound::piece_motions(PosedAxes const& axes, Piece const& piece, PieceMotions& motions) const {
    std::array<Eigen::Vector3d, usual_joints> moment{};
    std::size_t const n = std::min(dof_, usual_joints);
    // A sliding joint turns nothing and shifts everything along its direction.
    for (std::size_t j = 0; j < n; ++j) {
        moment[j] = slides_[j] ? Eigen::Vector3d(-axes.direction[j]) : axes.direction[j].cross(axes.point[j]);
    }
    motions.offsets = piece.positions ? piece.high - piece.low + 1 : 2;
    motions.turn.resize(motions.offsets * dof_);
    motions.shift.resize(motions.offsets * dof_);
    for (std::size_t k = 0; k < motions.offsets; ++k) {
        auto const& q = piece.positions ? (*piece.positions)[piece.low + k] : (k == 0 ? *piece.start : *piece.end);
        Eigen::Vector3d turn = Eigen::Vector3d::Zero();
        Eigen::Vector3d shift = Eigen::Vector3d::Zero();
        for (std::size_t j = 0; j < n; ++j) {
            double const d = q[j] - piece.reference[j];
            if (!slides_[j]) turn += d * axes.direction[j];
            shift += d * moment[j];
            motions.turn[k * dof_ + j] = turn;
            motions.shift[k * dof_ + j] = shift;
        }
    }
}

double MotionBound::piece_link_bound(std::vector<LinkObject> const* parts, PosedAxes const& axes,
                                     std::vector<double> const& step, std::size_t i, Piece const& piece,
                                     PieceMotions const& motions) const {
    if (moving_[i] == 0) return link_bound(step, i);
    std::size_t const last = moving_[i] - 1;
    if (parts == nullptr || last + 1 > usual_joints) return posed_link_bound(parts, axes, step, i);
    double const bound = link_bound(step, i);
    std::array<double, usual_joints> far{};
    if (!posed_distances(*parts, axes, i, far.data())) return bound;
    double const posed = std::min(bound, posed_sum(step, i, far.data()));
    // With the joints moved first to last by offsets d (see posed_link_bound),
    // joint j's turn moves a point x by R_j (e^{i d_j} - 1) applied to x's
    // arm r_j about the axis, R_j the rotation of the joints before it, moved.
    // Against the first-order motion J d (J at the posed configuration):
    // |e^{i d} - 1 - i d| <= d^2 / 2, and R_j differs from its posed value by
    // a turn of at most the sum of |d_k| for k < j. So |x' - x - J d| is at
    // most the sum over j of |d_j| r_j (sum_{k<j} |d_k| + |d_j| / 2). A
    // sliding joint moves a point by R_j u_j d_j (u_j its direction), off
    // its first-order motion by at most |d_j| sum_{k<j} |d_k|, and turns
    // nothing after it (k running over the turning joints).
    double second = 0.0;
    double before = 0.0;
    double widened = 0.0;
    for (std::size_t j = 0; j <= last; ++j) {
        if (turned_link_[j] == 0) continue;  // moves nothing, carries nothing
        if (slides_[j]) {
            second += step[j] * before;
            widened += piece.widening[j];
            continue;
        }
        double const r = std::min(reach_[i * dof_ + j], far[j]);
        second += step[j] * r * (before + step[j] / 2.0);
        before += step[j];
        widened += piece.widening[j] * r;
    }
    // J d for the points of a part's box: the centre's velocity v plus w x
    // (x - c), w the angular one; |J d| is convex in d, so on a straight line
    // it is largest at one of its ends; a widening e adds at most |J e|, the
    // sum of e_j r_j.
    double first = 0.0;
    for (auto const& link : *parts) {
        if (link.link_index != i) continue;
        auto const& box = link.object.local_box();
        Eigen::Vector3d const centre = link.object.pose() * box.center();
        double const radius = box.sizes().norm() / 2.0;
        for (std::size_t k = 0; k < motions.offsets; ++k) {
            Eigen::Vector3d const& w = motions.turn[k * dof_ + last];
            Eigen::Vector3d const v = w.cross(centre) - motions.shift[k * dof_ + last];
            first = std::max(first, v.norm() + w.norm() * radius);
        }
    }
    return std::min(posed, first + widened + second);
}

void MotionBound::posed_link_bounds(Collision const& collision, RobotArm const& arm, std::vector<double> const& step,
                                    std::vector<double>& bounds) const {
    thread_local PosedAxes axes;
    pose_axes(arm, axes);
    auto const* const parts = parts_of(collision, arm);
    bounds.assign(link_count(), 0.0);
    for (std::size_t i = 1; i < bounds.size(); ++i) bounds[i] = posed_link_bound(parts, axes, step, i);
}

}  // namespace velkor
