// The live link without an application: construction, time-outs, taken ports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <velkor/error.hpp>
#include <velkor/orlith.hpp>

#include "live_client.hpp"
#include "support/error_of.hpp"

using velkor::Orlith;
using velkor::VelkorError;
namespace t = velkor::testing;

namespace {

// A socket of another program that listens on `port` (all IPv4 interfaces).
class PortTaker {
public:
    // Does not throw when the port cannot be had: the outcome is left in `taken`, which a test
    // must check before it relies on the port being blocked.
    explicit PortTaker(int port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int const on = 1;  // connections of earlier cases may linger in TIME_WAIT
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
    }
    ~PortTaker() { close(fd); }
    int fd;
    bool taken;
};

}  // namespace

// Thread counts are compared with the count at the start, since the test process may already run
// threads of its own.
TEST(OrlithConnection, WithoutAutoConnectNothingRuns) {
    int const threads = t::thread_count();
    auto orlith = std::make_unique<Orlith>(false, 3.0);
    EXPECT_EQ(t::thread_count(), threads);
    EXPECT_FALSE(orlith->is_connected());
    EXPECT_EQ(orlith->port, 8768);
    EXPECT_DOUBLE_EQ(orlith->speedup, 1.0);
    EXPECT_DOUBLE_EQ(orlith->frame_period, 0.01667);

    // Sending without a connection throws. The error carries category and message separately, and
    // what() wraps both in its own layout.
    auto const e = t::error_of([&] { orlith->send_message({{"key", "reset"}, {"value", ""}}); });
    EXPECT_EQ(e.category, "orlith");
    EXPECT_EQ(e.message, "Orlith is not connected.");
    EXPECT_STREQ(e.what(), "\n[velkor.exception.orlith]\n\tOrlith is not connected.\n");

    // This is the reset of the unique_ptr, which destroys the object, not the reset message that
    // Orlith itself can send.
    orlith.reset();
    EXPECT_EQ(t::thread_count(), threads);
}

TEST(OrlithConnection, AutoConnectTimesOutWithoutApplication) {
    int const threads = t::thread_count();
    int const sockets = t::socket_count();
    t::expect_error([] { Orlith orlith(true, 0.5); }, "orlith",
                    "Timeout while connecting to Orlith Live at port '8768'.");
    // The failed run has ended: its thread and listening socket are gone.
    EXPECT_EQ(t::thread_count(), threads);
    EXPECT_EQ(t::socket_count(), sockets);
    t::LiveClient client;
    // The port is also tried from another process: nothing may accept connections there any more.
    EXPECT_EQ(client.call("probe 8768")["accepting"], false);
}

TEST(OrlithConnection, ReconnectWithoutClientReturnsFalseAndCanBeRepeated) {
    int const threads = t::thread_count();
    Orlith orlith(false);
    // Below a millisecond nothing is waited for; negative or odd values are no wait either.
    EXPECT_FALSE(orlith.reconnect(0.0005));
    EXPECT_FALSE(orlith.reconnect(0.0));
    EXPECT_FALSE(orlith.reconnect(-1.0));
    EXPECT_FALSE(orlith.reconnect(std::numeric_limits<double>::quiet_NaN()));
    // A real wait, of 200 ms, that ends without a client. The thread count below covers all five
    // attempts together.
    EXPECT_FALSE(orlith.reconnect(0.2));
    EXPECT_FALSE(orlith.is_connected());
    EXPECT_EQ(t::thread_count(), threads);
}

TEST(OrlithConnection, TakenPortFailsListeningWithItsOwnError) {
    // Has to hold the port before any Orlith tries to listen, and keeps it until the test ends.
    PortTaker other(8768);
    ASSERT_TRUE(other.taken) << "port 8768 is in use on this machine";
    int const threads = t::thread_count();

    // Listening fails at once instead of waiting out the time-out.
    t::expect_error([] { Orlith orlith(true, 60.0); }, "orlith", "Failed to open socket for Orlith Live.");

    // The same failure through reconnect is reported as false, where the constructor throws.
    Orlith orlith(false);
    EXPECT_FALSE(orlith.reconnect(60.0));
    EXPECT_FALSE(orlith.is_connected());
    EXPECT_EQ(t::thread_count(), threads);
}

TEST(OrlithConnection, InvalidPortFailsListening) {
    Orlith orlith(false);
    // The values must be refused as they are, not cut to 16 bits: 65536 and 1 << 20 (1048576)
    // would both become 0, which asks the system for any free port, and -1 would become 65535, so
    // listening could succeed on a port nobody asked for.
    for (int port : {-1, 65536, 1 << 20}) {
        orlith.port = port;
        EXPECT_FALSE(orlith.reconnect(60.0)) << port;
    }
}

TEST(OrlithConnection, SecondServerOnTheSamePortCannotListen) {
    Orlith first(false);
    t::LiveClient client;
    // Posted without waiting for the answer, because the client can only connect once reconnect
    // below is listening. The answer is collected after that.
    client.post("connect 8768 20");
    ASSERT_TRUE(first.reconnect(20.0));
    ASSERT_EQ(client.answer()["ok"], true);

    Orlith second(false);
    EXPECT_FALSE(second.reconnect(60.0));
    // The failed attempt must leave the first server's connection alone.
    EXPECT_TRUE(first.is_connected());
}
