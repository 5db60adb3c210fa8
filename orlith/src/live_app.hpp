#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velkor::orlith {

class ClientSession;
class HttpSession;

// The server application of one live-link run, on the server thread: the
// listening socket, the sessions it accepted, and a short timer that notices
// signal requests to stop listening. Everything here runs on that thread.
class LiveApp {
public:
    // What the owner of the run is told, on the server thread.
    struct Hooks {
        // A socket completed the WebSocket handshake; false refuses it.
        std::function<bool(std::shared_ptr<ClientSession> const&)> open;
        // A complete message from an accepted client.
        std::function<void(std::string const&)> message;
        // An accepted client is gone: its connection ended, or the server's
        // close frame went out (the session then closes itself).
        std::function<void(ClientSession const*)> close;
    };

    LiveApp(boost::asio::io_context& loop, Hooks hooks);
    LiveApp(LiveApp const&) = delete;
    LiveApp& operator=(LiveApp const&) = delete;

    // Listens on all interfaces (IPv6 dual stack, or IPv4 where IPv6 is not
    // available) and starts accepting. A port that is taken fails.
    bool listen(int port);
    // Stops accepting; the listening socket is closed at most once.
    void close_listener();
    // Closes every session except `keep` at once.
    void close_sessions_except(ClientSession const* keep);

    boost::asio::io_context& loop() { return loop_; }
    Hooks const& hooks() const { return hooks_; }

    // Sessions register themselves so that they can be closed with the run.
    void track(std::weak_ptr<HttpSession> session);
    void track(std::weak_ptr<ClientSession> session);

private:
    void accept();
    void watch_signals();

    boost::asio::io_context& loop_;
    Hooks hooks_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor;
    boost::asio::steady_timer watch_timer;
    unsigned close_requests_at_start = 0;
    std::vector<std::weak_ptr<HttpSession>> http_sessions;
    std::vector<std::weak_ptr<ClientSession>> client_sessions;
};

}  // namespace velkor::orlith
