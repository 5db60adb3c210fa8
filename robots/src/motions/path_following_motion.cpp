#include "velkor/motions/path_following_motion.hpp"

#include "velkor/error.hpp"

namespace velkor {

PathFollowingMotion::PathFollowingMotion(std::string const& name, std::shared_ptr<Robot> robot,
                                         std::shared_ptr<PathType> path_type, double velocity)
    : name(name), path_type(std::move(path_type)), velocity(velocity), feasible_velocity(velocity) {
    if (!this->path_type) throw VelkorError("planner", "The path-following motion '" + name + "' needs a path.");
    if (robot) {
        this->robot = robot->clone();
        shared_robot = std::move(robot);
    }
}

}  // namespace velkor
