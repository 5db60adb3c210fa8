#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/convex.hpp"
#include "velkor/element.hpp"
#include "velkor/frame.hpp"

namespace velkor {

class RobotArm;

// Shapes centred on the obstacle's origin; sizes in metres.
struct Box {
    float x = 0.0f;  // full side lengths
    float y = 0.0f;
    float z = 0.0f;
};

struct Capsule {
    float radius = 0.0f;
    float length = 0.0f;  // straight part along z; the caps reach `radius` beyond each end
};

struct Cylinder {
    float radius = 0.0f;
    float length = 0.0f;  // full length along z
};

// Depths sampled on an evenly spaced grid over x by y metres, row by row.
struct DepthMap {
    std::vector<std::vector<double>> depths;
    float x = 0.0f;
    float y = 0.0f;
    float max_depth = 100.0f;  // collisions are checked down to this depth
};

struct Sphere {
    float radius = 0.0f;
};

// The order of the alternatives is fixed: JSON and the collision world dispatch on it.
using Geometry = std::variant<Box, Capsule, Convex, std::vector<Convex>, Cylinder, DepthMap, Sphere>;

struct Obstacle : Element {
    std::string color;
    std::optional<FileReference> visual;
    Geometry collision = Box{};
    bool for_visual = true;
    bool for_collision = true;
    float safety_margin = 0.0f;
    // The arm that carries this obstacle (not owned); null for scene obstacles.
    RobotArm const* robot = nullptr;
    // Expires with that arm (RobotArm::lifetime): a copy of the obstacle can
    // outlive it, and `robot` must then no longer be followed.
    std::weak_ptr<void const> robot_alive;

    Obstacle() = default;

    Obstacle(std::string const& name, Box const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::string const& name, Capsule const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::string const& name, Convex const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::string const& name, std::vector<Convex> const& shape, Frame const& origin, std::string const& color,
             float safety_margin);
    Obstacle(std::string const& name, Cylinder const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::string const& name, DepthMap const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::string const& name, Sphere const& shape, Frame const& origin, std::string const& color, float safety_margin);

    // Unnamed forms: "box", "capsule", "cylinder", "depth-map", "sphere"; a mesh
    // is named after the stem of its file ("convex" without a file); a list
    // after its first element (an empty list raises std::out_of_range).
    Obstacle(Box const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(Capsule const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(Convex const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(std::vector<Convex> const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(Cylinder const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(DepthMap const& shape, Frame const& origin, std::string const& color, float safety_margin);
    Obstacle(Sphere const& shape, Frame const& origin, std::string const& color, float safety_margin);

    Obstacle with_origin(Frame const& origin) const;
};

void to_json(nlohmann::json& j, Obstacle const& obstacle);
void from_json(nlohmann::json const& j, Obstacle& obstacle);

// The largest depth, maximum depth and extent of a depth map, in metres
// (absolute values): far beyond any camera, and small enough that the
// collision library's tests on its cells keep their precision.
inline constexpr double max_depth_map_metres = 1000.0;
// The most cells (two triangular prisms per grid square) a depth map may
// have: those of a 2048 × 2048 depth image.
inline constexpr std::size_t max_depth_map_cells = 2 * 2047 * 2047;

// Checks that a depth map spans a grid: at least two rows of at least two
// equal-length rows of finite depths within max_depth_map_metres, positive
// extents and a maximum depth within that bound, and no more than
// max_depth_map_cells cells.
void validate_depth_map(DepthMap const& depth_map, std::string const& what);
// Checks one depth of a depth map as validate_depth_map does.
bool valid_depth(double depth);

}  // namespace velkor
