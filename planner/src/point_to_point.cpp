/*
 * Ends each call of this point-to-point overload with a VelkorError, whatever its arguments.
 */
#include "velkor/error.hpp"
#include "velkor/planner.hpp"

namespace velkor {

std::optional<Trajectory> Planner::__plan(Waypoint const&, Waypoint const&, std::shared_ptr<Robot>, Motion const&) {
    throw VelkorError("planner", "The point-to-point pipeline is not available yet.");
}

}  // namespace velkor
