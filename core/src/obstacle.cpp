#include "velkor/obstacle.hpp"

#include <cmath>

#include "velkor/error.hpp"

namespace velkor {

namespace {

std::string default_name(Convex const& convex) {
    if (!convex.file_reference) return "convex";
    return convex.file_reference->path.stem().string();
}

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

void validate_depth_map(DepthMap const& depth_map, std::string const& what) {
    auto const fail = [&](std::string const& why) { throw VelkorError("obstacle", "The depth map " + what + " " + why); };
    if (depth_map.depths.size() < 2 || depth_map.depths.front().size() < 2) {
        fail("needs at least two rows of at least two depths.");
    }
    std::size_t const columns = depth_map.depths.front().size();
    for (auto const& row : depth_map.depths) {
        if (row.size() != columns) fail("has rows of different lengths.");
        for (double const d : row) {
            if (!std::isfinite(d)) fail("has a depth that is not a finite number.");
        }
    }
    if (!(std::isfinite(depth_map.x) && depth_map.x > 0.0f && std::isfinite(depth_map.y) && depth_map.y > 0.0f)) {
        fail("needs a positive size along x and y.");
    }
    if (!std::isfinite(depth_map.max_depth)) fail("needs a finite maximum depth.");
}

}  // namespace velkor
