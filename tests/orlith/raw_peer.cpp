/*
 * Makes the WebSocket handshake over a loopback TCP connection by hand, then converts between
 * payloads and raw frame bytes. Everything received passes through one buffer: the constructor
 * leaves in it whatever followed the response headers, `fill` appends to it, and `read_frame`
 * takes a frame off its front only once the frame is complete. The frame builders only return
 * bytes, and nothing goes out until `send` is called. Failures while connecting or sending throw,
 * while a read that gets too little reports it through its return value.
 */
#include "raw_peer.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkor::testing {

namespace {

using clock = std::chrono::steady_clock;

clock::time_point deadline_after(double seconds) {
    return clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

// The deadline is checked only after a failed attempt, so even a zero timeout tries once. Each
// attempt uses a fresh socket, and the caller owns the descriptor returned.
int connect_loopback(int port, double timeout) {
    auto const deadline = deadline_after(timeout);
    for (;;) {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        if (clock::now() >= deadline) throw std::runtime_error("nothing listens on the port");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string lower(std::string text) {
    // Taking `unsigned char` matters: `std::tolower` is undefined for the negative values a plain
    // `char` may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

RawPeer::RawPeer(int port, std::string const& extensions, double timeout) : fd(connect_loopback(port, timeout)) {
    std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!extensions.empty()) request += "Sec-WebSocket-Extensions: " + extensions + "\r\n";
    send(request + "\r\n");
    auto const deadline = deadline_after(timeout);
    std::size_t end;
    while ((end = buffered.find("\r\n\r\n")) == std::string::npos) {
        double const left = std::chrono::duration<double>(deadline - clock::now()).count();
        // The response's length is unknown, so each round asks for just one byte more than is
        // buffered.
        if (!fill(buffered.size() + 1, std::max(left, 0.0))) throw std::runtime_error("no upgrade response");
    }
    // The last header line keeps its line break, so `header` finds an end for every value; the
    // blank line is dropped.
    head = buffered.substr(0, end + 2);
    buffered.erase(0, end + 4);
}

RawPeer::~RawPeer() {
    if (fd >= 0) ::close(fd);
}

std::string RawPeer::header(std::string const& name) const {
    std::string const lines = lower(head);
    // The leading line break ties the match to the start of a line. Lowering keeps the length, so
    // positions found here also hold in `head`, where the value keeps its case.
    auto const at = lines.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    auto begin = at + 2 + name.size() + 1;
    auto const end = head.find("\r\n", begin);
    while (begin < end && head[begin] == ' ') ++begin;
    return head.substr(begin, end - begin);
}

std::string RawPeer::frame(int opcode, std::string const& payload, bool masked) {
    std::string bytes;
    // The final-fragment bit is always set. The opcode is not cut to four bits, so 0x41 gives
    // 0xC1, with the first reserved bit set too.
    bytes += static_cast<char>(0x80 | opcode);
    unsigned char const mask_bit = masked ? 0x80 : 0x00;
    std::size_t const n = payload.size();
    if (n < 126) {
        bytes += static_cast<char>(mask_bit | n);
    } else if (n < 65536) {
        // 126 announces a two-byte length, high byte first: 300 masked bytes give 0xFE 0x01 0x2C.
        bytes += static_cast<char>(mask_bit | 126);
        bytes += static_cast<char>(n >> 8);
        bytes += static_cast<char>(n & 0xff);
    } else {
        bytes += static_cast<char>(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((n >> shift) & 0xff);
    }
    if (!masked) return bytes + payload;
    char const key[4] = {0x12, 0x34, 0x56, 0x78};
    bytes.append(key, 4);
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(payload[i] ^ key[i % 4]);
    return bytes;
}

// Uses the eight-byte length form even for small lengths, and ends with the same masking key as
// `frame`.
std::string RawPeer::text_header(unsigned long long length) {
    std::string bytes{static_cast<char>(0x81), static_cast<char>(0x80 | 127)};
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
    return bytes + std::string("\x12\x34\x56\x78", 4);
}

void RawPeer::send(std::string const& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default
        // kill the process. A call may also accept only part of the bytes, hence the loop.
        ssize_t const n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the server ended the connection");
        done += static_cast<std::size_t>(n);
    }
}

// `size` counts the whole buffer, not the bytes still to come. On false, whatever arrived stays
// buffered.
bool RawPeer::fill(std::size_t size, double timeout) {
    auto const deadline = deadline_after(timeout);
    while (buffered.size() < size) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        int const n = ::poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno != EINTR) return false;
        // A time-out or an interrupted wait goes back to the deadline check.
        if (n <= 0) continue;
        char chunk[65536];
        ssize_t const got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffered.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<RawPeer::Frame> RawPeer::read_frame(double timeout) {
    // Server frames are never masked.
    if (!fill(2, timeout)) return std::nullopt;
    // Reads `buffered` by reference, so it also sees bytes added by later fills. The cast keeps
    // bytes from 0x80 up from turning negative in the length sum.
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(buffered[i]); };
    Frame frame;
    frame.fin = (byte(0) & 0x80) != 0;
    frame.rsv1 = (byte(0) & 0x40) != 0;
    frame.opcode = byte(0) & 0x0f;
    std::size_t header = 2;
    unsigned long long length = byte(1) & 0x7f;
    if (length >= 126) {
        std::size_t const extra = length == 126 ? 2 : 8;
        if (!fill(2 + extra, timeout)) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < extra; ++i) length = (length << 8) | byte(2 + i);
        header += extra;
    }
    // Each fill gets the full timeout anew. Nothing has been erased yet, so after a failure the
    // next call parses the same frame from its start.
    if (!fill(header + length, timeout)) return std::nullopt;
    frame.payload = buffered.substr(header, length);
    buffered.erase(0, header + length);
    return frame;
}

}  // namespace velkor::testing
