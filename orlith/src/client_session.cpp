#include "client_session.hpp"

#include <chrono>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include "live_app.hpp"
#include "velkor/log.hpp"

namespace velkor::orlith {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {
constexpr auto handshake_timeout = std::chrono::seconds(10);
// Without data from the client for this long, the connection is closed; a
// ping goes out half-way so that a live client always has something to answer.
constexpr auto idle_timeout = std::chrono::seconds(120);
// How long queued frames may take to go out before a closing goes ahead anyway.
constexpr auto flush_timeout = std::chrono::seconds(2);
// How long a client may take to end the connection after the server's close
// frame; a client that broke the protocol may never answer it.
constexpr auto close_answer_timeout = std::chrono::seconds(2);
}  // namespace

ClientSession::ClientSession(tcp::socket socket, LiveApp& app)
    : ws(std::move(socket)), close_deadline(app.loop()), app(app) {}

void ClientSession::start(beast::http::request<beast::http::string_body> request) {
    websocket::stream_base::timeout timeouts;
    timeouts.handshake_timeout = handshake_timeout;
    timeouts.idle_timeout = idle_timeout;
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    // A client's offer of permessage-deflate is taken, so that it may send
    // its replies (camera images) compressed; the limit below applies to
    // their inflated size. The server keeps no compression window between
    // messages (as a compressor shared by all connections cannot), and its
    // own messages go out uncompressed: at level 0 deflate carries their
    // bytes unchanged in stored blocks, so a playback frame costs no
    // compression work. (Beast in Boost 1.74 has no switch to leave a
    // message out of the extension once it is taken.)
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    deflate.server_no_context_takeover = true;
    deflate.compLevel = 0;
    ws.set_option(deflate);
    ws.read_message_max(max_message_bytes);
    ws.auto_fragment(false);
    ws.text(true);
    beast::get_lowest_layer(ws).on_close_sent = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->on_close_sent();
    };
    ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void ClientSession::on_accept(beast::error_code ec) {
    if (ec || closed) {
        close();
        return;
    }
    if (!app.hooks().open(shared_from_this())) {
        refuse();
        return;
    }
    accepted = true;
    read();
}

void ClientSession::refuse() {
    // A close frame without status code or reason; the first client stays.
    closing = true;
    ws.async_close(websocket::close_reason{}, [self = shared_from_this()](beast::error_code) { self->close(); });
}

void ClientSession::read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void ClientSession::on_read(beast::error_code ec) {
    if (ec) {
        if (ec == websocket::error::message_too_big)
            log::warn("orlith", "Closed the connection to Orlith Live: a message exceeded " +
                                    std::to_string(max_message_bytes) + " bytes.");
        close();
        return;
    }
    std::string const payload = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    app.hooks().message(payload);
    if (!closed) read();
}

void ClientSession::on_close_sent() {
    if (closed) return;
    // The connection is over for everyone at once; only the wait for the
    // client's end of it goes on, for a bounded time.
    closing = true;
    leave();
    close_deadline.expires_after(close_answer_timeout);
    close_deadline.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->close();
    });
}

bool ClientSession::send(std::shared_ptr<std::string const> text) {
    if (closed || closing) return false;
    // Only what the socket could not take counts against the limit: the
    // frames waiting behind the write in flight, less the room the socket's
    // send buffer still has. A client that keeps reading keeps that room
    // open and loses nothing, even when a burst of frames waits here for a
    // moment; one that stops reading fills the buffer, and then no more than
    // the limit waits here.
    if (writing) {
        std::size_t const waiting = unsent - outbox.front()->size();
        if (waiting > max_unsent_bytes && waiting - max_unsent_bytes > socket_room()) return false;
    }
    unsent += text->size();
    outbox.push_back(std::move(text));
    if (!writing) write_next();
    return true;
}

std::size_t ClientSession::socket_room() {
    int const fd = beast::get_lowest_layer(ws).socket().native_handle();
    int capacity = 0;
    socklen_t length = sizeof capacity;
    int queued = 0;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &capacity, &length) != 0 || ::ioctl(fd, TIOCOUTQ, &queued) != 0)
        return 0;
    return capacity > queued ? static_cast<std::size_t>(capacity - queued) : 0;
}

void ClientSession::write_next() {
    if (outbox.empty() || closed) return;
    writing = true;
    ws.async_write(boost::asio::buffer(*outbox.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void ClientSession::on_write(beast::error_code ec) {
    writing = false;
    if (!outbox.empty()) {
        unsent -= outbox.front()->size();
        outbox.pop_front();
    }
    if (ec) {
        outbox.clear();
        unsent = 0;
        return;  // the pending read reports the end of the connection
    }
    if (!outbox.empty()) {
        write_next();
    } else if (closing && accepted) {
        close();
    }
}

void ClientSession::close_after_flush() {
    if (closed) return;
    closing = true;
    if (!writing) {
        close();
        return;
    }
    close_deadline.expires_after(flush_timeout);
    close_deadline.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->close();
    });
}

void ClientSession::close() {
    if (closed) return;
    closed = true;
    close_deadline.cancel();
    auto& stream = beast::get_lowest_layer(ws);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
    outbox.clear();
    unsent = 0;
    leave();
}

void ClientSession::leave() {
    if (accepted) {
        accepted = false;
        app.hooks().close(this);
    }
}

}  // namespace velkor::orlith
