#include <chrono>

#include "velkor/error.hpp"
#include "velkor/orlith.hpp"

namespace velkor {

using json = nlohmann::json;

namespace {

json const& value_of(json const& reply) {
    auto const value = reply.find("value");
    if (value == reply.end()) throw VelkorError("orlith", "The reply of Orlith Live has no \"value\".");
    return *value;
}

}  // namespace

std::vector<double> Orlith::get_joint_position(std::shared_ptr<Robot> const& robot) {
    Action request("get-joint-position");
    request.add(json(""), robot, nullptr);
    // One request per arm, one reply per request; the arms' values are
    // joined in arm order.
    auto const count = request.commands.size();
    auto future = expect_reply("joint-position", count);
    run_action(request);
    check_status(future.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(2)));
    json const answer = future.get();
    if (count == 1) return value_of(answer).get<std::vector<double>>();
    // Replies that name their arm ("robot") go to its place, whatever order
    // they came in; without names, the order in which they came is all there is.
    std::vector<json const*> ordered(count, nullptr);
    bool named = true;
    for (auto const& reply : answer) {
        auto const name = reply.find("robot");
        std::size_t place = count;
        if (name != reply.end() && name->is_string()) {
            for (std::size_t k = 0; k < count; ++k) {
                if (request.commands[k].name == name->get<std::string>() && !ordered[k]) place = k;
            }
        }
        if (place == count) {
            named = false;
            break;
        }
        ordered[place] = &reply;
    }
    std::vector<double> joint_position;
    for (std::size_t k = 0; k < count; ++k) {
        auto const values = value_of(named ? *ordered[k] : answer[k]).get<std::vector<double>>();
        joint_position.insert(joint_position.end(), values.begin(), values.end());
    }
    return joint_position;
}

std::string Orlith::get_camera_image_encoded(CameraStream stream, std::shared_ptr<Camera> const& camera) {
    bool const color = stream == CameraStream::Color;
    auto future = expect_reply(color ? "camera-color-image" : "camera-depth-image");
    run_action(Action(color ? "get-camera-color-image" : "get-camera-depth-image").add(json(""), nullptr, camera));
    check_status(future.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    return value_of(future.get()).get<std::string>();
}

void Orlith::check_status(std::future_status status) {
    if (status == std::future_status::ready) return;
    if (status == std::future_status::timeout) throw VelkorError("orlith", "Connection timed out.");
    throw VelkorError("orlith", "Could not get data from Orlith Live connection.");
}

}  // namespace velkor
