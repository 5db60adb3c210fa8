// The live link with a real client in another process: connection, pings,
// sending, the one-client rule, the end of a run, reconnect, destruction and
// signals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/orlith.hpp>

#include "live_client.hpp"
#include "raw_peer.hpp"
#include "support/error_of.hpp"
#include "support/wait_until.hpp"

using velkor::Orlith;
using velkor::VelkorError;
using json = nlohmann::json;
namespace t = velkor::testing;

namespace {

// Starts the client's connection attempt, then the server run that it joins.
void connect(Orlith& orlith, t::LiveClient& client, int port = 8768) {
    client.post("connect " + std::to_string(port) + " 20");
    ASSERT_TRUE(orlith.reconnect(20.0));
    auto const answer = client.answer();
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    ASSERT_TRUE(orlith.is_connected());
}

std::string received(t::LiveClient& client) {
    auto const answer = client.call("recv 10");
    EXPECT_TRUE(answer.contains("message")) << answer.dump();
    EXPECT_EQ(answer.value("text", false), true) << answer.dump();
    return answer.value("message", "");
}

// A raw peer joins a new server run of `orlith` on port 8768.
std::unique_ptr<t::RawPeer> connect_raw(Orlith& orlith, std::string const& extensions = "") {
    auto run = std::async(std::launch::async, [&orlith] { return orlith.reconnect(20.0); });
    auto peer = std::make_unique<t::RawPeer>(8768, extensions, 20.0);
    EXPECT_TRUE(run.get());
    EXPECT_EQ(peer->response().rfind("HTTP/1.1 101 ", 0), 0u) << peer->response();
    return peer;
}

}  // namespace

TEST(OrlithSession, PingAnswersHeadOnlyOnItsPath) {
    Orlith orlith(false);
    t::LiveClient client;
    connect(orlith, client);

    auto ping = client.call("http 8768 HEAD /ping");
    EXPECT_EQ(ping["status"], 200) << ping.dump();
    EXPECT_EQ(ping["headers"]["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(ping["body_length"], 0);
    EXPECT_EQ(client.call("http 8768 HEAD /ping?from=app")["status"], 200);
    // All interfaces, IPv6 as well where the host has it.
    auto const ping6 = client.call("http 8768 HEAD /ping ::1");
    std::string const error6 = ping6.value("error", "");
    bool const no_ipv6 = error6.find("Errno 97") != std::string::npos || error6.find("Errno 99") != std::string::npos;
    if (!no_ipv6) EXPECT_EQ(ping6.value("status", 0), 200) << ping6.dump();
    // Other methods and paths do not reach the ping route.
    EXPECT_EQ(client.call("http 8768 GET /ping")["status"], 404);
    EXPECT_EQ(client.call("http 8768 HEAD /other")["status"], 404);
    // Pings leave the client alone.
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithSession, MessagesArriveCompactAndInOrder) {
    Orlith orlith(false);
    t::LiveClient client;
    client.post("connect 8768 20");
    ASSERT_TRUE(orlith.reconnect(20.0));
    auto const answer = client.answer();
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    // The client offered permessage-deflate, and the server took it.
    EXPECT_EQ(answer["extensions"], json::array({"PerMessageDeflate"}));

    orlith.send_message({{"key", "A"}, {"value", {1, 2.5, true}}});
    orlith.send_message({{"key", "B"}, {"value", "Grüße"}, {"robot", "arm"}, {"element", "arm"}});
    orlith.send_message({{"key", "C"}, {"value", 1.0}});
    EXPECT_EQ(received(client), R"({"key":"A","value":[1,2.5,true]})");
    EXPECT_EQ(received(client), R"({"element":"arm","key":"B","robot":"arm","value":"Grüße"})");
    EXPECT_EQ(received(client), R"({"key":"C","value":1.0})");

    // A large message goes out whole, as one message.
    std::string const big(1 << 20, 'x');
    orlith.send_message({{"key", "big"}, {"value", big}});
    EXPECT_EQ(received(client), R"({"key":"big","value":")" + big + "\"}");
}

// The application may compress what it sends (camera images); the server's
// own frames carry their bytes unchanged, whether compression was taken or not.
TEST(OrlithSession, CompressionOfferIsTakenAndTheServersFramesStayUncompressed) {
    struct Case {
        char const* offer;
        bool taken;
    };
    std::vector<Case> const cases{
        {"", false},
        {"permessage-deflate", true},
        {"permessage-deflate; client_max_window_bits", true},
        {"permessage-deflate; server_no_context_takeover; client_no_context_takeover", true},
        {"x-unknown-extension", false},
    };
    std::string const text = R"({"key":"set-camera-image","value":")" + std::string(300, 'a') + "\"}";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.offer);
        Orlith orlith(false);
        auto const peer = connect_raw(orlith, c.offer);
        std::string const accepted = peer->header("sec-websocket-extensions");
        if (c.taken) {
            EXPECT_EQ(accepted.rfind("permessage-deflate", 0), 0u) << peer->response();
            // No compression window is kept between messages.
            EXPECT_NE(accepted.find("server_no_context_takeover"), std::string::npos) << accepted;
        } else {
            EXPECT_EQ(accepted, "") << peer->response();
        }

        orlith.send_message(json::parse(text));
        auto const frame = peer->read_frame(10.0);
        ASSERT_TRUE(frame.has_value());
        EXPECT_TRUE(frame->fin);
        EXPECT_EQ(frame->opcode, 0x1);
        // Taken, the extension frames each message as deflate data, but its
        // bytes are not compressed: they appear in the frame as they are.
        EXPECT_EQ(frame->rsv1, c.taken);
        if (c.taken) {
            EXPECT_NE(frame->payload.find(text), std::string::npos);
            EXPECT_LE(frame->payload.size(), text.size() + 16);
        } else {
            EXPECT_EQ(frame->payload, text);
        }
    }
}

