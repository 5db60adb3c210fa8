#include "velkor/collision/certified_motion.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Covers the error of the distance queries behind the margins [m].
constexpr double distance_slack = 1e-4;
// A straight piece is halved at most this often before it counts as a contact.
constexpr int max_halvings = 40;

// Whether some pair touches once every link is widened by its bound: the
// pairs of Collision::check_collision, each with its margin grown by how far
// its moving parts may move.
bool touches_within(Collision& collision, RobotArm const& arm, std::vector<double> const& bounds, bool skip_item) {
    auto const own = collision.link_objects.find(arm.id);
    if (own == collision.link_objects.end()) return true;
    auto const& list = own->second;
    auto const widened = [&](CollisionRequest request, double grow) {
        request.security_margin += grow + distance_slack;
        request.distance_upper_bound = request.security_margin;
        request.enable_contact = false;
        return request;
    };
    auto const test = [&](CollisionObject const& a, CollisionObject const& b, CollisionRequest const& request) {
        if (!b.obstacle()->for_collision) return false;
        if (!boxes_overlap(a.aabb(), b.aabb(), request.security_margin)) return false;
        return parts_in_contact(a, b, request, nullptr);
    };
    for (std::size_t k = list.size(); k-- > 0;) {
        LinkObject const& link = list[k];
        if (skip_item && link.is_item) continue;
        if (!link.object.obstacle()->for_collision) continue;
        double const own_bound = bounds[link.link_index];
        for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
            if (test(link.object, collision.obstacle_objects[i], widened(link.obstacle_requests[i], own_bound))) {
                return true;
            }
        }
        auto const gap = static_cast<std::int64_t>(collision.self_collision_gap);
        for (std::size_t i = 0; static_cast<std::int64_t>(i) < static_cast<std::int64_t>(k) - gap; ++i) {
            double const grow = own_bound + bounds[list[i].link_index];
            if (test(link.object, list[i].object, widened(link.link_requests[i], grow))) return true;
        }
        for (auto const& [other_id, other_list] : collision.link_objects) {
            if (other_id == own->first) continue;
            auto const requests = link.arm_requests.find(other_id);
            if (requests == link.arm_requests.end()) continue;
            for (std::size_t i = other_list.size(); i-- > 0;) {
                if (test(link.object, other_list[i].object, widened(requests->second[i], own_bound))) return true;
            }
        }
    }
    return false;
}

RobotArm const& only_arm(Robot& robot) { return *robot.get_next_arm(std::shared_ptr<RobotArm>()); }

// Free (true) when posed at `q` the robot keeps more than the bound of `step` from everything.
bool certified_at(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                  std::vector<double> const& q, std::vector<double> const& step, std::vector<double>& bounds,
                  bool skip_item) {
    collision.update_joint_position(robot, q);
    bound.link_bounds(step, bounds);
    return !touches_within(collision, only_arm(*robot), bounds, skip_item);
}

bool segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                      std::vector<double> const& a, std::vector<double> const& b, bool skip_item, int depth,
                      std::vector<double>& bounds) {
    std::size_t const n = a.size();
    std::vector<double> middle(n), step(n);
    for (std::size_t j = 0; j < n; ++j) {
        middle[j] = 0.5 * (a[j] + b[j]);
        step[j] = 0.5 * std::abs(b[j] - a[j]);
    }
    if (certified_at(collision, robot, bound, middle, step, bounds, skip_item)) return false;
    if (collision.check_collision(robot, skip_item)) return true;
    if (depth >= max_halvings) return true;
    return segment_collides(collision, robot, bound, a, middle, skip_item, depth + 1, bounds) ||
           segment_collides(collision, robot, bound, middle, b, skip_item, depth + 1, bounds);
}

