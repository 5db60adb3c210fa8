#include "live_app.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>

#include "client_session.hpp"
#include "http_session.hpp"
#include "velkor/log.hpp"
#include "velkor/orlith/interrupt.hpp"

namespace velkor::orlith {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
constexpr auto watch_period = std::chrono::milliseconds(50);
constexpr int bind_retries = 20;
constexpr auto bind_retry_pause = std::chrono::milliseconds(5);

// Programs that the host process starts must not inherit the server's sockets
// (a listener held by a child would keep the port open after the run ends).
template <typename Socket>
void close_on_exec(Socket& socket) {
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
}

// Opens, binds and starts listening; the error of the first step that fails.
boost::system::error_code open_acceptor(tcp::acceptor& acceptor, tcp::endpoint const& endpoint) {
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return ec;
    close_on_exec(acceptor);
    if (endpoint.protocol() == tcp::v6()) {
        acceptor.set_option(asio::ip::v6_only(false), ec);
        if (ec) return ec;
    }
    // Lets a new run bind while connections of an earlier run linger in
    // TIME_WAIT; a socket that still listens on the port keeps it taken.
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return ec;
    acceptor.bind(endpoint, ec);
    if (ec) return ec;
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    return ec;
}

template <typename T>
void prune(std::vector<std::weak_ptr<T>>& sessions) {
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [](auto const& s) { return s.expired(); }),
                   sessions.end());
}
}  // namespace

LiveApp::LiveApp(asio::io_context& loop, Hooks hooks) : loop_(loop), hooks_(std::move(hooks)), watch_timer(loop) {}

bool LiveApp::listen(int port) {
    if (port < 0 || port > 65535) return false;
    close_requests_at_start = listener_close_requests();
    auto const port_number = static_cast<unsigned short>(port);

    auto const open = [&] {
        acceptor.emplace(loop_);
        auto ec = open_acceptor(*acceptor, tcp::endpoint(tcp::v6(), port_number));
        if (ec && ec != asio::error::address_in_use && ec != asio::error::access_denied) {
            // No IPv6 on this host: listen on all IPv4 interfaces instead.
            acceptor.emplace(loop_);
            ec = open_acceptor(*acceptor, tcp::endpoint(tcp::v4(), port_number));
        }
        return ec;
    };
    auto ec = open();
    // Right after a run on this port has ended, while the kernel still
    // takes down its last connections, the port can be reported as taken
    // for a moment (seen under load on reconnects): a few short retries ride
    // that out before it counts as taken.
    for (int retry = 0; retry < bind_retries && ec == asio::error::address_in_use; ++retry) {
        std::this_thread::sleep_for(bind_retry_pause);
        ec = open();
    }
    if (ec) {
        log::debug("orlith", "Listening on port " + std::to_string(port) + " failed: " + ec.message());
        acceptor.reset();
        return false;
    }
    accept();
    watch_signals();
    return true;
}

void LiveApp::close_listener() {
    if (!acceptor) return;
    boost::system::error_code ignored;
    acceptor->close(ignored);
    acceptor.reset();
    watch_timer.cancel();
}

void LiveApp::close_sessions_except(ClientSession const* keep) {
    // Closing a client can reach the owner's hooks, which may close sessions
    // in turn: work on copies.
    auto const https = http_sessions;
    auto const clients = client_sessions;
    for (auto const& weak : https)
        if (auto session = weak.lock()) session->close();
    for (auto const& weak : clients)
        if (auto session = weak.lock(); session && session.get() != keep) session->close();
    prune(http_sessions);
    prune(client_sessions);
}

void LiveApp::track(std::weak_ptr<HttpSession> session) {
    prune(http_sessions);
    http_sessions.push_back(std::move(session));
}

void LiveApp::track(std::weak_ptr<ClientSession> session) {
    prune(client_sessions);
    client_sessions.push_back(std::move(session));
}

void LiveApp::accept() {
    if (!acceptor) return;
    acceptor->async_accept(loop_, [this](boost::system::error_code ec, tcp::socket socket) {
        if (!acceptor) return;  // closed meanwhile
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            // Out of descriptors or a connection reset before it was taken: try
            // again shortly rather than spinning.
            log::debug("orlith", "Accepting a connection failed: " + ec.message());
            auto retry = std::make_shared<asio::steady_timer>(loop_, std::chrono::milliseconds(50));
            retry->async_wait([this, retry](boost::system::error_code) { accept(); });
            return;
        }
        close_on_exec(socket);
        auto session = std::make_shared<HttpSession>(std::move(socket), *this);
        track(session);
        session->start();
        accept();
    });
}

void LiveApp::watch_signals() {
    watch_timer.expires_after(watch_period);
    watch_timer.async_wait([this](boost::system::error_code ec) {
        if (ec || !acceptor) return;
        if (listener_close_requests() != close_requests_at_start) {
            close_listener();
            return;
        }
        watch_signals();
    });
}

}  // namespace velkor::orlith
