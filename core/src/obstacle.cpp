/*
 * Builds obstacles from a shape, a pose, a colour and a safety margin, and checks depth maps
 * before use. A macro stamps out two constructors per shape, both ending in one shared assignment;
 * the variant without a name derives one from the shape. Depth map validation throws on the first
 * broken rule.
 */
#include "velkor/obstacle.hpp"

#include <cmath>

#include "velkor/error.hpp"

namespace velkor {

namespace {

// A mesh from "parts/bolt.stl" is called "bolt"; one built without a file is called "convex".
std::string default_name(Convex const& convex) {
    if (!convex.file_reference) return "convex";
    return convex.file_reference->path.stem().string();
}

// Sets these five members only; the others keep their default initialisation.
template <typename Shape>
void assign(Obstacle& obstacle, std::string const& name, Shape const& shape, Frame const& origin,
            std::string const& color, float safety_margin) {
    obstacle.name = name;
    obstacle.origin = origin;
    obstacle.color = color;
    obstacle.collision = shape;
    obstacle.safety_margin = safety_margin;
}

}  // namespace

// `unnamed` is pasted into the constructor body, so it may be an expression that uses the
// parameter `shape`, as both Convex forms do. For a list of parts it reads the first one, and an
// empty list throws std::out_of_range.
#define VELKOR_OBSTACLE_CONSTRUCTORS(Shape, unnamed)                                                           \
    Obstacle::Obstacle(std::string const& name, Shape const& shape, Frame const& origin, std::string const& color, \
                       float safety_margin) {                                                                  \
        assign(*this, name, shape, origin, color, safety_margin);                                              \
    }                                                                                                          \
    Obstacle::Obstacle(Shape const& shape, Frame const& origin, std::string const& color, float safety_margin) { \
        assign(*this, unnamed, shape, origin, color, safety_margin);                                           \
    }

VELKOR_OBSTACLE_CONSTRUCTORS(Box, "box")
VELKOR_OBSTACLE_CONSTRUCTORS(Capsule, "capsule")
VELKOR_OBSTACLE_CONSTRUCTORS(Convex, default_name(shape))
VELKOR_OBSTACLE_CONSTRUCTORS(std::vector<Convex>, default_name(shape.at(0)))
VELKOR_OBSTACLE_CONSTRUCTORS(Cylinder, "cylinder")
VELKOR_OBSTACLE_CONSTRUCTORS(DepthMap, "depth-map")
VELKOR_OBSTACLE_CONSTRUCTORS(Sphere, "sphere")

#undef VELKOR_OBSTACLE_CONSTRUCTORS

Obstacle Obstacle::with_origin(Frame const& origin) const {
    Obstacle copy = *this;
    copy.origin = origin;
    return copy;
}

// Negative depths pass as long as their magnitude is within the bound.
bool valid_depth(double depth) { return std::isfinite(depth) && std::abs(depth) <= max_depth_map_metres; }

// The order matters: `fail` throws, so later steps can rely on earlier ones, such as a first row
// existing when its length is taken.
void validate_depth_map(DepthMap const& depth_map, std::string const& what) {
    auto const fail = [&](std::string const& why) { throw VelkorError("obstacle", "The depth map " + what + " " + why); };
    if (depth_map.depths.size() < 2 || depth_map.depths.front().size() < 2) {
        fail("needs at least two rows of at least two depths.");
    }
    // Three rows of three depths span 2 * 2 = 4 squares, and that number is held against half the
    // cell limit.
    std::size_t const columns = depth_map.depths.front().size();
    // Counted from the grid's shape before any row is looked at or a cell built.
    if ((depth_map.depths.size() - 1) * (columns - 1) > max_depth_map_cells / 2) {
        fail("has more than " + std::to_string(max_depth_map_cells) + " cells.");
    }
    std::string const bound = std::to_string(static_cast<long>(max_depth_map_metres)) + " m";
    for (auto const& row : depth_map.depths) {
        if (row.size() != columns) fail("has rows of different lengths.");
        for (double const d : row) {
            // valid_depth would refuse these values too; testing first gives them a message of
            // their own.
            if (!std::isfinite(d)) fail("has a depth that is not a finite number.");
            if (!valid_depth(d)) fail("has a depth beyond " + bound + ".");
        }
    }
    auto const extent = [](float value) { return std::isfinite(value) && value > 0.0f && value <= max_depth_map_metres; };
    if (!(extent(depth_map.x) && extent(depth_map.y))) {
        fail("needs a positive size along x and y of at most " + bound + ".");
    }
    if (!std::isfinite(depth_map.max_depth)) fail("needs a finite maximum depth.");
    if (!valid_depth(depth_map.max_depth)) fail("needs a maximum depth within " + bound + ".");
}

}  // namespace velkor