bool span_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                   std::vector<std::vector<double>> const& positions, std::size_t low, std::size_t high,
                   bool skip_item, std::vector<double>& bounds) {
    if (high - low == 1) {
        return segment_collides(collision, robot, bound, positions[low], positions[high], skip_item, 0, bounds);
    }
    std::size_t const middle = low + (high - low) / 2;
    auto const& reference = positions[middle];
    std::vector<double> step(reference.size(), 0.0);
    for (std::size_t k = low; k <= high; ++k) {
        for (std::size_t j = 0; j < step.size(); ++j) step[j] = std::max(step[j], std::abs(positions[k][j] - reference[j]));
    }
    if (certified_at(collision, robot, bound, reference, step, bounds, skip_item)) return false;
    if (collision.check_collision(robot, skip_item)) return true;
    return span_collides(collision, robot, bound, positions, low, middle, skip_item, bounds) ||
           span_collides(collision, robot, bound, positions, middle, high, skip_item, bounds);
}

}  // namespace

std::optional<MotionBound> MotionBound::of(Collision& collision, std::shared_ptr<Robot> const& robot,
                                           std::vector<double> const& q) {
    auto const arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
    if (!arm || robot->get_next_arm(arm) || arm->number_joints != arm->degrees_of_freedom) return std::nullopt;
    std::size_t const dof = arm->degrees_of_freedom;
    if (dof == 0 || q.size() != dof) return std::nullopt;
    collision.update_joint_position(robot, q);
    Eigen::MatrixXd const jacobian = arm->calculate_jacobian();
    if (jacobian.cols() != static_cast<Eigen::Index>(dof)) return std::nullopt;

    // A point on each joint's axis: the foot of the perpendicular from the TCP
    // (v = w x (p - a) for a unit axis w gives a = p + w x v on the axis).
    Eigen::Vector3d const tcp = arm->tcp_position().translation();
    std::vector<Eigen::Vector3d> on_axis(dof);
    for (std::size_t j = 0; j < dof; ++j) {
        Eigen::Vector3d const v = jacobian.col(static_cast<Eigen::Index>(j)).head<3>();
        Eigen::Vector3d const w = jacobian.col(static_cast<Eigen::Index>(j)).tail<3>();
        if (std::abs(w.norm() - 1.0) > 1e-9) return std::nullopt;  // not a revolute joint
        on_axis[j] = tcp + w.cross(v);
    }

    // The farthest corner of each link's world boxes from its own joint's axis point.
    std::size_t const links = dof + 3;
    std::vector<double> radius(links, 0.0);
    auto const own = collision.link_objects.find(arm->id);
    if (own == collision.link_objects.end()) return std::nullopt;
    for (auto const& link : own->second) {
        if (link.link_index == 0 || link.link_index >= links) return std::nullopt;
        std::size_t const joint = std::min<std::size_t>(link.link_index, dof) - 1;
        auto const& box = link.object.aabb();
        for (int corner = 0; corner < 8; ++corner) {
            Eigen::Vector3d const point = box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(corner));
            radius[link.link_index] = std::max(radius[link.link_index], (point - on_axis[joint]).norm());
        }
    }

    MotionBound bound;
    bound.dof_ = dof;
    bound.reach_.assign(links * dof, 0.0);
    for (std::size_t i = 1; i < links; ++i) {
        std::size_t const last = std::min(i, dof) - 1;  // the last joint that moves link i
        double chain = radius[i];
        for (std::size_t j = last + 1; j-- > 0;) {
            bound.reach_[i * dof + j] = chain;
            if (j > 0) chain += (on_axis[j] - on_axis[j - 1]).norm();
        }
    }
    return bound;
}

void MotionBound::link_bounds(std::vector<double> const& step, std::vector<double>& bounds) const {
    std::size_t const links = reach_.size() / dof_;
    bounds.assign(links, 0.0);
    for (std::size_t i = 1; i < links; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < dof_; ++j) sum += step[j] * reach_[i * dof_ + j];
        bounds[i] = sum;
    }
}

bool certified_segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                                std::vector<double> const& a, std::vector<double> const& b, bool skip_item) {
    std::vector<double> bounds;
    return segment_collides(collision, robot, bound, a, b, skip_item, 0, bounds);
}

bool certified_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                             std::vector<std::vector<double>> const& positions, bool skip_item) {
    if (positions.empty()) return false;
    std::vector<double> bounds;
    if (positions.size() == 1) {
        collision.update_joint_position(robot, positions.front());
        return collision.check_collision(robot, skip_item);
    }
    return span_collides(collision, robot, bound, positions, 0, positions.size() - 1, skip_item, bounds);
}

}  // namespace velkor
