// Playback and requests with a real client in another process: the frames of
// a played trajectory (which samples, in which order, at which pace), what
// ends a playback, and requests answered by the replies that come while they wait.
#include <limits>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/orlith.hpp>
#include <velkor/robots/catalogue.hpp>
#include <velkor/robots/dual_arm.hpp>

#include "live_client.hpp"
#include "named_panda.hpp"
#include "support/error_of.hpp"

using velkor::Orlith;
using velkor::VelkorError;
using json = nlohmann::json;
namespace t = velkor::testing;
using Clock = std::chrono::steady_clock;

namespace {

void send(t::LiveClient& client, std::string const& text) {
    auto const answer = client.call("send " + text);
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
}

// Samples every `step` seconds up to `duration`; sample i holds the position [i].
velkor::Trajectory counting_trajectory(double step, int samples) {
    velkor::Trajectory trajectory(1);
    for (int i = 0; i < samples; ++i) {
        trajectory.times.push_back(i * step);
        trajectory.positions.push_back({static_cast<double>(i)});
        trajectory.velocities.push_back({0.0});
        trajectory.accelerations.push_back({0.0});
    }
    trajectory.duration = trajectory.times.back();
    return trajectory;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }


}  // namespace

TEST(OrlithPlayback, FrameShowsTheFirstSampleAfterTheClock) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    Orlith::Events events;
    events.emplace(0.0, Orlith::Events::set_material("a", nullptr));
    auto const start = Clock::now();
    orlith.run_trajectory(counting_trajectory(0.01, 3), events, false, nullptr);
    // Three frames, woken 16, 33 and 50 ms after the start.
    EXPECT_GE(seconds_since(start), 0.050);
    orlith.reset();
    EXPECT_EQ(t::next_frame(client), R"({"key":"set-joint-position","value":[1.0]})");
    EXPECT_EQ(t::next_frame(client), R"({"key":"set-material","value":"aMaterial"})");
    EXPECT_EQ(t::next_frame(client), R"({"key":"set-joint-position","value":[2.0]})");
    EXPECT_EQ(t::next_frame(client), R"({"key":"reset","value":""})");
}

TEST(OrlithPlayback, ClientSeesEverySampleInOrderAtTheTrajectorysPace) {
    struct Case {
        double speedup;
        int frames;  // frames whose clock is below the last sample time of 1 s
    };
    for (auto const c : {Case{1.0, 60}, Case{2.0, 30}}) {
        Orlith orlith(false);
        orlith.speedup = c.speedup;
        t::LiveClient client;
        t::connect_client(orlith, client);
        // The client takes the frames as they come.
        client.post("recvtimes " + std::to_string(c.frames) + " 10");
        auto const start = Clock::now();
        orlith.run_trajectory(counting_trajectory(0.05, 21), {}, false, nullptr);
        double const nominal = (c.frames + 1) * orlith.frame_period;
        EXPECT_GE(seconds_since(start), nominal - 0.002) << c.speedup;

        auto const answer = client.answer();
        ASSERT_FALSE(answer.contains("incomplete")) << answer.dump();
        std::vector<double> shown;
        for (auto const& message : answer["messages"])
            shown.push_back(json::parse(message.get<std::string>())["value"][0].get<double>());
        EXPECT_EQ(shown.front(), 1.0);
        EXPECT_EQ(shown.back(), 20.0);
        for (std::size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GE(shown[i], shown[i - 1]);
            EXPECT_LE(shown[i], shown[i - 1] + 1.0) << "a sample was skipped";
        }
        // The client sees the frames spread over the trajectory's wall time:
        // at least half of it between the first frame and the last, whatever
        // the machine's load.
        double const span = answer["times"].back().get<double>() - answer["times"].front().get<double>();
        EXPECT_GE(span, 0.5 * (c.frames - 1) * orlith.frame_period) << c.speedup;
        t::expect_no_more_frames(orlith, client);
    }
}

