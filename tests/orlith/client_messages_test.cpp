// What the client sends: replies matched by "key", and input that must not
// disturb the server (malformed, oversized, deeply nested); and a client
// that does not read.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <velkor/orlith.hpp>

#include "live_client.hpp"
#include "support/wait_until.hpp"

using velkor::Orlith;
using json = nlohmann::json;
namespace t = velkor::testing;

namespace {

void open_connection(Orlith& orlith, t::LiveClient& client, std::string const& max_queue = "") {
    client.post("connect 8768 20 " + max_queue);
    ASSERT_TRUE(orlith.reconnect(20.0));
    auto const answer = client.answer();
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
}

// Runs a command of the test client that must succeed.
void call_ok(t::LiveClient& client, std::string const& command) {
    auto const answer = client.call(command, 60.0);
    ASSERT_EQ(answer.value("ok", false), true) << command.substr(0, 80) << ": " << answer.dump();
}

json reply_of(std::future<json>& reply) {
    if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply";
        return nullptr;
    }
    return reply.get();
}

}  // namespace

TEST(OrlithClientMessages, FirstMessageWithTheReplyKeyAnswers) {
    Orlith orlith(false);
    t::LiveClient client;
    open_connection(orlith, client);

    auto reply = orlith.expect_reply("joint-position");
    // None of these answers the request, and none disturbs the server.
    call_ok(client, "send not json at all");
    call_ok(client, "send {\"key\": \"joint-position\",");
    call_ok(client, "send [\"joint-position\"]");
    call_ok(client, "send \"joint-position\"");
    call_ok(client, "send {\"key\": 5, \"value\": [9]}");
    call_ok(client, "send {\"key\": null}");
    call_ok(client, "send {\"value\": [9]}");
    call_ok(client, "send {\"key\": \"joint-positions\", \"value\": [9]}");
    call_ok(client, "send {\"key\": \"joint-position\" /* comment */, \"value\": [9]}");
    call_ok(client, "send {\"key\": \"joint-position\", \"value\": [0.0, 1.5], \"extra\": 1}");
    call_ok(client, "send {\"key\": \"joint-position\", \"value\": [7]}");
    EXPECT_EQ(reply_of(reply), json::parse(R"({"key":"joint-position","value":[0.0,1.5],"extra":1})"));

    // A binary frame answers as well as a text frame.
    auto image = orlith.expect_reply("camera-color-image");
    call_ok(client, "sendbin {\"key\": \"camera-color-image\", \"value\": \"abc\"}");
    EXPECT_EQ(reply_of(image)["value"], "abc");
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithClientMessages, MessagesWithoutPendingRequestAreIgnored) {
    Orlith orlith(false);
    t::LiveClient client;
    open_connection(orlith, client);
    call_ok(client, "send {\"value\": 1}");
    call_ok(client, "send {\"key\": \"\"}");
    auto reply = orlith.expect_reply("joint-position");
    call_ok(client, "send {\"key\": \"joint-position\", \"value\": [2]}");
    EXPECT_EQ(reply_of(reply)["value"], json::array({2}));
}

TEST(OrlithClientMessages, LargestMessagePassesAndDeepNestingIsHarmless) {
    Orlith orlith(false);
    t::LiveClient client;
    open_connection(orlith, client);

    call_ok(client, "sendnested 2000000");
    auto reply = orlith.expect_reply("camera-depth-image");
    call_ok(client, "sendsize 10485760 camera-depth-image");
    auto const answer = reply_of(reply);
    EXPECT_EQ(answer.dump().size(), 10485760u);
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithClientMessages, OversizedMessageClosesTheConnectionNotTheProcess) {
    int const threads = t::thread_count();
    Orlith orlith(false);
    t::LiveClient client;
    open_connection(orlith, client);

    auto reply = orlith.expect_reply("camera-depth-image");
    // The server may close before the client has finished sending.
    auto const sent = client.call("sendsize 10485761 camera-depth-image", 60.0);
    if (!sent.value("ok", false)) EXPECT_NE(sent.value("error", "").find("1009"), std::string::npos) << sent.dump();
    auto const closed = client.call("recv 20");
    EXPECT_EQ(closed.value("closed", false), true) << closed.dump();
    EXPECT_EQ(closed["code"], 1009) << closed.dump();  // message too big
    EXPECT_TRUE(t::wait_until([&] { return !orlith.is_connected(); }));
    EXPECT_NE(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_TRUE(t::wait_until([&] { return t::thread_count() == threads; }));

    // The object is as good as new.
    open_connection(orlith, client);
    orlith.send_message({{"key", "fine"}});
    EXPECT_EQ(client.call("recv 10").value("message", ""), R"({"key":"fine"})");
}

TEST(OrlithClientMessages, SlowClientLosesMessagesNotTheConnection) {
    Orlith orlith(false);
    t::LiveClient client;
    // The client keeps at most one unread message, so its socket fills up.
    open_connection(orlith, client, "1");

    int const count = 600;
    std::string const pad(65536, 'p');
    for (int i = 0; i < count; ++i) orlith.send_message({{"key", "frame"}, {"value", i}, {"pad", pad}});

    std::vector<int> numbers;
    for (int i = 0; i < count + 1; ++i) {
        auto const answer = client.call("recv 3");
        if (!answer.contains("message")) break;
        numbers.push_back(json::parse(answer["message"].get<std::string>())["value"].get<int>());
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_LT(numbers.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_LT(numbers[i - 1], numbers[i]);

    // Once the client has caught up, messages get through again.
    EXPECT_TRUE(orlith.is_connected());
    orlith.send_message({{"key", "caught-up"}});
    EXPECT_EQ(client.call("recv 10").value("message", ""), R"({"key":"caught-up"})");
}

TEST(OrlithClientMessages, AMessageWhoseKeyEqualsTheReplyKeyAnswersAlsoWhenBothAreEmpty) {
    Orlith orlith(false);
    t::LiveClient client;
    open_connection(orlith, client);
    // A message's "key" (the empty string when it has none) fulfils the
    // reply when it equals reply_key: same length, same bytes.
    struct Case {
        char const* name;
        char const* reply_key;
        char const* message;
        bool fulfils;
    };
    std::vector<Case> const cases{
        {"empty key, empty reply key", "", R"({"key": "", "value": 1})", true},
        {"no key counts as the empty string", "", R"({"value": 2})", true},
        {"a key against an empty reply key", "", R"({"key": "joint-position", "value": 3})", false},
        {"an empty key against a reply key", "joint-position", R"({"key": "", "value": 4})", false},
        {"equal keys", "joint-position", R"({"key": "joint-position", "value": 5})", true},
    };
    for (auto const& c : cases) {
        auto reply = orlith.expect_reply(c.reply_key);
        call_ok(client, std::string("send ") + c.message);
        // Messages are handled in order: a marker that does answer comes
        // first in the reply exactly when the case's message did not.
        if (!c.fulfils) {
            call_ok(client, "send " + json{{"key", c.reply_key}, {"value", "marker"}}.dump());
            EXPECT_EQ(reply_of(reply)["value"], "marker") << c.name;
            continue;
        }
        EXPECT_EQ(reply_of(reply), json::parse(c.message)) << c.name;
    }
}
