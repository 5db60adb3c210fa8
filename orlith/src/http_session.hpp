#pragma once

#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace velkor::orlith {

class LiveApp;

// One accepted TCP connection until it asks for a WebSocket: answers
// HEAD "/ping" with 200, hands an upgrade request on any path to a
// ClientSession, and answers anything else with 404.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, LiveApp& app);

    void start();
    // Closes the connection at once.
    void close();

private:
    void read_request();
    void on_read(boost::beast::error_code ec);
    void respond(bool ping, unsigned version, bool keep_alive);

    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    LiveApp& app;
};

}  // namespace velkor::orlith
