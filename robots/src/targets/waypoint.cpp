/*
 * Builds joint waypoints, compares them within a tolerance and converts them to and from JSON;
 * velocities and accelerations that a constructor is not given become zeros, one per joint.
 */
#include "velkor/targets/waypoint.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "velkor/json_util.hpp"

namespace velkor {

namespace {

bool coincide(std::vector<double> const& a, std::vector<double> const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The negated form makes a NaN count as a difference.
        if (!(std::abs(a[i] - b[i]) <= Waypoint::tolerance)) return false;
    }
    return true;
}

}  // namespace

Waypoint::Waypoint(std::initializer_list<double> position) : Waypoint(std::vector<double>(position)) {}

Waypoint::Waypoint(std::vector<double> const& position)
    : position(position), velocity(position.size(), 0.0), acceleration(position.size(), 0.0) {}

Waypoint::Waypoint(std::vector<double> const& position, std::vector<double> const& velocity)
    : position(position), velocity(velocity), acceleration(position.size(), 0.0) {}

// Parentheses matter here: `Waypoint(3)` is three joints at zero, while `Waypoint{3.0}` picks the
// initializer list and is one joint at 3.
Waypoint::Waypoint(std::size_t degrees_of_freedom)
    : position(degrees_of_freedom, 0.0),
      velocity(degrees_of_freedom, 0.0),
      acceleration(degrees_of_freedom, 0.0) {}

// Symmetric, and strict about length: a waypoint lacking its velocities does not match one with
// zero velocities.
bool Waypoint::is_within(Waypoint const& other) const {
    return coincide(position, other.position) && coincide(velocity, other.velocity) &&
           coincide(acceleration, other.acceleration);
}

void to_json(nlohmann::json& j, Waypoint const& waypoint) {
    j = nlohmann::json{
        {"position", waypoint.position}, {"velocity", waypoint.velocity}, {"acceleration", waypoint.acceleration}};
}

// Unlike the position constructor, this demands velocity and acceleration in the document instead
// of assuming rest.
void from_json(nlohmann::json const& j, Waypoint& waypoint) {
    Element::from_json(j, waypoint);
    auto const required = [&](char const* key) -> nlohmann::json const& {
        return require_key(j, key, "environment", "waypoint");
    };
    waypoint.position = required("position").get<std::vector<double>>();
    waypoint.velocity = required("velocity").get<std::vector<double>>();
    waypoint.acceleration = required("acceleration").get<std::vector<double>>();
}

}  // namespace velkor
