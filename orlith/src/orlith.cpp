#include "velkor/orlith.hpp"

#include <chrono>
#include <climits>
#include <csignal>
#include <exception>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client_session.hpp"
#include "live_app.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/log.hpp"

namespace velkor {

namespace asio = boost::asio;
using orlith::ClientSession;
using orlith::LiveApp;

namespace {
std::string const not_connected = "Orlith is not connected.";
std::string const not_connected_anymore = "Orlith is not connected anymore.";
std::string const listen_failure = "Failed to open socket for Orlith Live.";

// `timeout` seconds as whole milliseconds, truncated toward zero; nothing to
// wait for below one millisecond (or for a value that is no number).
std::chrono::milliseconds wait_of(double timeout) {
    double const ms = timeout * 1000.0;
    if (!(ms >= 1.0)) return std::chrono::milliseconds(0);
    if (ms >= static_cast<double>(INT_MAX)) return std::chrono::milliseconds(INT_MAX);
    return std::chrono::milliseconds(static_cast<int>(ms));
}

template <typename T>
void fulfil(std::promise<T>& promise, T value) {
    try {
        promise.set_value(std::move(value));
    } catch (std::future_error const&) {
        // Already fulfilled: only the first answer counts.
    }
}
}  // namespace

Orlith::Orlith(bool auto_connect, double timeout) {
    if (!auto_connect) return;
    setup_ctrl_c();
    if (!reconnect(timeout)) {
        bool failed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            failed = listen_failed;
        }
        if (failed) throw VelkorError("orlith", listen_failure);
        throw VelkorError("orlith", "Timeout while connecting to Orlith Live at port '" + std::to_string(port) + "'.");
    }
}

Orlith::~Orlith() { end_run(); }

void Orlith::setup_ctrl_c() {
    std::signal(SIGINT, exit_handler);
    std::signal(SIGTERM, exit_handler);
}

bool Orlith::reconnect(double timeout) {
    if (server_thread.joinable()) {
        orlith::request_stop();
        end_run();
    }
    std::future<bool> connection;
    {
        std::lock_guard<std::mutex> lock(mutex);
        connection = connected.get_future();
        run_ending = false;
        listen_failed = false;
        run_port = port;
    }
    // A new run starts afresh: a stop requested for an earlier run (by a
    // signal or by this reconnect) must not end the playbacks of this one.
    orlith::clear_stop();
    server_thread = std::thread([this] { serve(); });

    bool result = false;
    if (connection.wait_until(std::chrono::steady_clock::now() + wait_of(timeout)) == std::future_status::ready)
        result = connection.get();
    if (!result) end_run();
    {
        std::lock_guard<std::mutex> lock(mutex);
        connected = std::promise<bool>();
    }
    return result;
}

bool Orlith::is_connected() const {
    std::lock_guard<std::mutex> lock(mutex);
    return websocket && websocket->client;
}

void Orlith::serve() {
    asio::io_context loop(1);
    auto record = std::make_shared<WebSocket>();
    LiveApp::Hooks hooks;
    hooks.open = [this](std::shared_ptr<ClientSession> const& session) { return on_open(session); };
    hooks.message = [this](std::string const& payload) { on_message(payload); };
    hooks.close = [this](ClientSession const* session) { on_close(session); };
    auto app = std::make_shared<LiveApp>(loop, std::move(hooks));

    int listen_port;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (run_ending) return;  // ended before it began
        record->app = app;
        record->loop = &loop;
        websocket = record;
        listen_port = run_port;
    }

    bool const listening = app->listen(listen_port);
    if (listening) {
        // Runs until the listener and every socket are closed. An exception
        // from a handler must not end the process; the loop resumes after it.
        for (;;) {
            try {
                loop.run();
                break;
            } catch (std::exception const& e) {
                log::error("orlith", std::string("Live-link server: ") + e.what());
            }
        }
    } else {
        log::error("orlith", listen_failure);
    }

    // Nothing may reach this loop from now on; tasks queued meanwhile are
    // discarded with it.
    std::shared_ptr<ClientSession> client;
    {
        std::lock_guard<std::mutex> lock(mutex);
        client = std::move(record->client);
        record->client.reset();
        record->loop = nullptr;
        record->app.reset();
        if (!listening) {
            listen_failed = true;
            fulfil(connected, false);
        }
    }
    client.reset();
    app.reset();
}

