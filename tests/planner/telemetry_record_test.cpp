/*
 * Checks how a log record is turned into JSON: the nesting and order of its keys, the wording of
 * the result, and the conversion of durations to whole microseconds. Most tests fill a record,
 * change the fields they are about and pass it to to_json, which writes into the JSON value it is
 * given. The limits of the conversion are tested on to_microseconds directly, without a record.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <velkor/telemetry/log.hpp>

#include "support/test_arm.hpp"

namespace velkor::telemetry {
namespace {

// Start and goal differ in every joint, so swapping them would show. The result code and both
// durations keep their defaults, and tests that need other values set them.
Log six_joint_record() {
    Log record;
    record.robot = std::make_shared<velkor::testing::TestArm>();
    record.start = {0, 0.1, 0.2, 0.3, 0.4, 0.5};
    record.goal = {1, 1.1, 1.2, 1.3, 1.4, 1.5};
    record.message = "planner";
    return record;
}

TEST(TelemetryRecord, WritesQueryAndResultsInKeyOrder) {
    Log record = six_joint_record();
    // Set before the record is written, so that limits taken at any earlier speed would fail the
    // comparison below.
    record.robot->set_speed(0.5);
    nlohmann::json j;
    to_json(j, record);
    auto const& robot = j["query"]["robot"];
    EXPECT_EQ(robot["model"], "test_arm");
    EXPECT_EQ(robot["name"], "test");
    for (auto const* key : {"max_velocity", "max_acceleration", "max_jerk"}) EXPECT_EQ(robot[key].size(), 6u) << key;
    // The limits as the robot gives them now, after its speed factor.
    EXPECT_EQ(robot["max_velocity"], record.robot->get_max_velocity());
    EXPECT_EQ(j["query"]["start"], record.start);
    EXPECT_EQ(j["query"]["goal"], record.goal);

    std::string const text = j.dump();
    // nlohmann::json sorts the keys of each object, so the order is alphabetical within each
    // level, with nested keys following their parent. The closing quote keeps "result" from
    // matching "results".
    std::vector<std::string> const order = {"\"compute_time_micros\"", "\"motion_time_micros\"", "\"query\"",
                                            "\"goal\"", "\"robot\"", "\"max_acceleration\"", "\"max_jerk\"",
                                            "\"max_velocity\"", "\"model\"", "\"name\"", "\"start\"",
                                            "\"results\"", "\"message\"", "\"result\""};
    std::size_t at = 0;
    for (auto const& key : order) {
        // The search goes on from the previous key, so a key written too early is not found and
        // the test fails.
        auto const found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found;
    }
    EXPECT_EQ(j.size(), 4u);  // nothing else at the top; the version is the plan logger's
}

TEST(TelemetryRecord, ResultCodeBecomesSuccessOrFailure) {
    struct Case {
        std::int32_t result;
        char const* message;
        char const* written;
    };
    // Only 0 counts as success; a positive code is a failure just as a negative one is.
    for (auto const& c : {Case{0, "direct", "success"}, Case{-1, "trajectory not found, planner", "failure"},
                          Case{1, "NN", "failure"}}) {
        Log record = six_joint_record();
        record.result = c.result;
        record.message = c.message;
        nlohmann::json j;
        to_json(j, record);
        // Comparing the whole object also rules out extra keys.
        EXPECT_EQ(j["results"], (nlohmann::json{{"message", c.message}, {"result", c.written}})) << c.result;
    }
}

TEST(TelemetryRecord, TimesAreWholeMicroseconds) {
    struct Case {
        double calculation_ms;
        double motion_s;
        std::int64_t compute;
        std::int64_t motion;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions are cut off, not rounded: 0.0126 ms is 12.6 microseconds and is written as 12. Not
    // a number becomes 0, and a negative time keeps its sign.
    for (auto const& c : {Case{1.5, 2.5, 1500, 2500000}, Case{0.0126, 0.0000004, 12, 0},
                          // beyond 32 bits: written in full, not wrapped
                          Case{3000000.0, 7600.0, 3000000000, 7600000000}, Case{nan, -0.5, 0, -500000}}) {
        Log record = six_joint_record();
        record.calculation_duration = c.calculation_ms;
        record.motion_duration = c.motion_s;
        nlohmann::json j;
        to_json(j, record);
        // Checked on its own because get would also convert a floating-point value without
        // complaint.
        EXPECT_TRUE(j["compute_time_micros"].is_number_integer());
        EXPECT_EQ(j["compute_time_micros"].get<std::int64_t>(), c.compute) << c.calculation_ms;
        EXPECT_EQ(j["motion_time_micros"].get<std::int64_t>(), c.motion) << c.motion_s;
    }
}

TEST(TelemetryRecord, MicrosecondsClampToTheIntegerRange) {
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(to_microseconds(inf, 1.0), std::numeric_limits<std::int64_t>::max());
    // Finite, but the product of 1e303 is far beyond 64 bits. Converting such a double to an
    // integer is undefined in C++, so the clamp has to come first.
    EXPECT_EQ(to_microseconds(1e300, 1000.0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(to_microseconds(-inf, 1.0), std::numeric_limits<std::int64_t>::min());
    // Cut towards zero; rounding down would give -3.
    EXPECT_EQ(to_microseconds(-2.9999, 1.0), -2);
}

TEST(TelemetryRecord, WithoutRobotWritesNull) {
    Log record;
    nlohmann::json j;
    to_json(j, record);
    EXPECT_TRUE(j["query"]["robot"].is_null());
}

}  // namespace
}  // namespace velkor::telemetry
