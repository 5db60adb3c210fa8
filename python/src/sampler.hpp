#pragma once

#include <cstdint>
#include <random>

#include "velkor/targets/cartesian_region.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/region.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

// Draws random targets from regions. A seeded sampler repeats its samples
// exactly on every platform: the generator, the way two of its outputs make
// one number in [0, 1] and the order of the draws are fixed (a standard
// library's canonical float draw is not, so it is not used).
class Sampler {
public:
    // Seeded from the system's random device.
    Sampler();
    // Only the low 32 bits of the seed count.
    explicit Sampler(std::uint64_t seed);

    // Position, velocity and acceleration of each joint in turn, each between
    // its region bounds. Throws VelkorError ("region") when a bound has fewer
    // entries than `min_position`.
    Waypoint sample(Region const& region);
    // Position (in the region's frame), velocity and acceleration frames
    // from the five components of each pair of bounds; always 15 draws.
    CartesianWaypoint sample(CartesianRegion const& region);

    // One number in [0, 1] from the next two generator outputs; 1.0 itself
    // can come out.
    double unit();

private:
    double between(double lower, double upper);
    Frame frame_between(CartesianRegionBound const& lower, CartesianRegionBound const& upper);

    std::mt19937 generator;
    std::uniform_real_distribution<double>::param_type distribution{0.0, 1.0};
};

}  // namespace velkor