TEST(OrlithSession, ApplicationMaySendCompressedReplies) {
    Orlith orlith(false);
    t::LiveClient client;
    client.post("connect 8768 20");
    ASSERT_TRUE(orlith.reconnect(20.0));
    auto const answer = client.answer();
    ASSERT_EQ(answer["extensions"], json::array({"PerMessageDeflate"})) << answer.dump();

    // The client compresses every frame it sends; a reply far larger than
    // its compressed form arrives whole.
    auto reply = orlith.expect_reply("camera-color-image");
    std::string const image(4 << 20, 'i');
    client.post(R"(send {"key":"camera-color-image","value":")" + image + "\"}");
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get()["value"], image);
    EXPECT_EQ(client.answer().value("ok", false), true);
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithSession, SendersOnSeveralThreadsKeepTheirOwnOrder) {
    Orlith orlith(false);
    t::LiveClient client;
    connect(orlith, client);

    int const senders = 4, each = 200;  // well below the limit of unsent bytes
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&orlith, s] {
            for (int i = 0; i < each; ++i) orlith.send_message({{"key", "s"}, {"value", {s, i}}});
        });
    for (auto& thread : threads) thread.join();

    std::vector<int> next(senders, 0);
    for (int n = 0; n < senders * each; ++n) {
        auto const value = json::parse(received(client))["value"];
        int const s = value[0];
        EXPECT_EQ(value[1], next[s]);
        next[s] = value[1].get<int>() + 1;
    }
    EXPECT_EQ(next, std::vector<int>(senders, each));
}

