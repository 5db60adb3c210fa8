/*
 * Turns one planning record into the JSON written to the telemetry log: the query with its robot's
 * limits, the outcome, and both durations as whole microseconds.
 */
#include "velkor/telemetry/log.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "velkor/result.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor::telemetry {

// Drops the fraction towards zero, so 1.2345 with scale 1000 gives 1234; NaN becomes 0 and values
// beyond the range stick at its ends.
std::int64_t to_microseconds(double value, double scale) {
    double const micros = std::trunc(value * scale);
    if (std::isnan(micros)) return 0;
    // 2^63 is the first double beyond the range; the lowest value is exact.
    constexpr double upper = 9223372036854775808.0;
    // Casting a double outside the integer's range is undefined behaviour, so both bounds, and
    // with them the infinities, are settled before the cast.
    if (micros >= upper) return std::numeric_limits<std::int64_t>::max();
    if (micros <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(micros);
}

void to_json(nlohmann::json& j, Log const& record) {
    nlohmann::json robot;  // null without a robot
    if (record.robot) {
        robot["model"] = record.robot->model;
        robot["name"] = record.robot->name;
        robot["max_velocity"] = record.robot->get_max_velocity();
        robot["max_acceleration"] = record.robot->get_max_acceleration();
        robot["max_jerk"] = record.robot->get_max_jerk();
    }
    j["query"] = {{"robot", std::move(robot)}, {"start", record.start}, {"goal", record.goal}};
    j["results"] = {{"result", record.result == Result::Working ? "success" : "failure"}, {"message", record.message}};
    j["compute_time_micros"] = to_microseconds(record.calculation_duration, 1000.0);
    j["motion_time_micros"] = to_microseconds(record.motion_duration, 1000000.0);
}

}  // namespace velkor::telemetry
