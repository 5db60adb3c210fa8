#include <chrono>
#include <future>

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

// The reply a request waited for. A request made meanwhile (on another
// thread) abandons this one's promise: its future then holds no reply.
json reply_of(std::future<json>& future) {
    try {
        return future.get();
    } catch (std::future_error const&) {
        throw VelkorError("orlith", "Another request replaced this one before Orlith Live replied.");
    }
}

}  // namespace

std::vector<double> Orlith::get_joint_position(std::shared_ptr<Robot> const& robot) {
    // One request per arm; the first reply answers the call and a later one
    // is dropped.
    auto future = expect_reply("joint-position");
    run_action(Action("get-joint-position").add(json(""), robot, nullptr));
    check_status(future.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(2)));
    return value_of(reply_of(future)).get<std::vector<double>>();
}

std::string Orlith::get_camera_image_encoded(CameraStream stream, std::shared_ptr<Camera> const& camera) {
    bool const color = stream == CameraStream::Color;
    auto future = expect_reply(color ? "camera-color-image" : "camera-depth-image");
    run_action(Action(color ? "get-camera-color-image" : "get-camera-depth-image").add(json(""), nullptr, camera));
    check_status(future.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    return value_of(reply_of(future)).get<std::string>();
}

void Orlith::check_status(std::future_status status) {
    if (status == std::future_status::ready) return;
    if (status == std::future_status::timeout) throw VelkorError("orlith", "Connection timed out.");
    throw VelkorError("orlith", "Could not get data from Orlith Live connection.");
}

}  // namespace velkor
