#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "velkor/frame.hpp"

namespace velkor {

// A straight Cartesian section at one end of a point-to-point motion: the
// retraction that leaves the start pose or the approach that reaches the goal pose.
struct LinearSection {
    // Whether the straight line may be approximated in joint space to stay clear of singularities.
    enum Approximation : std::uint32_t {
        Never = 0,
        Always = 1,
    };

    Frame offset = Frame::Identity();  // relative Cartesian offset from the pose left or reached
    double speed = 1.0;                // relative to the motion's speed
    Approximation approximation = Never;
    bool smooth_transition = true;  // blend into the next section; false stops at the transition
};

// "never" / "always"; any other value, written or read, is a VelkorError naming key and value.
void to_json(nlohmann::json& j, LinearSection::Approximation const& approximation);
void from_json(nlohmann::json const& j, LinearSection::Approximation& approximation);

// "offset" (required), "speed", "approximation" and "smooth_transition"
// (each keeping its default when absent).
void to_json(nlohmann::json& j, LinearSection const& section);
void from_json(nlohmann::json const& j, LinearSection& section);

}  // namespace velkor