// Whatever the clock's steps, the playback ends showing the trajectory's
// last sample and has run every event, the last one at the end included.
TEST(OrlithPlayback, EndsOnTheLastSampleWithEveryEventAtAnySpeedup) {
    for (double const speedup : {1.0, 4.0, 10.0}) {
        SCOPED_TRACE(speedup);
        Orlith orlith(false);
        orlith.speedup = speedup;
        t::LiveClient client;
        t::connect_client(orlith, client);
        Orlith::Events events;
        events.emplace(0.15, Orlith::Events::set_material("a", nullptr));
        events.emplace(0.2, Orlith::Events::set_material("b", nullptr));
        // Samples every 2 ms for 0.2 s, sample i at position i.
        orlith.run_trajectory(counting_trajectory(0.002, 101), events, false, nullptr);
        orlith.reset();
        std::vector<std::string> frames;
        for (auto frame = t::next_frame(client); frame != R"({"key":"reset","value":""})";
             frame = t::next_frame(client))
            frames.push_back(frame);
        auto const last_position = std::find_if(frames.rbegin(), frames.rend(), [](std::string const& frame) {
            return frame.find("set-joint-position") != std::string::npos;
        });
        ASSERT_NE(last_position, frames.rend());
        EXPECT_EQ(*last_position, R"({"key":"set-joint-position","value":[100.0]})");
        EXPECT_EQ(frames.back(), R"({"key":"set-material","value":"bMaterial"})");
        EXPECT_EQ(std::count(frames.begin(), frames.end(), R"({"key":"set-material","value":"aMaterial"})"), 1);
    }
}

// A frame period that is no positive number would send frames without a pause.
TEST(OrlithPlayback, AFramePeriodThatIsNoPositiveNumberIsRefused) {
    for (double const period : {0.0, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
        Orlith orlith(false);
        orlith.frame_period = period;
        // Refused before anything is sent (here to no client at all).
        try {
            orlith.run_trajectory(counting_trajectory(0.01, 3), {}, false, nullptr);
            ADD_FAILURE() << period;
        } catch (VelkorError const& error) {
            EXPECT_NE(error.message.find("The frame period of a playback must be a positive number"), std::string::npos)
                << error.message;
        }
    }
}

TEST(OrlithPlayback, StopFlagAndSignalsEndPlayback) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto const trajectory = counting_trajectory(0.05, 21);

    // Set before: nothing is sent.
    velkor::orlith::request_stop();
    orlith.run_trajectory(trajectory, {}, true, nullptr);
    velkor::orlith::clear_stop();
    t::expect_no_more_frames(orlith, client);

    // Set by SIGTERM during a looping playback: it returns at its next frame.
    Orlith::setup_ctrl_c();
    auto playback = std::async(std::launch::async, [&] { orlith.run_trajectory(trajectory, {}, true, nullptr); });
    EXPECT_EQ(client.call("recvtimes 5 10").value("incomplete", false), false);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(playback.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NO_THROW(playback.get());
    velkor::orlith::clear_stop();
    EXPECT_TRUE(orlith.is_connected());
}

TEST(OrlithPlayback, TrajectoryWithoutAPositionPerSampleIsRefused) {
    Orlith orlith(false);
    auto trajectory = counting_trajectory(0.05, 3);
    trajectory.positions.pop_back();
    EXPECT_THROW(orlith.run_trajectory(trajectory, {}, false, nullptr), VelkorError);
}

TEST(OrlithPlayback, ClientLeavingEndsPlaybackWithTheConnectionError) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto const trajectory = counting_trajectory(0.05, 21);
    auto playback = std::async(std::launch::async, [&] { orlith.run_trajectory(trajectory, {}, true, nullptr); });
    EXPECT_EQ(client.call("recvtimes 5 10").value("incomplete", false), false);
    client.call("close");
    ASSERT_EQ(playback.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    t::expect_error([&] { playback.get(); }, "orlith", "Orlith is not connected.");
}

TEST(OrlithPlayback, EventsRunWhenDueAtTheSpeedup) {
    Orlith orlith(false);
    orlith.speedup = 4.0;
    t::LiveClient client;
    t::connect_client(orlith, client);
    Orlith::Events events;
    events.emplace(1.0, Orlith::Events::set_material("c", nullptr));
    events.emplace(0.0, Orlith::Events::set_material("a", nullptr));
    events.emplace(0.0, Orlith::Events::set_material("b", nullptr));
    events.emplace(-std::numeric_limits<double>::infinity(), Orlith::Events::set_material("first", nullptr));
    auto const start = Clock::now();
    orlith.run_events(events);
    EXPECT_GE(seconds_since(start), 0.25);
    for (std::string const m : {"first", "a", "b", "c"})
        EXPECT_EQ(t::next_frame(client), R"({"key":"set-material","value":")" + m + R"(Material"})");
    orlith.speedup = 0.0;
    EXPECT_THROW(orlith.run_events(events), VelkorError);
}

// An event at no finite time made the playback end before its first frame
// (NaN) or run at once (infinity): both are refused before anything is sent,
// and so is a trajectory whose duration is no number.
TEST(OrlithPlayback, EventsAtNoFiniteTimeAreRefused) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    for (double const time : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Orlith::Events events;
        events.emplace(0.5, Orlith::Events::set_material("a", nullptr));
        events.emplace(time, Orlith::Events::set_material("b", nullptr));
        EXPECT_THROW(orlith.run_events(events), VelkorError) << time;
        EXPECT_THROW(orlith.run_trajectory(counting_trajectory(0.01, 3), events, false, nullptr), VelkorError) << time;
    }
    auto trajectory = counting_trajectory(0.01, 3);
    trajectory.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(orlith.run_trajectory(trajectory, {}, false, nullptr), VelkorError);
    EXPECT_EQ(client.call("recvtimes 1 0.2").value("incomplete", true), true) << "nothing was sent";
}

