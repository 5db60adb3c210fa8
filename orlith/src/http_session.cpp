/*
 * Serves plain HTTP on one connection in a loop: read_request() waits for a request, on_read()
 * judges it, and respond() writes the answer and starts the next read if the connection is kept.
 * An upgrade request leaves the loop, as the socket moves on to a ClientSession. Pending reads and
 * writes hold a shared pointer to the session, which keeps it alive between steps.
 */
#include "http_session.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "client_session.hpp"
#include "live_app.hpp"

namespace velkor::orlith {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {
// A connection that sends no complete request within this time is closed.
constexpr auto request_timeout = std::chrono::seconds(30);
// Upgrade requests carry no body; a ping carries none either.
constexpr std::uint64_t max_request_body = 65536;

// Without a '?', find() returns npos and the whole target stays; "/ping?x=1" gives "/ping".
std::string_view path_of(std::string_view target) {
    return target.substr(0, target.find('?'));
}
}  // namespace

HttpSession::HttpSession(tcp::socket socket, LiveApp& app) : stream(std::move(socket)), app(app) {}

// A shared_ptr must already own the session, since read_request() calls shared_from_this(); the
// constructor therefore cannot begin reading.
void HttpSession::start() { read_request(); }

void HttpSession::close() {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
}

void HttpSession::read_request() {
    // A parser takes one message only, so each request gets a new one. The buffer stays, as it may
    // already hold bytes of the next request.
    parser.emplace();
    parser->body_limit(max_request_body);
    stream.expires_after(request_timeout);
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void HttpSession::on_read(beast::error_code ec) {
    if (ec) {
        // The peer left, timed out or sent something that is no HTTP request.
        close();
        return;
    }
    auto request = parser->release();
    if (beast::websocket::is_upgrade(request)) {
        stream.expires_never();
        auto session = std::make_shared<ClientSession>(stream.release_socket(), app);
        // Tracked before it starts, so that closing the run's sessions reaches it from the
        // beginning.
        app.track(session);
        session->start(std::move(request));
        return;
    }
    bool const ping = request.method() == http::verb::head && path_of(std::string_view(request.target().data(), request.target().size())) == "/ping";
    respond(ping, request.version(), request.keep_alive());
}

void HttpSession::respond(bool ping, unsigned version, bool keep_alive) {
    auto response = std::make_shared<http::response<http::empty_body>>(
        ping ? http::status::ok : http::status::not_found, version);
    if (ping) response->set(http::field::content_type, "text/html; charset=utf-8");
    response->keep_alive(keep_alive);
    response->content_length(0);
    stream.expires_after(request_timeout);
    // The write only refers to the response, so the handler holds it until the write is done.
    http::async_write(stream, *response,
                      [self = shared_from_this(), response, keep_alive](beast::error_code ec, std::size_t) {
                          if (ec || !keep_alive) {
                              self->close();
                              return;
                          }
                          self->read_request();
                      });
}

}  // namespace velkor::orlith
