#pragma once

#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "velkor/motions/linear_motion.hpp"
#include "velkor/motions/low_level_motion.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/motions/path_following_motion.hpp"

namespace velkor {

// A motion request of any kind.
using AnyMotion = std::variant<Motion, LinearMotion, LowLevelMotion, PathFollowingMotion>;

namespace motions {

// Reads a motion of the kind its "type" names: "joint" a Motion, "linear" a
// LinearMotion, "low-level" a LowLevelMotion. A missing or unknown "type" is
// a VelkorError naming the key (and the value).
void from_json(nlohmann::json const& j, AnyMotion& motion);

}  // namespace motions

}  // namespace velkor
