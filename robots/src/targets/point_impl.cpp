/*
 * Compares targets with each other and tests whether a robot configuration satisfies a target.
 * Both questions go through `std::visit` over the variants, where a `requires` test picks the
 * matching `same` or `holds` overload at compile time and a pair without one yields false. Joint
 * positions and waypoints share one path, since `at_rest` turns a bare position into a waypoint
 * with zero velocity and acceleration. A multi-robot target is split by arm, and its parts go back
 * through `is_config_within` with that arm as the robot.
 */
#include "velkor/targets/point_impl.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

#include "target_robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Inclusive at the tolerance. A NaN on either side makes the comparison false, so it equals
// nothing, not even itself.
bool close(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

// Lists of different length are unequal rather than compared up to the shorter one; two empty
// lists are equal.
bool close(std::vector<double> const& a, std::vector<double> const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!close(a[i], b[i], Waypoint::tolerance)) return false;
    }
    return true;
}

bool close(CartesianRegionBound const& a, CartesianRegionBound const& b) {
    double const t = CartesianWaypoint::tolerance;
    return close(a.x, b.x, t) && close(a.y, b.y, t) && close(a.z, b.z, t) && close(a.gamma, b.gamma, t) &&
           close(a.alpha, b.alpha, t);
}

Waypoint at_rest(std::vector<double> const& position) { return Waypoint(position); }
// Returns its argument by reference to spare a copy, so the result lives no longer than the
// waypoint passed in.
Waypoint const& at_rest(Waypoint const& waypoint) { return waypoint; }

// Joint targets: a bare joint position is the waypoint at rest.
template <class A, class B>
    requires((std::is_same_v<A, Waypoint> || std::is_same_v<A, std::vector<double>>) &&
             (std::is_same_v<B, Waypoint> || std::is_same_v<B, std::vector<double>>))
bool same(A const& a, B const& b) {
    // Velocity and acceleration count too: the position [0.5] equals a waypoint at 0.5 that stands
    // still, but not one at 0.5 whose velocity exceeds the tolerance.
    return at_rest(a).is_within(at_rest(b));
}

bool same(CartesianWaypoint const& a, CartesianWaypoint const& b) { return a.is_within(b); }

bool same(MultiRobotPoint const& a, MultiRobotPoint const& b) {
    // Equal sizes keep `ib` from running past its end, as the loop below tests `ia` alone. Walking
    // both maps in step relies on equal sets of names iterating in the same order.
    if (a.map.size() != b.map.size()) return false;
    for (auto ia = a.map.begin(), ib = b.map.begin(); ia != a.map.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return false;
        bool const equal = std::visit(
            [](auto const& x, auto const& y) {
                if constexpr (requires { same(x, y); }) {
                    return same(x, y);
                } else {
                    return false;
                }
            },
            ia->second, ib->second);
        if (!equal) return false;
    }
    return true;
}

bool same(Region const& a, Region const& b) {
    return close(a.min_position, b.min_position) && close(a.max_position, b.max_position) &&
           close(a.min_velocity, b.min_velocity) && close(a.max_velocity, b.max_velocity) &&
           close(a.min_acceleration, b.min_acceleration) && close(a.max_acceleration, b.max_acceleration);
}

bool same(CartesianRegion const& a, CartesianRegion const& b) {
    double const t = CartesianWaypoint::tolerance;
    // The origins must be strictly closer than the tolerance, while the bounds may differ by
    // exactly that much.
    return a.origin.translational_distance(b.origin) < t && a.origin.angular_distance(b.origin) < t &&
           close(a.min_position, b.min_position) && close(a.max_position, b.max_position) &&
           close(a.min_velocity, b.min_velocity) && close(a.max_velocity, b.max_velocity) &&
           close(a.min_acceleration, b.min_acceleration) && close(a.max_acceleration, b.max_acceleration);
}

template <class Variant>
bool equal_targets(Variant const& a, Variant const& b) {
    return std::visit(
        [](auto const& x, auto const& y) {
            if constexpr (requires { same(x, y); }) {
                return same(x, y);
            } else {
                return false;
            }
        },
        a, b);
}

template <class T>
concept JointTarget = std::is_same_v<T, Waypoint> || std::is_same_v<T, std::vector<double>>;

// A configuration against a target, for every pair but the multi-robot target.
template <JointTarget T, JointTarget C>
bool holds(std::shared_ptr<Robot> const&, T const& target, C const& config) {
    return at_rest(target).is_within(at_rest(config));
}
template <JointTarget C>
bool holds(std::shared_ptr<Robot> const& robot, CartesianWaypoint const& target, C const& config) {
    // The pose can be compared with joint values only through an arm, so `require_arm` throws for
    // a null robot or one that is not a single arm.
    return target.is_within(at_rest(config), detail::require_arm(robot));
}
bool holds(std::shared_ptr<Robot> const&, CartesianWaypoint const& target, CartesianWaypoint const& config) {
    return target.is_within(config);
}
template <JointTarget C>
bool holds(std::shared_ptr<Robot> const&, Region const& target, C const& config) {
    // `Region::is_within` looks at positions alone, so a moving waypoint and a resting one at the
    // same place give the same answer.
    return target.is_within(at_rest(config));
}
template <JointTarget C>
bool holds(std::shared_ptr<Robot> const& robot, CartesianRegion const& target, C const& config) {
    return target.is_within(at_rest(config), detail::require_arm(robot));
}
bool holds(std::shared_ptr<Robot> const&, CartesianRegion const& target, CartesianWaypoint const& config) {
    return target.is_within(config);
}

