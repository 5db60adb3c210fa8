#pragma once

#include <memory>

namespace boost::asio {
class io_context;
}

namespace velkor {

namespace orlith {
class LiveApp;
class ClientSession;
}  // namespace orlith

// The connection record of one live-link server run. It is made on the server
// thread and its members belong to that thread; other threads read them only
// under the lock of the Orlith object that holds the record.
struct WebSocket {
    // Per-socket user data of the WebSocket route; nothing reads it.
    struct Data {};

    // The server application: listening sockets and every open session.
    std::shared_ptr<orlith::LiveApp> app;
    // The current client; empty when there is none.
    std::shared_ptr<orlith::ClientSession> client;
    // The event loop of the server thread; null once the loop has ended.
    boost::asio::io_context* loop = nullptr;
};

}  // namespace velkor
