#pragma once

// The messages of the live link: Orlith::Action and Orlith::Events. Included
// by velkor/orlith.hpp after the definition of Orlith.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/camera.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"

namespace velkor {

// One message kind with its payload and its addressees: every command becomes
// one frame {"element", "key", "robot", "value"}, "element" and "robot" both
// holding the command's name when it has one.
class Orlith::Action {
public:
    struct Command {
        std::optional<nlohmann::json> value;
        std::optional<std::string> name;
    };

    std::string key;
    std::vector<Command> commands;

    // An action of `key` with one unnamed command carrying `value`.
    Action(std::string key, nlohmann::json value);

    // Appends commands for `value`: one per arm of `robot` (named by the arm),
    // else one named by `camera`, else one without a name.
    Action& add(std::optional<nlohmann::json> const& value, std::shared_ptr<Robot> const& robot,
                std::shared_ptr<Camera> const& camera);

private:
    explicit Action(std::string key);
    friend class Orlith;
    friend class Orlith::Events;
};

// Actions placed at times in seconds from the start of a playback; actions of
// equal time keep the order in which they were inserted.
class Orlith::Events : public std::multimap<double, Orlith::Action> {
public:
    // Per arm; for a "dual_arm" robot the vector holds the left arm's values,
    // then the right arm's, and each arm gets its own part.
    static Action set_joint_position(std::vector<double> const& joint_position, std::shared_ptr<Robot> robot);
    static Action set_item(std::optional<Obstacle> const& obstacle, std::shared_ptr<Robot> robot);
    static Action set_material(std::string const& material, std::shared_ptr<Robot> robot);
    static Action add_robot(std::shared_ptr<Robot> const& robot);
    static Action add_obstacle(Obstacle const& obstacle);
    static Action add_waypoint(Point const& point);
    static Action update_obstacle(Obstacle const& obstacle);
    static Action remove_obstacle(Obstacle const& obstacle);
    static Action set_io_signal(std::string const& name, std::variant<int, float> value, std::shared_ptr<Robot> robot);
    static Action set_camera_image_encoded(std::string const& image, std::shared_ptr<Camera> camera);
    static Action set_camera_depth_map(std::vector<std::vector<double>> const& depths, float x, float y,
                                       std::shared_ptr<Camera> camera);
    static Action set_camera_point_cloud(std::vector<double> const& points, std::shared_ptr<Camera> camera);
    static Action add_camera(std::shared_ptr<Camera> camera);
    static Action update_camera(std::shared_ptr<Camera> camera);
    static Action remove_camera(std::shared_ptr<Camera> camera);
};

}  // namespace velkor