template <class Entry>
ExactPoint as_exact(Entry const& entry) {
    return std::visit([](auto const& value) { return ExactPoint(value); }, entry);
}

// The entries of `values` from `offset` on, `count` of them; false when the list is too short.
bool take(std::vector<double> const& values, std::size_t offset, std::size_t count, std::vector<double>& part) {
    // With 14 values, offset 7 and count 7 just fit, while offset 8 does not. On failure `part`
    // keeps its old content.
    if (values.size() < offset + count) return false;
    part.assign(values.begin() + std::ptrdiff_t(offset), values.begin() + std::ptrdiff_t(offset + count));
    return true;
}

// A multi-robot target holds a configuration when, for every arm of the
// robot, the arm's part of it satisfies the arm's entry.
bool holds_for_every_arm(std::shared_ptr<Robot> const& robot, MultiRobotPoint const& target,
                         ExactPoint const& config) {
    auto& whole = detail::require_robot(robot);
    std::optional<Waypoint> joints;
    if (auto const* q = std::get_if<std::vector<double>>(&config)) joints = Waypoint(*q);
    if (auto const* w = std::get_if<Waypoint>(&config)) joints = *w;
    auto const* per_arm = std::get_if<MultiRobotPoint>(&config);
    // A Cartesian configuration is neither joint values nor split by arm, so it cannot be shared
    // out among the arms.
    if (!joints && !per_arm) return false;

    std::size_t offset = 0;
    for (auto arm = whole.get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = whole.get_next_arm(arm)) {
        auto const entry = target.map.find(arm->name);
        // An arm without an entry fails the whole target; an entry whose name matches no arm is
        // never looked at.
        if (entry == target.map.end()) return false;
        ExactPoint part;
        if (joints) {
            std::size_t const dof = arm->get_degrees_of_freedom();
            Waypoint slice(0);
            // Joint values are laid end to end in the order `get_next_arm` yields the arms. The
            // three lists are cut at the same offset, and one that is too short means no match
            // instead of a read past its end.
            if (!take(joints->position, offset, dof, slice.position) ||
                !take(joints->velocity, offset, dof, slice.velocity) ||
                !take(joints->acceleration, offset, dof, slice.acceleration)) {
                return false;
            }
            offset += dof;
            part = slice;
        } else {
            auto const own = per_arm->map.find(arm->name);
            if (own == per_arm->map.end()) return false;
            part = as_exact(own->second);
        }
        Point const arm_target = std::visit([](auto const& value) { return Point(value); }, entry->second);
        // The recursion sees a single arm as the robot, so the arm's entry is judged by the same
        // rules as a target of its own.
        if (!PointImpl::is_config_within(arm, arm_target, part)) return false;
    }
    // Leftover joint values mean the configuration belongs to another robot: two arms of 7 joints
    // use up 14, so 15 positions are refused.
    return !joints || offset == joints->position.size();
}

}  // namespace

bool PointImpl::is_config_within(std::shared_ptr<Robot> const& robot, Point const& target, ExactPoint const& config) {
    // Handled before the visit because no `holds` overload takes a multi-robot target, which would
    // otherwise be reported as not satisfied.
    if (auto const* multi = std::get_if<MultiRobotPoint>(&target)) return holds_for_every_arm(robot, *multi, config);
    return std::visit(
        [&](auto const& t, auto const& c) {
            if constexpr (requires { holds(robot, t, c); }) {
                return holds(robot, t, c);
            } else {
                return false;
            }
        },
        target, config);
}

std::optional<ExactPoint> PointImpl::get_state(std::shared_ptr<Robot> const& robot, Point const& target,
                                               std::optional<ExactPoint> const& given) {
    if (given) {
        // A given state is never adjusted: it comes back unchanged when it satisfies the target,
        // and otherwise there is no state.
        if (is_config_within(robot, target, *given)) return given;
        return std::nullopt;
    }
    return std::visit(
        [](auto const& t) -> std::optional<ExactPoint> {
            // Without a given state the target has to name one itself. A kind that cannot become
            // an ExactPoint yields none, and the robot is not consulted.
            if constexpr (std::is_constructible_v<ExactPoint, decltype(t)>) {
                return ExactPoint(t);
            } else {
                return std::nullopt;
            }
        },
        target);
}

// Equality within a tolerance t is not transitive: joint values 0, 0.9t and 1.8t match their
// neighbours, yet the first and last differ. Don't use it to group or order targets.
bool PointImpl::is_equal(Point const& a, Point const& b) { return equal_targets(a, b); }

bool PointImpl::is_equal(ExactPoint const& a, ExactPoint const& b) { return equal_targets(a, b); }

}  // namespace velkor
