#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/camera.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/orlith/interrupt.hpp"
#include "velkor/orlith/web_socket.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

// The camera streams that can be requested from the application.
enum class CameraStream { Color = 0, Depth = 1 };

// The live link to a running Orlith application. The library runs a small
// HTTP and WebSocket server on `port` (all interfaces) to which the
// application connects as the one client; messages go out as JSON text frames
// and replies come back matched by their "key".
//
// A server run lives on its own thread from `reconnect` until its client
// leaves (or the wait for a client runs out); other threads hand it messages
// as tasks posted to its loop. Only one server run can listen on a port.
class Orlith {
public:
    using json = nlohmann::json;
    class Action;
    class Events;

    // With `auto_connect`, installs the SIGINT/SIGTERM handler and waits up to
    // `timeout` seconds for the application; throws VelkorError ("orlith")
    // when none connects (or the port cannot be opened).
    explicit Orlith(bool auto_connect = true, double timeout = 3.0);
    ~Orlith();

    Orlith(Orlith const&) = delete;
    Orlith& operator=(Orlith const&) = delete;

    // Ends an earlier server run, starts a new one on `port` and waits up to
    // `timeout` seconds for a client; true when one connected.
    bool reconnect(double timeout = 3.0);

    // True while a client is current.
    bool is_connected() const;

    // Installs velkor::exit_handler for SIGINT and SIGTERM.
    static void setup_ctrl_c();

    // Body of the server thread.
    void serve();

    // Hands one JSON message to the server thread, which sends it as one text
    // frame; the caller does not wait for the network. Throws VelkorError
    // ("orlith", "Orlith is not connected.") without a client, and
    // VelkorError ("orlith") for strings that are not valid UTF-8; in both
    // cases nothing is queued.
    void send_message(json const& message) const;

    // Prepares a request: from now on the first client message whose "key"
    // equals `key` is held by the returned future, and a later one is
    // dropped. A request still waiting is abandoned: a reply to it that comes
    // from now on answers this request, since nothing in a reply tells the
    // two apart. Send the request after this call, then wait on the future.
    std::future<json> expect_reply(std::string const& key);

    // Plays `trajectory` back in real time together with the timed `events`
    // on the caller's thread: every frame of `frame_period` seconds sends the
    // joint position of the first sample after the playback clock, then the
    // events that are due. Returns at the end (never with `loop`), at the first
    // frame after the stop flag was set, or with the error of a failing send
    // (such as a client that left).
    void run_trajectory(Trajectory const& trajectory, Events const& events, bool loop,
                        std::shared_ptr<Robot> const& robot) const;
    // Runs each event when it is due: at its time divided by `speedup` after
    // the call began. `speedup` must be positive.
    void run_events(Events const& events) const;

    // Asks the application for the joint position of `robot` (for several
    // arms one request each) and waits up to 2 s; the "value" of the first
    // reply is the result, and a later reply is dropped.
    std::vector<double> get_joint_position(std::shared_ptr<Robot> const& robot);
    // Asks the application for an image of `camera` and waits up to 5 s.
    std::string get_camera_image_encoded(CameraStream stream, std::shared_ptr<Camera> const& camera);
    // Throws the live link's error for a wait that did not end with a reply.
    static void check_status(std::future_status status);

    // Sends every command of `action` as one frame, in order, without waiting
    // for the application; nothing at all for an action without commands.
    void run_action(Action const& action) const;

    // Tells the application to reset: {"key":"reset","value":""}.
    void reset() const;

    // Build the action with the builder of the same name (Orlith::Events) and
    // send it at once.
    void set_joint_position(std::vector<double> const& joint_position, std::shared_ptr<Robot> robot) const;
    void set_item(std::optional<Obstacle> const& obstacle, std::shared_ptr<Robot> robot) const;
    void set_material(std::string const& material, std::shared_ptr<Robot> robot) const;
    void add_robot(std::shared_ptr<Robot> const& robot) const;
    void add_obstacle(Obstacle const& obstacle) const;
    void add_waypoint(Point const& point) const;
    void update_obstacle(Obstacle const& obstacle) const;
    void remove_obstacle(Obstacle const& obstacle) const;
    void set_io_signal(std::string const& name, std::variant<int, float> value, std::shared_ptr<Robot> robot) const;
    void set_camera_image_encoded(std::string const& image, std::shared_ptr<Camera> camera) const;
    void set_camera_depth_map(std::vector<std::vector<double>> const& depths, float x, float y,
                              std::shared_ptr<Camera> camera) const;
    void set_camera_point_cloud(std::vector<double> const& points, std::shared_ptr<Camera> camera) const;
    void add_camera(std::shared_ptr<Camera> camera) const;
    void update_camera(std::shared_ptr<Camera> camera) const;
    void remove_camera(std::shared_ptr<Camera> camera) const;

    // Wall-clock time of one playback frame in seconds.
    double frame_period = 0.01667;
    // TCP port of the server; read when a server run starts.
    int port = 8768;
    // Factor on the playback speed.
    double speedup = 1.0;

private:
    // Ends the current server run, if any: closes its listener, lets the
    // client's queued messages go out and closes it, closes every other
    // socket, then joins the server thread.
    void end_run();

    // Hooks that the server thread calls.
    bool on_open(std::shared_ptr<orlith::ClientSession> const& session);
    void on_message(std::string const& payload);
    void on_close(orlith::ClientSession const* session);

    // Guards `websocket` and its members, `connected`, the reply members,
    // `run_ending`, `listen_failed` and `run_port`.
    mutable std::mutex mutex;
    std::shared_ptr<WebSocket> websocket;
    std::promise<bool> connected;
    std::thread server_thread;
    std::string reply_key;
    std::promise<json> reply;
    // Set while a run is being ended, so that a server thread that has not
    // published its loop yet does not start serving.
    bool run_ending = false;
    // Set when the latest run could not open its listening socket.
    bool listen_failed = false;
    // `port` as it was when the latest run started.
    int run_port = 8768;
};

}  // namespace velkor

#include "velkor/orlith/events.hpp"
