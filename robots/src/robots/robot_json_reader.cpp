/*
 * Checks the JSON type of a value before converting it, and sends most refusals through `fail`,
 * which builds the message from the key, the robot and the expected form. The reading methods look
 * the key up with `at`, so a caller asks `has` first; for a missing key `at` raises the JSON
 * library's own exception.
 */
#include "robot_json_reader.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/error.hpp"

namespace velkor::robot_json {

// The document is kept by reference and must outlive the reader, while the robot's name is the
// reader's own string and does not follow a later renaming.
Reader::Reader(nlohmann::json const& j, std::string what) : j_(j), what_(std::move(what)) {}

bool Reader::has(std::string const& key) const { return j_.is_object() && j_.contains(key); }

void Reader::fail(std::string const& key, std::string const& expected) const {
    throw VelkorError("robot", "The key '" + key + "' of " + what_ + " must be " + expected + ".");
}

std::string Reader::string(std::string const& key) const {
    auto const& value = j_.at(key);
    if (!value.is_string()) fail(key, "a string");
    return value.get<std::string>();
}

std::vector<double> Reader::numbers(std::string const& key, std::size_t size) const {
    auto const& value = j_.at(key);
    if (!value.is_array()) fail(key, "an array of " + std::to_string(size) + " numbers");
    std::vector<double> result;
    for (auto const& entry : value) {
        if (!entry.is_number()) fail(key, "an array of " + std::to_string(size) + " numbers");
        result.push_back(entry.get<double>());
    }
    // Checked after the entries, so a list of 7 numbers for an arm with 6 joints is reported by
    // its count, not as a wrong type.
    if (result.size() != size) {
        throw VelkorError("robot", "The key '" + key + "' of " + what_ + " holds " + std::to_string(result.size()) +
                                       " values, but the robot has " + std::to_string(size) + " degrees of freedom.");
    }
    return result;
}

void Reader::require_positive(std::string const& key, std::vector<double> const& values) const {
    for (double const value : values) {
        // Written as a negation so that NaN, for which every comparison is false, is refused too;
        // `isfinite` then stops infinity.
        if (!(value > 0.0) || !std::isfinite(value)) fail(key, "an array of positive numbers");
    }
}

Frame Reader::frame(std::string const& key) const {
    auto const& value = j_.at(key);
    // The conversion to `Frame` and the rigidity test run only once 16 numbers are certain.
    bool const ok = value.is_array() && value.size() == 16 &&
                    std::all_of(value.begin(), value.end(), [](auto const& v) { return v.is_number(); });
    if (!ok) fail(key, "a frame (an array of 16 numbers)");
    auto const frame = value.get<Frame>();
    if (!frame.is_rigid()) {
        fail(key, "a rigid transform (an orthonormal rotation and a translation within " +
                      std::to_string(static_cast<long>(Frame::max_placement_distance)) + " m of the origin)");
    }
    return frame;
}

Obstacle Reader::obstacle(std::string const& key) const {
    auto const& value = j_.at(key);
    if (!value.is_object()) fail(key, "an obstacle (a JSON object)");
    try {
        return value.get<Obstacle>();
    } catch (nlohmann::json::exception const& e) {
        // Only JSON exceptions are reworded; a VelkorError from the obstacle's reader passes
        // through unchanged.
        throw VelkorError("robot", "The key '" + key + "' of " + what_ + " is not a valid obstacle: " + e.what());
    }
}

}  // namespace velkor::robot_json