// Frames wait on the server thread while a write is in flight; a client
// that keeps reading takes them all, however many wait for a moment.
TEST(OrlithSession, ClientThatKeepsReadingLosesNothing) {
    struct Case {
        char const* name;
        int rounds;
        std::size_t large_bytes;  // a frame this large opens each round (0: none)
        int small_frames;         // small frames that follow it
    };
    std::vector<Case> const cases{
        {"a large frame, then a small one", 20, 200000, 1},
        {"a burst of small frames", 1, 0, 2000},
    };
    for (auto const& c : cases) {
        Orlith orlith(false);
        t::LiveClient client;
        connect(orlith, client);
        std::string const large(c.large_bytes, 'x');
        int const per_round = c.small_frames + (c.large_bytes > 0 ? 1 : 0);
        for (int round = 0; round < c.rounds; ++round) {
            if (c.large_bytes > 0) orlith.send_message({{"key", "large"}, {"value", large}});
            for (int i = 0; i < c.small_frames; ++i) orlith.send_message({{"key", "small"}, {"value", {round, i}}});
            // The client takes the round's frames as they come.
            auto const answer = client.call("recvtimes " + std::to_string(per_round) + " 10", 60.0);
            ASSERT_EQ(answer.value("messages", json::array()).size(), static_cast<std::size_t>(per_round))
                << c.name << ", round " << round << ": " << answer.dump().substr(0, 200);
            auto const& messages = answer["messages"];
            for (int i = 0; i < c.small_frames; ++i)
                EXPECT_EQ(json::parse(messages[per_round - c.small_frames + i].get<std::string>())["value"],
                          json::array({round, i}))
                    << c.name;
        }
        t::expect_no_more_frames(orlith, client);
    }
}

TEST(OrlithSession, InvalidUtf8FailsForTheCallerAndQueuesNothing) {
    Orlith orlith(false);
    t::LiveClient client;
    connect(orlith, client);
    try {
        orlith.send_message({{"key", "bad"}, {"value", "\xff\xfe"}});
        ADD_FAILURE() << "sent";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "orlith");
        EXPECT_NE(e.message.find("not valid UTF-8"), std::string::npos) << e.message;
    }
    orlith.send_message({{"key", "good"}});
    EXPECT_EQ(received(client), R"({"key":"good"})");
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithSession, SecondClientIsRefusedWithBareCloseFrame) {
    Orlith orlith(false);
    t::LiveClient first;
    connect(orlith, first);

    t::LiveClient second;
    auto const refused = second.call("second 8768 10");
    EXPECT_EQ(refused.value("closed", false), true) << refused.dump();
    // A close frame arrived, and it carried no status code.
    EXPECT_EQ(refused["rcvd"], 1005) << refused.dump();

    EXPECT_TRUE(orlith.is_connected());
    orlith.send_message({{"key", "still-first"}});
    EXPECT_EQ(received(first), R"({"key":"still-first"})");
    // The refused socket does not end the run.
    EXPECT_EQ(first.call("probe 8768")["accepting"], true);
}

TEST(OrlithSession, ClientLeavingEndsTheRunUntilReconnect) {
    int const threads = t::thread_count();
    int const sockets = t::socket_count();
    Orlith orlith(false);
    t::LiveClient client;
    connect(orlith, client);
    EXPECT_EQ(t::thread_count(), threads + 1);

    EXPECT_EQ(client.call("close").value("ok", false), true);
    EXPECT_TRUE(t::wait_until([&] { return !orlith.is_connected(); }));
    t::expect_error([&] { orlith.send_message({{"key", "reset"}, {"value", ""}}); },
                    "orlith", "Orlith is not connected.");
    // The listener is closed and the server thread has ended.
    EXPECT_EQ(client.call("probe 8768")["accepting"], false);
    EXPECT_TRUE(t::wait_until([&] { return t::thread_count() == threads; }));
    EXPECT_TRUE(t::wait_until([&] { return t::socket_count() == sockets; }));

    connect(orlith, client);
    orlith.send_message({{"key", "again"}});
    EXPECT_EQ(received(client), R"({"key":"again"})");
}

