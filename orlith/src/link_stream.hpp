#pragma once

#include <functional>
#include <utility>

#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace velkor::orlith {

// The TCP stream under a client's WebSocket connection. However a closing
// begins (the client's close frame, a protocol error the server answers, or
// the server's own close), the WebSocket layer tears the TCP connection down
// right after its close frame has gone out, and then waits for the client to
// end its side, which a dead client never does. `on_close_sent` is told once,
// when that teardown begins.
class LinkStream : public boost::beast::tcp_stream {
public:
    using boost::beast::tcp_stream::tcp_stream;

    std::function<void()> on_close_sent;
};

// The WebSocket layer finds this teardown by argument-dependent lookup.
template <typename Handler>
void async_teardown(boost::beast::role_type role, LinkStream& stream, Handler&& handler) {
    if (auto notify = std::exchange(stream.on_close_sent, nullptr)) notify();
    boost::beast::async_teardown(role, static_cast<boost::beast::tcp_stream&>(stream),
                                 std::forward<Handler>(handler));
}

}  // namespace velkor::orlith