void Orlith::end_run() {
    if (!server_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        run_ending = true;
        if (websocket && websocket->loop) {
            WebSocket* record = websocket.get();
            // Messages queued before run first; then the client goes once they
            // are written, and with it every other socket.
            asio::post(*record->loop, [record] {
                if (record->app) record->app->close_listener();
                if (auto client = record->client) client->close_after_flush();
            });
            asio::post(*record->loop, [record] {
                if (record->app) record->app->close_sessions_except(record->client.get());
            });
        }
    }
    server_thread.join();
}

void Orlith::send_message(json const& message) const {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!websocket || !websocket->app || !websocket->client || !websocket->loop)
            throw VelkorError("orlith", not_connected);
    }
    // Serialised here, so that text that is no valid UTF-8 fails for the caller.
    std::shared_ptr<std::string const> text;
    try {
        text = std::make_shared<std::string const>(message.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (json::type_error const& e) {
        throw VelkorError("orlith", std::string("A message for Orlith Live is not valid UTF-8: ") + e.what());
    }

    std::lock_guard<std::mutex> lock(mutex);
    if (!websocket || !websocket->loop) {
        log::warn("orlith", not_connected_anymore);
        return;
    }
    WebSocket* record = websocket.get();
    asio::post(*record->loop, [record, text = std::move(text)] {
        auto client = record->client;
        if (!client) {
            log::warn("orlith", not_connected_anymore);
            return;
        }
        if (!client->send(text))
            log::debug("orlith", "Dropped a message: too many bytes wait to be sent to Orlith Live.");
    });
}

std::future<Orlith::json> Orlith::expect_reply(std::string const& key) {
    std::lock_guard<std::mutex> lock(mutex);
    // A request still waiting is abandoned with its promise. Nothing in a
    // reply tells which request it answers, so the next message with this
    // key answers this request, whenever it was sent.
    reply_key = key;
    reply = std::promise<json>();
    return reply.get_future();
}

bool Orlith::on_open(std::shared_ptr<ClientSession> const& session) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!websocket || websocket->client) return false;
    websocket->client = session;
    fulfil(connected, true);
    return true;
}

void Orlith::on_message(std::string const& payload) {
    // Anything that is no JSON object with a string "key" cannot answer a
    // request and is ignored, and so is a message nested beyond the limit.
    json message;
    try {
        message = parse_json(payload, "orlith", "message");
    } catch (std::exception const&) {
        return;
    }
    if (!message.is_object()) return;
    std::string key;
    if (auto const it = message.find("key"); it != message.end()) {
        if (!it->is_string()) return;
        key = it->get<std::string>();
    }
    // The first message with the reply key answers; a later one finds the
    // reply given and is dropped.
    std::lock_guard<std::mutex> lock(mutex);
    if (key == reply_key) fulfil(reply, std::move(message));
}

void Orlith::on_close(ClientSession const* session) {
    std::shared_ptr<ClientSession> leaving;
    std::shared_ptr<LiveApp> app;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!websocket || !websocket->client || websocket->client.get() != session) return;
        leaving = std::move(websocket->client);
        websocket->client.reset();
        app = websocket->app;
    }
    // The run ends with its client: no new client can connect, and sockets
    // that are not the client (pings, refused clients) go as well. The
    // leaving client closes its own socket, which may still wait for the
    // answer to the server's close frame.
    if (app) {
        app->close_listener();
        app->close_sessions_except(session);
    }
}

}  // namespace velkor