// A client that breaks the protocol and then neither answers the server's
// close frame nor closes its socket: it is gone for the live link as soon as
// the close frame is out, and its socket is closed after a short wait.
TEST(OrlithSession, ClientThatBreaksTheProtocolIsGoneOnceTheCloseFrameIsOut) {
    struct Case {
        char const* name;
        std::string frame;
        int close_code;
    };
    std::vector<Case> const cases{
        {"reserved opcode", t::RawPeer::frame(0x3, ""), 1002},
        {"invalid UTF-8 in a text frame", t::RawPeer::frame(0x1, "{\"key\":\"\xff\"}"), 1007},
        {"unmasked frame", t::RawPeer::frame(0x1, "{}", false), 1002},
        {"frame over the size limit", t::RawPeer::text_header(10485761), 1009},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int const threads = t::thread_count();
        int const sockets = t::socket_count();
        Orlith orlith(false);
        auto const peer = connect_raw(orlith);
        ASSERT_TRUE(orlith.is_connected());

        peer->send(c.frame);
        auto const close = peer->read_frame(10.0);
        ASSERT_TRUE(close.has_value());
        EXPECT_EQ(close->opcode, 0x8);
        ASSERT_GE(close->payload.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(close->payload[0]) << 8 | static_cast<unsigned char>(close->payload[1]),
                  c.close_code);

        // The peer stays silent. Without a client, sends fail (and so would
        // a playback) instead of going to nobody.
        EXPECT_TRUE(t::wait_until([&] { return !orlith.is_connected(); }));
        t::expect_error([&] { orlith.send_message({{"key", "reset"}, {"value", ""}}); }, "orlith",
                        "Orlith is not connected.");
        // The unanswered closing ends: the server closes the peer's socket,
        // and with it the run ends (the peer's own socket stays open).
        EXPECT_TRUE(t::wait_until([&] { return t::thread_count() == threads; }));
        EXPECT_EQ(t::socket_count(), sockets + 1);

        // The next application joins the next run.
        auto const next = connect_raw(orlith);
        orlith.send_message({{"key", "next"}});
        auto const frame = next->read_frame(10.0);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->payload, R"({"key":"next"})");
    }
}

TEST(OrlithSession, RunEndsWithItsClientDespiteIdleConnections) {
    int const threads = t::thread_count();
    Orlith orlith(false);
    t::LiveClient client;
    connect(orlith, client);
    ASSERT_EQ(client.call("hold 8768").value("ok", false), true);

    EXPECT_EQ(client.call("close").value("ok", false), true);
    // The silent connection does not keep the server thread alive.
    EXPECT_EQ(client.call("held_closed 10")["closed"], true);
    EXPECT_TRUE(t::wait_until([&] { return t::thread_count() == threads; }));
}

TEST(OrlithSession, DestructionClosesIdleConnections) {
    int const threads = t::thread_count();
    t::LiveClient client;
    {
        Orlith orlith(false);
        connect(orlith, client);
        ASSERT_EQ(client.call("hold 8768").value("ok", false), true);
        // The second client's connection is still waiting for a request when
        // the object goes.
    }
    EXPECT_EQ(client.call("held_closed 10")["closed"], true);
    EXPECT_EQ(t::thread_count(), threads);
}

TEST(OrlithSession, ReconnectListensOnTheNewPort) {
    int const port = t::free_port();
    Orlith orlith(false);
    orlith.port = port;
    t::LiveClient client;
    connect(orlith, client, port);
    EXPECT_EQ(client.call("probe 8768")["accepting"], false);
    EXPECT_EQ(client.call("http " + std::to_string(port) + " HEAD /ping")["status"], 200);
    orlith.send_message({{"key", "on-port"}});
    EXPECT_EQ(received(client), R"({"key":"on-port"})");
}

