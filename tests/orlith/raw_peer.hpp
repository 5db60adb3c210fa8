#pragma once

#include <optional>
#include <string>

namespace velkor::testing {

// A WebSocket client on a plain loopback socket, in this process: it writes
// exactly the bytes a test gives it (frames a well-behaved client would never
// send included) and reads exactly what the server sends. It never answers
// anything by itself, and its socket stays open until it is destroyed.
class RawPeer {
public:
    struct Frame {
        bool fin = false;
        bool rsv1 = false;
        int opcode = 0;
        std::string payload;
    };

    // Connects to `port`, retrying for up to `timeout` seconds while nothing
    // listens, and sends an upgrade request with the given
    // Sec-WebSocket-Extensions value (none when empty). `response()` holds
    // the server's answer: its status line and headers.
    RawPeer(int port, std::string const& extensions, double timeout);
    ~RawPeer();
    RawPeer(RawPeer const&) = delete;
    RawPeer& operator=(RawPeer const&) = delete;

    std::string const& response() const { return head; }
    // The value of a response header (name in lower case); empty when absent.
    std::string header(std::string const& name) const;

    // One frame as a client writes it: masked unless `masked` is false.
    static std::string frame(int opcode, std::string const& payload, bool masked = true);
    // The header of a masked text frame that announces `length` payload bytes.
    static std::string text_header(unsigned long long length);

    void send(std::string const& bytes);
    // The next frame from the server; none when it does not come in time or
    // the connection ends first.
    std::optional<Frame> read_frame(double timeout);

private:
    // Reads until `size` bytes are buffered; false when they do not come.
    bool fill(std::size_t size, double timeout);

    int fd = -1;
    std::string head;
    std::string buffered;
};

}  // namespace velkor::testing
