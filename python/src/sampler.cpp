/*
 * Draws uniform random numbers and scales them into joint or Cartesian waypoints that lie within a
 * region's bounds. Both sample overloads reach the generator through between() and unit(), and
 * each number uses up two of its outputs. The generator is the only state that changes, so a
 * waypoint depends on the seed and on every draw made before it.
 */
#include "sampler.hpp"

#include <cmath>
#include <string>

#include "velkor/error.hpp"

namespace velkor {

Sampler::Sampler() : generator(std::random_device("/dev/urandom")()) {}

// Seeds 1 and 4294967297 (2^32 + 1) therefore give the same samples.
Sampler::Sampler(std::uint64_t seed) : generator(static_cast<std::uint32_t>(seed)) {}

// This file is compiled without contraction into fused multiply-adds, so
// that every product is rounded before its sum on every target.
double Sampler::unit() {
    // Two statements, because the order of two calls within one expression is unspecified.
    double const first = static_cast<double>(generator());
    double const second = static_cast<double>(generator());
    // The second output forms the high 32 bits. A double holds 53 bits, so two outputs of
    // 4294967295 round up to 2^64 and give exactly 1.0.
    double const combined = second * 4294967296.0 + first;
    double const u = combined * 0x1p-64;
    return u * (distribution.b() - distribution.a()) + distribution.a();
}

double Sampler::between(double lower, double upper) {
    // Equal bounds still use up two outputs, so fixing one component does not shift the later
    // draws.
    return (upper - lower) * unit() + lower;
}

Frame Sampler::frame_between(CartesianRegionBound const& lower, CartesianRegionBound const& upper) {
    double const x = between(lower.x, upper.x);
    double const y = between(lower.y, upper.y);
    double const z = between(lower.z, upper.z);
    double const gamma = between(lower.gamma, upper.gamma);
    double const alpha = between(lower.alpha, upper.alpha);
    // Alpha is the size of a tilt and gamma its direction: alpha 0.2 with gamma pi/2 gives angles
    // of about 0.2, 0 and pi/2.
    return Frame::from_euler(x, y, z, alpha * std::sin(gamma), alpha * std::cos(gamma), gamma);
}

Waypoint Sampler::sample(Region const& region) {
    std::size_t const n = region.min_position.size();
    // Checked before any draw: a refused region leaves the generator as it was.
    struct Bound {
        char const* name;
        std::vector<double> const& values;
    };
    for (auto const& bound : {Bound{"max_position", region.max_position}, Bound{"min_velocity", region.min_velocity},
                              Bound{"max_velocity", region.max_velocity},
                              Bound{"min_acceleration", region.min_acceleration},
                              Bound{"max_acceleration", region.max_acceleration}}) {
        // Longer bounds pass, and their extra entries are ignored.
        if (bound.values.size() < n) {
            throw VelkorError("region", "The region's '" + std::string(bound.name) + "' has " +
                                            std::to_string(bound.values.size()) + " entries, fewer than the " +
                                            std::to_string(n) + " of its 'min_position'.");
        }
    }
    Waypoint waypoint(n);
    for (std::size_t i = 0; i < n; ++i) {
        waypoint.position[i] = between(region.min_position[i], region.max_position[i]);
        waypoint.velocity[i] = between(region.min_velocity[i], region.max_velocity[i]);
        waypoint.acceleration[i] = between(region.min_acceleration[i], region.max_acceleration[i]);
    }
    return waypoint;
}

CartesianWaypoint Sampler::sample(CartesianRegion const& region) {
    Frame const position = frame_between(region.min_position, region.max_position);
    Frame const velocity = frame_between(region.min_velocity, region.max_velocity);
    Frame const acceleration = frame_between(region.min_acceleration, region.max_acceleration);
    // Only the position is moved by the region's origin.
    return CartesianWaypoint(Frame(region.origin * position), velocity, acceleration, region.reference_config);
}

}  // namespace velkor