TEST(OrlithRequests, JointPositionOfOneArm) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto one = std::async(std::launch::async, [&] { return orlith.get_joint_position(nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");
    send(client, R"({"key":"joint-position","value":[0.0,1.5]})");
    EXPECT_EQ(one.get(), (std::vector<double>{0.0, 1.5}));
}

// A robot of two arms gets one request per arm; the first reply answers.
TEST(OrlithRequests, FirstReplyAnswersForTwoArms) {
    struct Case {
        char const* name;
        std::vector<char const*> replies;
        std::vector<double> joint_position;
    };
    std::vector<Case> const cases{
        {"one reply for the whole robot",
         {R"({"key":"joint-position","value":[1,2,3,4,5,6,7,8,9,10,11,12,13,14]})"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"one reply per arm", {R"({"key":"joint-position","value":[1,2,3,4,5,6,7]})",
                               R"({"key":"joint-position","value":[8,9,10,11,12,13,14]})"},
         {1, 2, 3, 4, 5, 6, 7}},
        {"the right arm replies first", {R"({"key":"joint-position","robot":"right","value":[8,9,10,11,12,13,14]})",
                                         R"({"key":"joint-position","robot":"left","value":[1,2,3,4,5,6,7]})"},
         {8, 9, 10, 11, 12, 13, 14}},
    };
    auto const dual = std::make_shared<velkor::robots::DualArm>(t::named_panda("left"), t::named_panda("right"));
    for (auto const& c : cases) {
        // A run of its own each, so that no reply of one case answers the next.
        Orlith orlith(false);
        t::LiveClient client;
        t::connect_client(orlith, client);
        auto two = std::async(std::launch::async, [&] { return orlith.get_joint_position(dual); });
        EXPECT_EQ(t::next_frame(client), R"({"element":"left","key":"get-joint-position","robot":"left","value":""})");
        EXPECT_EQ(t::next_frame(client), R"({"element":"right","key":"get-joint-position","robot":"right","value":""})");
        for (auto const* reply : c.replies) send(client, reply);
        EXPECT_EQ(two.get(), c.joint_position) << c.name;
    }
}

// A request made on another thread while one waits takes the reply over; the
// one it replaced fails with the live link's error, not the standard
// library's broken promise.
TEST(OrlithRequests, ARequestReplacedByAnotherFailsWithTheLinksError) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto first = std::async(std::launch::async, [&] { return orlith.get_joint_position(nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");
    auto second = std::async(std::launch::async, [&] { return orlith.get_joint_position(nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");
    try {
        first.get();
        ADD_FAILURE() << "the replaced request was answered";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.message, "Another request replaced this one before Orlith Live replied.");
    }
    send(client, R"({"key":"joint-position","value":[3.0]})");
    EXPECT_EQ(second.get(), std::vector<double>{3.0});
}

// Nothing in a reply tells which request it answers: the first message with
// the reply key that comes while a request waits answers it, also after an
// earlier request was left unanswered.
TEST(OrlithRequests, UnansweredRequestLeavesTheNextOneItsReply) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    try {
        orlith.get_joint_position(nullptr);
        ADD_FAILURE() << "answered";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.message, "Connection timed out.");
    }
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");

    auto next = std::async(std::launch::async, [&] { return orlith.get_joint_position(nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");
    send(client, R"({"key":"joint-position","value":[2.0]})");
    EXPECT_EQ(next.get(), std::vector<double>{2.0});

    // Likewise after requests abandoned before their time-out.
    auto first = orlith.expect_reply("camera-color-image");
    auto second = orlith.expect_reply("camera-color-image");
    auto current = orlith.expect_reply("camera-color-image");
    send(client, R"({"key":"camera-color-image","value":"aGk="})");
    ASSERT_EQ(current.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(current.get()["value"], "aGk=");
}

TEST(OrlithRequests, CameraImagesAndMalformedReplies) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto const camera = std::make_shared<velkor::Camera>("model", "cam", velkor::Frame::Identity(), velkor::Intrinsics());

    auto color = std::async(std::launch::async,
                            [&] { return orlith.get_camera_image_encoded(velkor::CameraStream::Color, camera); });
    EXPECT_EQ(t::next_frame(client), R"({"element":"cam","key":"get-camera-color-image","robot":"cam","value":""})");
    send(client, R"({"key":"camera-color-image","value":"aGk="})");
    EXPECT_EQ(color.get(), "aGk=");

    auto depth = std::async(std::launch::async,
                            [&] { return orlith.get_camera_image_encoded(velkor::CameraStream::Depth, nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-camera-depth-image","value":""})");
    send(client, R"({"key":"camera-depth-image"})");
    EXPECT_THROW(depth.get(), VelkorError);

    auto wrong = std::async(std::launch::async, [&] { return orlith.get_joint_position(nullptr); });
    EXPECT_EQ(t::next_frame(client), R"({"key":"get-joint-position","value":""})");
    send(client, R"({"key":"joint-position","value":"no array"})");
    EXPECT_THROW(wrong.get(), json::type_error);

    EXPECT_THROW(Orlith::check_status(std::future_status::deferred), VelkorError);
    EXPECT_NO_THROW(Orlith::check_status(std::future_status::ready));
}

TEST(OrlithRequests, RepliesOwedByAnEarlierRunAreNotAwaited) {
    Orlith orlith(false);
    {
        t::LiveClient client;
        t::connect_client(orlith, client);
        auto abandoned = orlith.expect_reply("joint-position");
    }
    t::LiveClient client;
    t::connect_client(orlith, client);
    auto current = orlith.expect_reply("joint-position");
    send(client, R"({"key":"joint-position","value":[5.0]})");
    ASSERT_EQ(current.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(current.get()["value"], json::array({5.0}));
}
