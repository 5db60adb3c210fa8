/*
 * Turns a JSON object into the motion kind named by its "type" key. The words must stay equal to
 * those the to_json functions write.
 */
#include "velkor/motions/motions.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor::motions {

namespace {

template <class Kind>
Kind read(nlohmann::json const& j) {
    Kind motion;
    velkor::from_json(j, motion);
    return motion;
}

}  // namespace

void from_json(nlohmann::json const& j, AnyMotion& motion) {
    auto const& type = require_key(j, "type", "planner", "motion");
    if (type == "joint") {
        // Assigned only after reading has succeeded, so an exception leaves the caller's motion
        // unchanged.
        motion = read<Motion>(j);
    } else if (type == "linear") {
        motion = read<LinearMotion>(j);
    } else if (type == "low-level") {
        motion = read<LowLevelMotion>(j);
    } else {
        throw VelkorError("planner", "Invalid value '" + json_excerpt(type) + "' of key 'type' in motion.");
    }
}

}  // namespace velkor::motions
