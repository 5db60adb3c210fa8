/*
 * Decides whether two motion targets are equal within a tolerance. Both is_equal functions visit
 * the two variants and call the same overload that fits the pair of alternatives; a pair that no
 * overload accepts is unequal. Such equality does not carry over: with bounds at 0, 0.8 and 1.6
 * tolerances, neighbours are equal but the outer two are not.
 */
#include "velkor/point_impl.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

namespace velkor {

namespace {

bool close(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

bool close(std::vector<double> const& a, std::vector<double> const& b) {
    // Must come before the loop, which indexes b by the size of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!close(a[i], b[i], Waypoint::tolerance)) return false;
    }
    return true;
}

// One tolerance serves the positions x, y, z as well as gamma and alpha.
bool close(CartesianRegionBound const& a, CartesianRegionBound const& b) {
    double const t = CartesianWaypoint::tolerance;
    return close(a.x, b.x, t) && close(a.y, b.y, t) && close(a.z, b.z, t) && close(a.gamma, b.gamma, t) &&
           close(a.alpha, b.alpha, t);
}

// These two overloads let the template below treat both forms alike; a Waypoint passes through by
// reference, without a copy.
Waypoint at_rest(std::vector<double> const& position) { return Waypoint(position); }
Waypoint const& at_rest(Waypoint const& waypoint) { return waypoint; }

// Joint targets: a bare joint position is the waypoint at rest.
template <class A, class B>
    requires((std::is_same_v<A, Waypoint> || std::is_same_v<A, std::vector<double>>) &&
             (std::is_same_v<B, Waypoint> || std::is_same_v<B, std::vector<double>>))
bool same(A const& a, B const& b) {
    return at_rest(a).is_within(at_rest(b));
}

bool same(CartesianWaypoint const& a, CartesianWaypoint const& b) { return a.is_within(b); }

bool same(MultiRobotPoint const& a, MultiRobotPoint const& b) {
    if (a.map.size() != b.map.size()) return false;
    // Walks both maps in step, so keys must agree at each position; the size check above keeps ib
    // from running past its end.
    for (auto ia = a.map.begin(), ib = b.map.begin(); ia != a.map.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return false;
        bool const equal = std::visit(
            [](auto const& x, auto const& y) {
                // Finds only overloads declared above this point, as argument-dependent lookup
                // does not reach into the unnamed namespace.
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
    // The origins must lie strictly below the tolerance, while the bounds may differ by exactly
    // that much.
    return a.origin.translational_distance(b.origin) < t && a.origin.angular_distance(b.origin) < t &&
           close(a.min_position, b.min_position) && close(a.max_position, b.max_position) &&
           close(a.min_velocity, b.min_velocity) && close(a.max_velocity, b.max_velocity) &&
           close(a.min_acceleration, b.min_acceleration) && close(a.max_acceleration, b.max_acceleration);
}

template <class Variant>
bool equal_targets(Variant const& a, Variant const& b) {
    return std::visit(
        [](auto const& x, auto const& y) {
            // A new same overload belongs above this template. Placed below, it would not be
            // found, and its pair would count as unequal without a compile error.
            if constexpr (requires { same(x, y); }) {
                return same(x, y);
            } else {
                return false;
            }
        },
        a, b);
}

}  // namespace

bool PointImpl::is_equal(Point const& a, Point const& b) { return equal_targets(a, b); }

bool PointImpl::is_equal(ExactPoint const& a, ExactPoint const& b) { return equal_targets(a, b); }

}  // namespace velkor
