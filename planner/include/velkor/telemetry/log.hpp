#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/result.hpp"

namespace velkor {
class Robot;
}

namespace velkor::telemetry {

// One telemetry record: the outcome of one planning request.
struct Log {
    std::int32_t result = Result::Working;  // Working on success, anything else failure
    std::string message;                    // the stage that produced the result
    std::shared_ptr<Robot> robot;           // the robot the request planned for
    std::vector<double> start;              // start joint position
    std::vector<double> goal;               // goal joint position
    double motion_duration = 0.0;           // seconds
    double calculation_duration = 0.0;      // milliseconds
};

// `value` × `scale` truncated toward zero, as a whole number of microseconds.
// Values beyond the 64-bit range are clamped to it; NaN gives 0.
std::int64_t to_microseconds(double value, double scale);

// The record's JSON object: "query" (robot, start, goal), "results" (result,
// message), "compute_time_micros" and "motion_time_micros". A record without
// a robot writes null for it.
void to_json(nlohmann::json& j, Log const& record);

}  // namespace velkor::telemetry
