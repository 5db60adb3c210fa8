// The actions and events that the library sends: every builder's frames as
// the client process receives them, the addressing of arms and cameras, and
// the failures that leave nothing queued.
#include <gtest/gtest.h>

#include <functional>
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

namespace {

using Events = Orlith::Events;


// The arm names matter: they become the "element" and "robot" fields of the frames. Each call
// builds two new arms, so nothing carries over from one case to the next.
std::shared_ptr<velkor::Robot> dual_panda() {
    return std::make_shared<velkor::robots::DualArm>(t::named_panda("left"), t::named_panda("right"));
}

// The name "cam" is what addresses a frame to this camera, in both "element" and "robot". Separate
// calls give separate but equal cameras, which suffices because the frames depend on the contents
// and not on the object.
std::shared_ptr<velkor::Camera> camera() {
    return std::make_shared<velkor::Camera>("realsense", "cam", velkor::Frame::Identity(),
                                            velkor::Intrinsics(600.0, 601.0, 320.0, 240.0, 640, 480));
}

// Removing an obstacle sends just its name, "table"; adding, updating or attaching it sends the
// whole object.
velkor::Obstacle box() { return velkor::Obstacle("table", velkor::Box{1.0f, 0.5f, 0.25f}, velkor::Frame::Identity(), "ff0000", 0.0f); }

// Returns 1 to n. As every value differs, a frame shows which part of the input an arm was given,
// and as they are doubles the JSON reads 1.0 and not 1.
std::vector<double> counting(int n) {
    std::vector<double> values;
    for (int i = 1; i <= n; ++i) values.push_back(i);
    return values;
}

// The frames that an action must produce, as exact text.
struct Case {
    // Printed when a frame differs, since all cases share one loop.
    std::string name;
    // Called just before the action is sent, so building and sending a case happen together.
    std::function<Orlith::Action()> build;
    // In sending order. The comparison is on text, so keys must stand in the alphabetical order in
    // which nlohmann::json writes them, and numbers exactly as dumped: the float 0.1f widens to
    // the double 0.10000000149011612, while 0.5f stays 0.5.
    std::vector<std::string> frames;
};

// Without a robot or camera the frame has no "element" or "robot" field. A dual arm yields one
// frame per arm, left first: of 15 joint values, 1 to 7 go left, 8 to 14 go right, and the
// fifteenth appears in neither frame.
std::vector<Case> cases() {
    // The builders run after this function has returned, so they capture these shared pointers by
    // copy; a capture by reference would dangle.
    auto const arm = t::named_panda("arm");
    auto const cam = camera();
    // The expected text takes the object's JSON from the library's own conversion. These cases
    // therefore pin the key, the addressing and the placement of the value, not the fields inside
    // the obstacle or camera.
    std::string const box_json = json(box()).dump();
    std::string const camera_json = json(*cam).dump();
    return {
        {"joint position of one arm", [=] { return Events::set_joint_position({0.5}, arm); },
         {R"({"element":"arm","key":"set-joint-position","robot":"arm","value":[0.5]})"}},
        {"joint position without robot", [] { return Events::set_joint_position({1.0, -2.25}, nullptr); },
         {R"({"key":"set-joint-position","value":[1.0,-2.25]})"}},
        {"joint position split over two arms", [] { return Events::set_joint_position(counting(15), dual_panda()); },
         {R"({"element":"left","key":"set-joint-position","robot":"left","value":[1.0,2.0,3.0,4.0,5.0,6.0,7.0]})",
          R"({"element":"right","key":"set-joint-position","robot":"right","value":[8.0,9.0,10.0,11.0,12.0,13.0,14.0]})"}},
        {"item without obstacle, per arm", [] { return Events::set_item(std::nullopt, dual_panda()); },
         {R"({"element":"left","key":"set-item","robot":"left","value":null})",
          R"({"element":"right","key":"set-item","robot":"right","value":null})"}},
        {"item", [=] { return Events::set_item(box(), arm); },
         {R"({"element":"arm","key":"set-item","robot":"arm","value":)" + box_json + "}"}},
        {"empty material", [=] { return Events::set_material("", arm); },
         {R"({"element":"arm","key":"set-material","robot":"arm","value":"material"})"}},
        {"material", [] { return Events::set_material("Steel", nullptr); },
         {R"({"key":"set-material","value":"SteelMaterial"})"}},
        {"add robot", [=] { return Events::add_robot(arm); },
         {R"({"key":"add-robot","value":)" + [&] { json j; arm->to_json(j); return j.dump(); }() + "}"}},
        {"add obstacle", [] { return Events::add_obstacle(box()); }, {R"({"key":"add-obstacle","value":)" + box_json + "}"}},
        {"update obstacle", [] { return Events::update_obstacle(box()); },
         {R"({"key":"update-obstacle","value":)" + box_json + "}"}},
        {"remove obstacle", [] { return Events::remove_obstacle(box()); },
         {R"({"key":"remove-obstacle","value":"table"})"}},
        {"add waypoint", [] { return Events::add_waypoint(velkor::Point(std::vector<double>{0.5, 1.0})); },
         {R"({"key":"add-waypoint","value":)" + json(velkor::Point(std::vector<double>{0.5, 1.0})).dump() + "}"}},
        {"integer io signal", [=] { return Events::set_io_signal("out", 1, arm); },
         {R"({"element":"arm","key":"set-io-signal","robot":"arm","value":{"name":"out","value":1}})"}},
        {"float io signal", [=] { return Events::set_io_signal("out", 1.5f, arm); },
         {R"({"element":"arm","key":"set-io-signal","robot":"arm","value":{"name":"out","value":1.5}})"}},
        {"float io signal widened", [] { return Events::set_io_signal("out", 0.1f, nullptr); },
         {R"({"key":"set-io-signal","value":{"name":"out","value":0.10000000149011612}})"}},
        {"camera image", [=] { return Events::set_camera_image_encoded("aGk=", cam); },
         {R"({"element":"cam","key":"set-camera-image","robot":"cam","value":"aGk="})"}},
        {"depth map", [=] { return Events::set_camera_depth_map({{1.0, 2.5}, {3.0}}, 0.5f, 0.1f, cam); },
         {R"({"element":"cam","key":"set-camera-depth-map","robot":"cam","value":{"depths":[[1.0,2.5],[3.0]],"x":0.5,"y":0.10000000149011612}})"}},
        {"point cloud", [] { return Events::set_camera_point_cloud({0.25, 2.0}, nullptr); },
         {R"({"key":"set-camera-point-cloud","value":{"points":[0.25,2.0]}})"}},
        {"add camera", [=] { return Events::add_camera(cam); }, {R"({"key":"add-camera","value":)" + camera_json + "}"}},
        {"update camera", [=] { return Events::update_camera(cam); },
         {R"({"element":"cam","key":"update-camera","robot":"cam","value":)" + camera_json + "}"}},
        {"remove camera", [=] { return Events::remove_camera(cam); },
         {R"({"element":"cam","key":"remove-camera","robot":"cam","value":{"name":"cam"}})"}},
        {"unicode stays UTF-8", [] { return Events::set_material("Stahl\u00e4", nullptr); },
         {"{\"key\":\"set-material\",\"value\":\"Stahl\u00e4Material\"}"}},
    };
}

}  // namespace