TEST(OrlithSession, RequestWithoutEndIsCutOffNotBuffered) {
    int const port = t::free_port();
    Orlith orlith(false);
    orlith.port = port;
    t::LiveClient client;
    connect(orlith, client, port);

    // A peer that streams one endless request line: the server must close the
    // connection after a bounded amount instead of holding all of it.
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string const chunk = "GET /" + std::string(65536, 'a');
    std::size_t sent = 0;
    bool refused = false;
    while (sent < (std::size_t{64} << 20)) {
        ssize_t const n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            // A full send buffer only means the server reads slowly.
            refused = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    char byte = 0;
    ssize_t const answer = refused ? 0 : ::recv(fd, &byte, 1, 0);
    bool const closed = answer == 0 || (answer < 0 && errno == ECONNRESET);
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(sent, std::size_t{64} << 20);
    // The client is untouched.
    EXPECT_TRUE(orlith.is_connected());
    orlith.send_message({{"key", "still"}});
    EXPECT_EQ(received(client), R"({"key":"still"})");
}

TEST(OrlithSession, ReconnectWhileConnectedReplacesTheRun) {
    int const threads = t::thread_count();
    Orlith orlith(false);
    t::LiveClient old_client;
    connect(orlith, old_client);

    t::LiveClient new_client;
    connect(orlith, new_client);
    // The earlier client was cut off when its run ended.
    auto const ended = old_client.call("wait_closed 10");
    EXPECT_EQ(ended.value("closed", false), true) << ended.dump();
    orlith.send_message({{"key", "new"}});
    EXPECT_EQ(received(new_client), R"({"key":"new"})");
    EXPECT_EQ(t::thread_count(), threads + 1);
}

TEST(OrlithSession, DestructionSendsQueuedMessagesThenDropsTheConnection) {
    int const threads = t::thread_count();
    int const sockets = t::socket_count();
    t::LiveClient client;
    {
        Orlith orlith(false);
        connect(orlith, client);
        for (int i = 0; i < 50; ++i) orlith.send_message({{"key", "m"}, {"value", i}});
    }
    // Everything handed over before the destructor arrives, in order.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(received(client), R"({"key":"m","value":)" + std::to_string(i) + "}");
    // Then the TCP connection ends without a close frame.
    auto const ended = client.call("wait_closed 10");
    EXPECT_EQ(ended.value("closed", false), true) << ended.dump();
    EXPECT_TRUE(ended["rcvd"].is_null()) << ended.dump();
    EXPECT_EQ(ended["code"], 1006);
    EXPECT_EQ(t::thread_count(), threads);
    EXPECT_EQ(t::socket_count(), sockets);

    // The port is free again.
    Orlith next(false);
    t::LiveClient other;
    connect(next, other);
}

TEST(OrlithSession, SignalStopsListeningButKeepsTheClient) {
    t::LiveClient client;
    client.post("connect 8768 20");
    Orlith orlith(true, 20.0);  // installs the handler of SIGINT and SIGTERM
    ASSERT_EQ(client.answer().value("ok", false), true);
    ASSERT_FALSE(velkor::orlith::stop_requested());

    ASSERT_EQ(std::raise(SIGINT), 0);  // the process goes on
    EXPECT_TRUE(velkor::orlith::stop_requested());
    EXPECT_TRUE(t::wait_until([&] { return client.call("probe 8768")["accepting"] == false; }));
    EXPECT_TRUE(orlith.is_connected());
    orlith.send_message({{"key", "after-signal"}});
    EXPECT_EQ(received(client), R"({"key":"after-signal"})");

    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(orlith.is_connected());

    // A new run starts with the stop flag cleared, so later playbacks run.
    t::LiveClient next;
    connect(orlith, next);
    EXPECT_FALSE(velkor::orlith::stop_requested());
}

TEST(OrlithSession, NewRunClearsTheStopFlag) {
    Orlith orlith(false);
    velkor::orlith::request_stop();
    t::LiveClient client;
    connect(orlith, client);
    EXPECT_FALSE(velkor::orlith::stop_requested());
    // Also a reconnect that ends a run (and so stops its playbacks) leaves
    // the flag clear for the next run.
    EXPECT_FALSE(orlith.reconnect(0.0));
    EXPECT_FALSE(velkor::orlith::stop_requested());
}
