/*
 * Covers how motions are built, written as JSON, read back and compared. Writing goes through the
 * conversions of nlohmann::json; reading mostly goes through velkor::motions::from_json, which
 * uses the type key to choose the alternative of the AnyMotion variant. Helpers build motions with
 * many options set, and the tests send them around this loop or damage a key to check the error
 * message. A motion also carries two robot pointers, a copy made at construction and the shared
 * original; the JSON form follows the copy, and reading leaves both null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/motions.hpp>
#include <velkor/targets/point_impl.hpp>

#include "support/error_of.hpp"
#include "support/test_arm.hpp"

using nlohmann::json;
using velkor::AnyMotion;
using velkor::CartesianRegion;
using velkor::CartesianRegionBound;
using velkor::CartesianWaypoint;
using velkor::ExactPoint;
using velkor::Frame;
using velkor::LinearMotion;
using velkor::LinearSection;
using velkor::LowLevelMotion;
using velkor::Motion;
using velkor::MultiRobotPoint;
using velkor::Point;
using velkor::Region;
using velkor::Robot;
using velkor::VelkorError;
using velkor::Waypoint;
using Values = std::vector<double>;
using velkor::testing::expect_error;

namespace {

// A test arm with a JSON form of its own: model, name and current limits.
class DescribedArm : public velkor::testing::TestArm {
public:
    // A copy made through a Robot pointer keeps this class and with it the to_json below, which is
    // needed once a motion holds such a copy.
    std::shared_ptr<Robot> clone() const override { return std::make_shared<DescribedArm>(*this); }
    void to_json(json& j) const override {
        // Writes the limits as they are at the time of the call, so a copy taken before set_speed
        // can be told from the live arm.
        j = json{{"model", model}, {"name", name}, {"max_velocity", max_velocity}};
    }
};

MultiRobotPoint two_arms() {
    MultiRobotPoint point;
    // One entry holds joint values and the other a Cartesian target, so both forms of a
    // multi-robot entry go through the JSON tests.
    point.map["left"] = Values{0.1, 0.2};
    point.map["right"] = CartesianWaypoint(Frame::from_euler(0.4, 0.1, 0.3, 0, 1, 0), Values{1, 2, 3});
    return point;
}

Motion full_motion() {
    // Options are set away from their defaults, because a key lost in writing or reading would
    // otherwise be hidden by the default filled in again. The robot stays null, so the form has no
    // robot key.
    Motion motion("pick", nullptr, Values{0.1, 0.2}, CartesianWaypoint(Frame::z(0.5), Values{0, 1}));
    motion.ignore_collisions = true;
    motion.waypoints = {Values{0.3, 0.4}, two_arms()};
    motion.linear_retraction = LinearSection{Frame::z(0.05), 0.5, LinearSection::Always, false};
    motion.linear_approach = LinearSection{Frame::x(-0.1)};
    motion.soft_collision_start = true;
    motion.soft_collision_goal = true;
    motion.path_length_loss_weight = 0.25;
    motion.orientation_loss_weight = 2.0;
    motion.orientation_target = {1.0, 0.0, 0.0};
    motion.cartesian_tcp_speed_cutoff = 0.3;
    motion.initial_waypoints = std::vector<ExactPoint>{Waypoint(Values{0.2, 0.3}, Values{0.1, 0})};
    return motion;
}

LowLevelMotion full_low_level_motion() {
    LowLevelMotion motion("sweep");
    motion.start = Waypoint(Values{0, 1}, Values{0.1, 0.2});
    motion.goal = Waypoint(Values{1, 0});
    motion.intermediate_positions = {{0.5, 0.5}, {0.7, 0.2}};
    motion.minimum_duration = 2.5;
    motion.control_interface = LowLevelMotion::Velocity;
    motion.synchronization = LowLevelMotion::TimeIfNecessary;
    motion.duration_discretization = LowLevelMotion::Discrete;
    return motion;
}

json read_back_and_write(json const& j) {
    AnyMotion motion;
    // Passing through text checks that what is written can also be parsed again, not only that the
    // in-memory value converts.
    velkor::motions::from_json(json::parse(j.dump()), motion);
    json again;
    std::visit(
        [&](auto const& m) {
            // Path-following motions are left out at compile time, so for them the result would
            // stay null.
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, velkor::PathFollowingMotion>) again = m;
        },
        motion);
    return again;
}

}  // namespace

TEST(MotionRobot, ConstructionKeepsACopyAndTheSharedRobot) {
    auto const arm = std::make_shared<DescribedArm>();
    Motion const motion("a", arm, Values{0}, Values{1});
    LinearMotion const linear("b", arm, Values{0}, Values{1});
    LowLevelMotion const low("c", arm);
    for (auto const& [robot, shared] : {std::pair{motion.robot, motion.shared_robot},
                                        std::pair{linear.robot, linear.shared_robot},
                                        std::pair{low.robot, low.shared_robot}}) {
        // shared_robot is the very object passed in, while robot must be a different one, or later
        // changes to the arm would reach into the motion.
        EXPECT_EQ(shared, arm);
        ASSERT_NE(robot, nullptr);
        EXPECT_NE(robot, arm);
    }
    // The JSON form records the copy taken at construction.
    arm->set_speed(0.5);
    arm->name = "renamed";
    json const j = motion;
    // The old name and the limits of 2.0 show that the changes above did not reach the copy.
    EXPECT_EQ(j.at("robot"), json::parse(R"({"max_velocity":[2.0,2.0,2.0,2.0,2.0,2.0],"model":"test_arm",)"
                                         R"("name":"test"})"));
    EXPECT_EQ(json(linear).at("robot"), j.at("robot"));
    EXPECT_EQ(json(low).at("robot"), j.at("robot"));

    // Without a robot nothing is written, and nothing is restored on reading.
    Motion const alone("a", nullptr, Values{0}, Values{1});
    EXPECT_EQ(alone.robot, nullptr);
    EXPECT_EQ(alone.shared_robot, nullptr);
    EXPECT_FALSE(json(alone).contains("robot"));
    // j does contain a robot key here, yet both pointers come back null; a caller has to load the
    // robot separately, as the last test does.
    Motion const back = j.get<Motion>();
    EXPECT_EQ(back.robot, nullptr);
    EXPECT_EQ(back.shared_robot, nullptr);
}

TEST(MotionJson, DefaultsAndTheirForms) {
    LowLevelMotion const low;
    EXPECT_TRUE(low.start.position.empty());
    EXPECT_TRUE(low.goal.velocity.empty());
    EXPECT_EQ(low.control_interface, LowLevelMotion::Position);
    EXPECT_EQ(low.synchronization, LowLevelMotion::Phase);
    EXPECT_EQ(low.duration_discretization, LowLevelMotion::Continuous);
    // The two kinds differ here, so a reader has to fill in a missing ignore_collisions according
    // to the type.
    EXPECT_TRUE(LinearMotion().ignore_collisions);
    EXPECT_FALSE(Motion().ignore_collisions);

    // Comparing the full text pins down key names and number formats as well as values; it is
    // stable because nlohmann::json keeps object keys sorted by default. Unset options such as
    // robot, waypoints and linear sections do not appear, and the region's velocity and
    // acceleration bounds are zeros, as many as it has positions.
    EXPECT_EQ(json(Motion("m", nullptr, Values{1}, Region(Values{0}, Values{2}))).dump(),
              R"({"goal":{"class":"point","max_acceleration":[0.0],"max_position":[2.0],)"
              R"("max_velocity":[0.0],"min_acceleration":[0.0],"min_position":[0.0],"min_velocity":[0.0],)"
              R"("space":"joint","type":"region"},"ignore_collisions":false,"name":"m","orientation_loss_weight":0.0,)"
              R"("orientation_target":[0.0,0.0,1.0],"path_length_loss_weight":0.1,"soft_collision_goal":false,)"
              R"("soft_collision_start":false,"start":{"acceleration":[0.0],"class":"point","position":[1.0],)"
              R"("space":"joint","type":"waypoint","velocity":[0.0]},"type":"joint"})");
    EXPECT_EQ(json(LinearSection{}).dump(),
              R"({"approximation":"never","offset":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],)"
              R"("smooth_transition":true,"speed":1.0})");
    json const low_form = full_low_level_motion();
    // The acceleration was never given and appears as zeros matching the two positions. A
    // low-level start also lacks the class, space and type keys that the start of a joint motion
    // carries.
    EXPECT_EQ(low_form.at("start"), json::parse(R"({"acceleration":[0.0,0.0],"position":[0.0,1.0],)"
                                                R"("velocity":[0.1,0.2]})"));
    EXPECT_EQ(low_form.at("type"), "low-level");
    EXPECT_EQ(low_form.at("synchronization"), "time_if_necessary");
    EXPECT_FALSE(json(LowLevelMotion("x")).contains("minimum_duration"));

    // An empty list of waypoints is left out; a set but empty seed list is written.
    Motion seeded("s", nullptr, Values{0}, Values{1});
    seeded.initial_waypoints = std::vector<ExactPoint>{};
    json const seeded_form = seeded;
    EXPECT_FALSE(seeded_form.contains("waypoints"));
    EXPECT_EQ(seeded_form.at("initial_waypoints"), json::array());
    EXPECT_TRUE(seeded_form.get<Motion>().initial_waypoints.has_value());

    // Absent options keep their defaults.
    json const bare = json::parse(R"({"name":"n","start":{"type":"waypoint","space":"joint","position":[0],)"
                                  R"("velocity":[0],"acceleration":[0]},"goal":{"type":"region","space":"joint",)"
                                  R"("min_position":[0],"max_position":[1],"min_velocity":[0],"max_velocity":[0],)"
                                  R"("min_acceleration":[0],"max_acceleration":[0]},)"
                                  R"("linear_approach":{"offset":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0.2,1]}})");
    Motion const read = bare.get<Motion>();
    EXPECT_FALSE(read.ignore_collisions);
    EXPECT_EQ(read.path_length_loss_weight, 0.1);
    ASSERT_TRUE(read.linear_approach.has_value());
    EXPECT_EQ(read.linear_approach->speed, 1.0);
    EXPECT_EQ(read.linear_approach->approximation, LinearSection::Never);
    EXPECT_TRUE(read.linear_approach->smooth_transition);
    // The offset is a 4 by 4 matrix stored column by column. The 0.2 sits at index 14 = 3 · 4 + 2,
    // so column 3, row 2, counted from 0, which is the z translation.
    EXPECT_EQ(read.linear_approach->offset.translation().z(), 0.2);
    EXPECT_FALSE(read.linear_retraction.has_value());
    EXPECT_EQ(read.goal.index(), 4u);
}

TEST(MotionJson, EveryKindReadsBackEqual) {
    Motion multi("multi", nullptr, two_arms(), two_arms());
    Motion regions("regions", nullptr, Region(Values{-1, -2}, Values{1, 2}),
                   CartesianRegion(CartesianRegionBound{-1, -1, 0, 0, 0}, CartesianRegionBound{1, 1, 1, 0, 0}));
    LinearMotion linear("line", nullptr, two_arms(), CartesianWaypoint(Frame::y(0.2)));
    // Linear motions default to true, so false is the value that would be lost if the key were
    // ignored.
    linear.ignore_collisions = false;
    // Default-constructed motions are included so that empty vectors and unset options make the
    // trip too.
    std::vector<AnyMotion> const motions{full_motion(), multi, regions, Motion(), linear, LinearMotion(),
                                         full_low_level_motion(), LowLevelMotion()};
    for (std::size_t k = 0; k < motions.size(); ++k) {
        std::visit(
            [&](auto const& motion) {
                using Kind = std::decay_t<decltype(motion)>;
                if constexpr (!std::is_same_v<Kind, velkor::PathFollowingMotion>) {
                    json const j = motion;
                    // Comparing the forms catches fields that the != operator below does not look
                    // at, such as waypoints or ignore_collisions.
                    EXPECT_EQ(read_back_and_write(j), j) << k;
                    AnyMotion back;
                    velkor::motions::from_json(j, back);
                    ASSERT_EQ(back.index(), motions[k].index()) << k;
                    // For low-level motions the equal JSON form above is the only check of
                    // content.
                    if constexpr (!std::is_same_v<Kind, LowLevelMotion>) {
                        EXPECT_FALSE(std::get<Kind>(back) != motion) << k;
                    }
                }
            },
            motions[k]);
    }
    // A multi-robot start and goal read back with their entries.
    Motion const back = json(multi).get<Motion>();
    ASSERT_EQ(back.start.index(), 3u);
    EXPECT_EQ(std::get<MultiRobotPoint>(back.goal).map.size(), 2u);
}

TEST(MotionJson, TheTypeChoosesTheKind) {
    json const linear_form = json(LinearMotion("l", nullptr, Values{0}, Values{1}));
    // The same document without its ignore_collisions key is read as two kinds; only the type is
    // changed in between, so the differing default must come from the kind.
    json without_switch = linear_form;
    without_switch.erase("ignore_collisions");
    AnyMotion motion;
    velkor::motions::from_json(without_switch, motion);
    ASSERT_EQ(motion.index(), 1u);
    EXPECT_TRUE(std::get<LinearMotion>(motion).ignore_collisions);
    without_switch["type"] = "joint";
    // The variant still holds a LinearMotion from the previous read and has to switch to the other
    // alternative.
    velkor::motions::from_json(without_switch, motion);
    ASSERT_EQ(motion.index(), 0u);
    EXPECT_FALSE(std::get<Motion>(motion).ignore_collisions);
    velkor::motions::from_json(json(LowLevelMotion("x")), motion);
    EXPECT_EQ(motion.index(), 2u);
}

TEST(MotionJson, EnumerationWords) {
    struct Case {
        json word;
        LowLevelMotion::Synchronization value;
    };
    for (auto const& c : {Case{"phase", LowLevelMotion::Phase}, Case{"time", LowLevelMotion::Time},
                          Case{"time_if_necessary", LowLevelMotion::TimeIfNecessary},
                          Case{"none", LowLevelMotion::None}}) {
        // By default nlohmann::json writes an enumeration as its number, so getting a word shows
        // that a conversion of its own is used; the next line covers the way back.
        EXPECT_EQ(json(c.value), c.word);
        EXPECT_EQ(c.word.get<LowLevelMotion::Synchronization>(), c.value);
    }
    EXPECT_EQ(json(LowLevelMotion::Velocity), "velocity");
    EXPECT_EQ(json("velocity").get<LowLevelMotion::ControlInterface>(), LowLevelMotion::Velocity);
    EXPECT_EQ(json(LowLevelMotion::Discrete), "discrete");
    EXPECT_EQ(json("discrete").get<LowLevelMotion::DurationDiscretization>(), LowLevelMotion::Discrete);
    EXPECT_EQ(json(LinearSection::Always), "always");
    EXPECT_EQ(json("always").get<LinearSection::Approximation>(), LinearSection::Always);
}

TEST(MotionJson, InvalidDocumentsAreErrors) {
    json const low = full_low_level_motion();
    json const motion = full_motion();
    // Both helpers take the document by value, so each case changes its own copy and the bases
    // stay intact for the next one.
    auto const with = [](json base, std::string const& key, json value) {
        base[key] = std::move(value);
        return base;
    };
    auto const without = [](json base, std::string const& key) {
        base.erase(key);
        return base;
    };
    struct Case {
        char const* name;
        json document;
        std::string message;
    };
    // A missing goal or start is reported with the motion's name, as in motion 'pick', whereas a
    // bad enumeration word or a missing name is reported without it. An offending value is cut
    // after 40 characters: for the long array these are the bracket, 20 ones and 19 commas.
    std::vector<Case> const cases{
        {"unknown type", with(motion, "type", "point-to-point"), "Invalid value 'point-to-point' of key 'type' in motion."},
        {"type not a string", with(motion, "type", 0), "Invalid value '0' of key 'type' in motion."},
        {"missing type", without(motion, "type"), "Missing key 'type' in motion."},
        {"upper-case synchronization", with(low, "synchronization", "TIME"),
         "Invalid value 'TIME' of key 'synchronization' in low-level motion."},
        {"capitalised synchronization", with(low, "synchronization", "Time"),
         "Invalid value 'Time' of key 'synchronization' in low-level motion."},
        {"synchronization as number", with(low, "synchronization", 1),
         "Invalid value '1' of key 'synchronization' in low-level motion."},
        {"unknown control interface", with(low, "control_interface", "torque"),
         "Invalid value 'torque' of key 'control_interface' in low-level motion."},
        {"unknown discretization", with(low, "duration_discretization", "stepped"),
         "Invalid value 'stepped' of key 'duration_discretization' in low-level motion."},
        {"unknown approximation", with(motion, "linear_retraction", with(motion["linear_retraction"], "approximation", "sometimes")),
         "Invalid value 'sometimes' of key 'approximation' in linear section."},
        {"section without offset", with(motion, "linear_approach", without(motion["linear_approach"], "offset")),
         "Missing key 'offset' in linear section."},
        {"missing name", without(motion, "name"), "Missing key 'name' in motion."},
        {"missing goal", without(motion, "goal"), "Missing key 'goal' in motion 'pick'."},
        {"missing linear start", without(json(LinearMotion("l", nullptr, Values{0}, Values{1})), "start"),
         "Missing key 'start' in linear motion 'l'."},
        {"missing intermediate positions", without(low, "intermediate_positions"),
         "Missing key 'intermediate_positions' in low-level motion 'sweep'."},
        {"short orientation target", with(motion, "orientation_target", json::array({1, 0})),
         "The key 'orientation_target' of motion 'pick' needs three numbers."},
        {"not an object", json::array(), "Expected a JSON object for motion, got array."},
        // Messages quote at most a short prefix of an offending value.
        {"a long type", with(motion, "type", std::string(5000, 'j')),
         "Invalid value '" + std::string(40, 'j') + "...' of key 'type' in motion."},
        {"a long synchronization array", with(low, "synchronization", std::vector<int>(100000, 1)),
         "Invalid value '[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1...' of key 'synchronization' in low-level motion."},
    };
    for (auto const& c : cases) {
        AnyMotion read;
        SCOPED_TRACE(c.name);
        expect_error([&] { velkor::motions::from_json(c.document, read); }, "planner", c.message);
    }
    // Values outside the tables are not written either.
    expect_error([] { json(static_cast<LowLevelMotion::Synchronization>(7)); }, "planner",
                 "Invalid value '7' of key 'synchronization' in low-level motion.");
    // A switch holding the wrong JSON type surfaces as the JSON library's own exception, not as a
    // VelkorError, so callers have to expect both.
    EXPECT_THROW(with(motion, "ignore_collisions", "yes").get<Motion>(), json::type_error);

    // A "type" nested 120000 deep is quoted by its first levels only (built
    // in place: a copy would recurse through every level).
    json deep_type = motion;
    json& type = deep_type["type"];
    type = "joint";
    // Moves the current value into a new one-element array, adding one level per pass without
    // copying the levels inside.
    for (int level = 0; level < 120000; ++level) type = json::array({std::move(type)});
    AnyMotion read;
    // The first 40 characters of the nested text are opening brackets, so the message can be built
    // without descending to the innermost string.
    expect_error([&] { velkor::motions::from_json(deep_type, read); }, "planner",
                 "Invalid value '" + std::string(40, '[') + "...' of key 'type' in motion.");
}

TEST(MotionComparison, OnlyTheIdentifyingFieldsCount) {
    Motion const base = full_motion();
    // Applies one change to a fresh copy, so a row differs from base in a single respect.
    auto const changed = [&](auto&& change) {
        Motion other = base;
        change(other);
        return other;
    };
    struct Case {
        char const* name;
        Motion other;
        bool differs;
    };
    // Rows with false name fields the comparison overlooks. Unsetting a linear section counts,
    // while a change of its offset goes unnoticed, so two motions that compare equal may still
    // have different JSON forms.
    std::vector<Case> const cases{
        {"copy", base, false},
        {"waypoints", changed([](Motion& m) { m.waypoints.clear(); }), false},
        {"robot", changed([](Motion& m) { m.robot = std::make_shared<DescribedArm>(); }), false},
        {"section offset", changed([](Motion& m) { m.linear_approach->offset = Frame::z(1); }), false},
        {"orientation target", changed([](Motion& m) { m.orientation_target = {0, 1, 0}; }), false},
        {"ignore collisions", changed([](Motion& m) { m.ignore_collisions = false; }), false},
        {"name", changed([](Motion& m) { m.name = "place"; }), true},
        {"start", changed([](Motion& m) { m.start = Values{0.1, 0.3}; }), true},
        {"goal kind", changed([](Motion& m) { m.goal = Values{0, 1}; }), true},
        {"approach unset", changed([](Motion& m) { m.linear_approach.reset(); }), true},
        {"retraction unset", changed([](Motion& m) { m.linear_retraction.reset(); }), true},
        {"soft start", changed([](Motion& m) { m.soft_collision_start = false; }), true},
        {"soft goal", changed([](Motion& m) { m.soft_collision_goal = false; }), true},
        {"path weight", changed([](Motion& m) { m.path_length_loss_weight = 0.5; }), true},
        {"orientation weight", changed([](Motion& m) { m.orientation_loss_weight = 0.0; }), true},
    };
    for (auto const& c : cases) EXPECT_EQ(base != c.other, c.differs) << c.name;
    // NaN is unequal to itself, so a motion with a NaN weight differs even from itself.
    Motion const undefined = changed([](Motion& m) { m.orientation_loss_weight = std::nan(""); });
    EXPECT_TRUE(undefined != undefined);

    LinearMotion const line("l", nullptr, Values{0}, CartesianWaypoint(Frame::z(1)));
    LinearMotion other = line;
    other.ignore_collisions = false;
    other.shared_robot = std::make_shared<DescribedArm>();
    EXPECT_FALSE(line != other);
    // A shift of 0.01 in the goal is enough to make the motions differ.
    other.goal = CartesianWaypoint(Frame::z(1.01));
    EXPECT_TRUE(line != other);
}

TEST(MotionRobot, TheWrittenRobotLoadsBackThroughTheFactory) {
    std::filesystem::path const fixtures = std::filesystem::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf";
    json const description = {{"model", "custom"},         {"name", "rail"},
                              {"file_path", "arm.urdf"},   {"base_link_name", "base_link"},
                              {"end_link_names", {"flange"}}};
    // The description names its file without a directory, so the fixtures directory is passed here
    // and again for the second load.
    auto const robot = Robot::load_from_json(description, fixtures);
    std::size_t const dof = robot->get_degrees_of_freedom();
    Motion const motion("pick", robot, Values(dof, 0.0), Values(dof, 0.1));
    // Taken before set_speed, because the copy inside the motion must keep these limits.
    auto const at_construction = robot->get_max_velocity();
    robot->set_speed(0.5);
    robot->name = "renamed";

    json const j = motion;
    // Goes through text as a stored motion would, then hands just the robot part to the factory.
    auto const restored = Robot::load_from_json(json::parse(j.dump()).at("robot"), fixtures);
    EXPECT_EQ(restored->name, "rail");
    EXPECT_EQ(restored->get_degrees_of_freedom(), dof);
    EXPECT_EQ(restored->get_max_velocity(), at_construction);
    // Shows that set_speed really changed the limits; without that the check above would prove
    // little.
    EXPECT_NE(restored->get_max_velocity(), robot->get_max_velocity());
}