// One connection serves all cases, so a surplus frame from one case shows up as a mismatch in the
// next; only the last case needs the separate check at the end.
TEST(OrlithMessages, ClientReceivesEveryBuilderExactly) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    for (auto const& c : cases()) {
        orlith.run_action(c.build());
        for (auto const& frame : c.frames) EXPECT_EQ(t::next_frame(client), frame) << c.name;
    }
    // Nothing beyond the expected frames was sent.
    t::expect_no_more_frames(orlith, client);
}

// The member functions must put the same frames on the wire as their builders do through
// run_action. The single joint call accounts for the first two frames, seven values each, and the
// camera removal for the third.
TEST(OrlithMessages, MembersSendWhatTheirBuildersMake) {
    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    orlith.set_joint_position(counting(14), dual_panda());
    orlith.remove_camera(camera());
    EXPECT_EQ(t::next_frame(client),
              R"({"element":"left","key":"set-joint-position","robot":"left","value":[1.0,2.0,3.0,4.0,5.0,6.0,7.0]})");
    EXPECT_EQ(t::next_frame(client),
              R"({"element":"right","key":"set-joint-position","robot":"right","value":[8.0,9.0,10.0,11.0,12.0,13.0,14.0]})");
    EXPECT_EQ(t::next_frame(client), R"({"element":"cam","key":"remove-camera","robot":"cam","value":{"name":"cam"}})");
}

// Needs no connection, as building an action sends nothing. The later time goes in first, so "abc"
// requires both sorting by time (a at 0.0 before b and c at 1.0) and keeping b before c at the
// same time.
TEST(OrlithMessages, EventsOfEqualTimeKeepInsertionOrder) {
    Events events;
    events.emplace(1.0, Events::set_material("b", nullptr));
    events.emplace(0.0, Events::set_material("a", nullptr));
    events.emplace(1.0, Events::set_material("c", nullptr));
    std::string order;
    // The values are texts such as "aMaterial", so the first character tells which event it was.
    for (auto const& [time, action] : events) order += action.commands.front().value->get<std::string>().front();
    EXPECT_EQ(order, "abc");
}

TEST(OrlithMessages, FailuresQueueNothing) {
    Orlith unconnected(false);
    // An action without commands tests no connection.
    Orlith::Action empty("reset", "");
    // Leaves the action with nothing to send; reset() below does have a frame to send and so must
    // throw without a client.
    empty.commands.clear();
    EXPECT_NO_THROW(unconnected.run_action(empty));
    EXPECT_THROW(unconnected.reset(), VelkorError);

    // Two arms of seven joints need 14 values, so 13 is one too few. The builder itself throws,
    // before any connection is involved.
    VelkorError const too_many = t::error_of([] { Events::set_joint_position(counting(13), dual_panda()); });
    EXPECT_EQ(too_many.category, "orlith");
    EXPECT_NE(too_many.message.find("holds 13 values"), std::string::npos) << too_many.message;
    // These builders take their value from the object itself and so reject null, whereas
    // set_joint_position or set_material accept a null robot and merely leave out the address.
    t::expect_error([] { Events::add_robot(nullptr); }, "orlith", "No robot given.");
    t::expect_error([] { Events::add_camera(nullptr); }, "orlith", "No camera given.");
    t::expect_error([] { Events::update_camera(nullptr); }, "orlith", "No camera given.");
    t::expect_error([] { Events::remove_camera(nullptr); }, "orlith", "No camera given.");

    Orlith orlith(false);
    t::LiveClient client;
    t::connect_client(orlith, client);
    // The byte 0xff occurs nowhere in valid UTF-8, so the message cannot be written as JSON text.
    VelkorError const not_utf8 = t::error_of([&] { orlith.set_material("\xff", nullptr); });
    EXPECT_EQ(not_utf8.category, "orlith");
    EXPECT_NE(not_utf8.message.find("not valid UTF-8"), std::string::npos) << not_utf8.message;
    // Had the failed call queued anything, that would arrive ahead of this frame.
    orlith.set_material("ok", nullptr);
    EXPECT_EQ(t::next_frame(client), R"({"key":"set-material","value":"okMaterial"})");
}
