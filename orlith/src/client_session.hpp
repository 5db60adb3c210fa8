#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "link_stream.hpp"

namespace velkor::orlith {

class LiveApp;

// One WebSocket connection of the live link, on the server thread. Outgoing
// messages wait in a queue and are written one text frame each; while more
// than `max_unsent_bytes` wait that the socket could not take (the client
// does not read), a new message is dropped. Once the server's close frame is
// out, the session no longer counts as the client, and its socket is closed
// when the client does not end the connection within a short time.
class ClientSession : public std::enable_shared_from_this<ClientSession> {
public:
    static constexpr std::size_t max_message_bytes = 10485760;
    static constexpr std::size_t max_unsent_bytes = 65536;

    ClientSession(boost::asio::ip::tcp::socket socket, LiveApp& app);

    // Completes the handshake for the upgrade request, then asks the app
    // whether this socket becomes the client.
    void start(boost::beast::http::request<boost::beast::http::string_body> request);

    // Queues one text frame; false when it was dropped.
    bool send(std::shared_ptr<std::string const> text);

    // Closes the TCP connection without a close frame once the queued frames
    // are written (or at once when they do not go out within a short time).
    void close_after_flush();
    // Closes the TCP connection at once.
    void close();

    std::size_t unsent_bytes() const { return unsent; }

private:
    void on_accept(boost::beast::error_code ec);
    void refuse();
    void read();
    void on_read(boost::beast::error_code ec);
    void on_close_sent();
    // Bytes the socket's send buffer can still take now; 0 when unknown.
    std::size_t socket_room();
    void write_next();
    void on_write(boost::beast::error_code ec);
    // Tells the app, once, that this accepted client is gone.
    void leave();

    boost::beast::websocket::stream<LinkStream> ws;
    boost::beast::flat_buffer buffer;
    // Ends a closing that waits on the client: a flush or an unanswered close frame.
    boost::asio::steady_timer close_deadline;
    std::deque<std::shared_ptr<std::string const>> outbox;
    std::size_t unsent = 0;
    bool writing = false;
    bool accepted = false;
    bool closing = false;
    bool closed = false;
    LiveApp& app;
};

}  // namespace velkor::orlith
