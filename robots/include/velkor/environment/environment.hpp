#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/camera.hpp"
#include "velkor/collision/collision.hpp"
#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/collision_detail.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/point.hpp"

namespace velkor {

// The scene of a planning problem: robots by name, obstacles, cameras, the
// global safety margin and the collision world built from them.
class Environment {
public:
    std::shared_ptr<Collision> collision;
    std::map<std::string, std::shared_ptr<Robot>> robots;
    std::map<std::string, Point> waypoints;  // filled by the project reader
    std::vector<std::shared_ptr<Obstacle>> obstacles;
    std::map<std::string, std::shared_ptr<Camera>> cameras;

    explicit Environment(std::shared_ptr<Robot> robot, float safety_margin = 0.0f);
    // Robots get the ids 1024, 1025, ... in set order; a robot of several arms
    // takes one id per arm (its arms get its id, its id + 1, ...), so that all
    // arm ids of the environment stay distinct.
    explicit Environment(std::set<std::shared_ptr<Robot>> const& robots, float safety_margin = 0.0f);

    float get_safety_margin() const;
    // With an empty name, the only robot (an error unless there is exactly one).
    std::shared_ptr<Robot> get_robot(std::string const& name = "") const;
    std::vector<std::shared_ptr<Robot>> get_robots() const;
    Point get_waypoint(std::string const& name) const;
    // The first waypoint in name order that carries the tag (joint positions and
    // multi-robot points carry none).
    std::optional<Point> get_waypoint_by_tag(std::string const& tag) const;
    std::vector<Point> get_waypoints_by_tag(std::string const& tag) const;
    std::vector<Point> get_waypoints() const;
    std::shared_ptr<Obstacle> get_obstacle(std::string const& name) const;
    std::vector<std::shared_ptr<Obstacle>> get_obstacles_by_tag(std::string const& tag) const;
    std::vector<std::shared_ptr<Obstacle>> get_obstacles() const;
    std::shared_ptr<Camera> get_camera(std::string const& name = "") const;
    nlohmann::json obstacles_to_json() const;

    std::shared_ptr<Obstacle> add_obstacle(Obstacle const& obstacle);
    std::shared_ptr<Obstacle> add_obstacle(Box const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(Capsule const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(Convex const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::vector<Convex> const& shape, Frame const& origin, std::string const& color,
                                           float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(Cylinder const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(DepthMap const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(Sphere const& shape, Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, Box const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, Capsule const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, Convex const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, std::vector<Convex> const& shape,
                                           Frame const& origin, std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, Cylinder const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, DepthMap const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    std::shared_ptr<Obstacle> add_obstacle(std::string const& name, Sphere const& shape, Frame const& origin,
                                           std::string const& color, float safety_margin);
    // Adds the obstacles of a JSON array (or object of obstacles) that take part in collision checking.
    void add_obstacles(nlohmann::json const& obstacles);
    void remove_obstacle(std::shared_ptr<Obstacle> const& obstacle);
    void update_fixed_obstacles();
    void update_depth_map(std::shared_ptr<Obstacle> const& obstacle);
    void update_joint_position(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position);

    // Whether the robot collides at the joint position.
    bool check_collision(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position);
    bool check_collision(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position,
                         CollisionDetail& detail);
    bool check_collision(std::vector<double> const& joint_position);
    // True when inverse kinematics finds no collision-free joint position for the TCP pose.
    bool check_collision(std::shared_ptr<Robot> const& robot, Frame const& tcp,
                         std::optional<std::vector<double>> const& reference_config);
    bool check_collision(Frame const& tcp, std::optional<std::vector<double>> const& reference_config);
    bool check_collision(std::shared_ptr<Robot> const& robot, CartesianWaypoint const& waypoint);
    bool check_collision(CartesianWaypoint const& waypoint);

    // The joint position itself when free, else a free position found near it, else empty.
    std::optional<std::vector<double>> get_collision_free_joint_position_nearby(
        std::vector<double> const& joint_position, std::shared_ptr<Robot> const& robot = nullptr);
};

}  // namespace velkor
