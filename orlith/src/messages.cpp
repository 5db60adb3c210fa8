/*
 * Sends actions over the live link: a public call has Events build the action, and run_action()
 * turns its commands into JSON messages for send_message(). Building comes first, so an error in a
 * builder is thrown before anything is sent. send_message() throws when no client is connected and
 * otherwise at most queues the text for the server thread, so a normal return does not mean
 * delivery.
 */
#include "velkor/orlith.hpp"

namespace velkor {

using json = nlohmann::json;

// Sends one message per command, in order. If send_message() throws midway, earlier messages stay
// queued and the rest are not sent. An action without commands does not even check the connection.
void Orlith::run_action(Action const& action) const {
    for (auto const& command : action.commands) {
        json message{{"key", action.key}};
        // An absent value leaves the entry out, while JSON null counts as a value and is sent.
        if (command.value) message["value"] = *command.value;
        // A command named "left" carries "left" under both keys; commands named after a camera use
        // the same two.
        if (command.name) {
            message["robot"] = *command.name;
            message["element"] = *command.name;
        }
        send_message(message);
    }
}

void Orlith::reset() const { run_action(Action("reset", "")); }

void Orlith::set_joint_position(std::vector<double> const& joint_position, std::shared_ptr<Robot> robot) const {
    run_action(Events::set_joint_position(joint_position, std::move(robot)));
}

void Orlith::set_item(std::optional<Obstacle> const& obstacle, std::shared_ptr<Robot> robot) const {
    run_action(Events::set_item(obstacle, std::move(robot)));
}

void Orlith::set_material(std::string const& material, std::shared_ptr<Robot> robot) const {
    run_action(Events::set_material(material, std::move(robot)));
}

void Orlith::add_robot(std::shared_ptr<Robot> const& robot) const { run_action(Events::add_robot(robot)); }

void Orlith::add_obstacle(Obstacle const& obstacle) const { run_action(Events::add_obstacle(obstacle)); }

void Orlith::add_waypoint(Point const& point) const { run_action(Events::add_waypoint(point)); }

void Orlith::update_obstacle(Obstacle const& obstacle) const { run_action(Events::update_obstacle(obstacle)); }

void Orlith::remove_obstacle(Obstacle const& obstacle) const { run_action(Events::remove_obstacle(obstacle)); }

void Orlith::set_io_signal(std::string const& name, std::variant<int, float> value,
                           std::shared_ptr<Robot> robot) const {
    run_action(Events::set_io_signal(name, value, std::move(robot)));
}

// A null camera is accepted here and gives a message without a name.
void Orlith::set_camera_image_encoded(std::string const& image, std::shared_ptr<Camera> camera) const {
    run_action(Events::set_camera_image_encoded(image, std::move(camera)));
}

void Orlith::set_camera_depth_map(std::vector<std::vector<double>> const& depths, float x, float y,
                                  std::shared_ptr<Camera> camera) const {
    run_action(Events::set_camera_depth_map(depths, x, y, std::move(camera)));
}

void Orlith::set_camera_point_cloud(std::vector<double> const& points, std::shared_ptr<Camera> camera) const {
    run_action(Events::set_camera_point_cloud(points, std::move(camera)));
}

// A null camera throws even when no client is connected, since the builder checks it first.
void Orlith::add_camera(std::shared_ptr<Camera> camera) const { run_action(Events::add_camera(std::move(camera))); }

void Orlith::update_camera(std::shared_ptr<Camera> camera) const {
    run_action(Events::update_camera(std::move(camera)));
}

void Orlith::remove_camera(std::shared_ptr<Camera> camera) const {
    run_action(Events::remove_camera(std::move(camera)));
}

}  // namespace velkor
