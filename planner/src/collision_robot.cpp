/*
 * Ties robots and motions to the parts that stand for them in the environment's collision world.
 * Membership is decided by object identity, walking each robot and its arms, whereas a motion's
 * detached copy is matched by name and joint count. Rebuilding a robot's parts can change its
 * pose, so poses are read first and put back afterwards, within `update_collision_robot` for the
 * owner of an arm and through PoseKept for a caller's whole request.
 */
#include "collision_robot.hpp"

#include <utility>

#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// The robot of the environment that `robot` is one arm of, when it has other
// arms as well.
std::shared_ptr<Robot> owner_of(Environment const& environment, std::shared_ptr<Robot> const& robot) {
    for (auto const& [name, candidate] : environment.robots) {
        // A robot listed itself needs no owner; this also covers one that returns itself as its
        // own arm.
        if (candidate == robot) return nullptr;
        // A null arm asks for the first one, and a null result ends the walk.
        for (auto arm = candidate->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = candidate->get_next_arm(arm)) {
            if (arm.get() == robot.get()) return candidate;
        }
    }
    return nullptr;
}

}  // namespace

bool in_environment(Environment const& environment, std::shared_ptr<Robot> const& robot) {
    for (auto const& [name, candidate] : environment.robots) {
        if (candidate == robot) return true;
        for (auto arm = candidate->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = candidate->get_next_arm(arm)) {
            if (arm.get() == robot.get()) return true;
        }
    }
    return false;
}

void require_in_environment(Environment const& environment, std::shared_ptr<Robot> const& robot) {
    if (!in_environment(environment, robot)) {
        throw VelkorError("planner", "The robot '" + robot->name + "' is not in the planner's environment.");
    }
}

void update_collision_robot(Environment& environment, std::shared_ptr<Robot> const& robot) {
    // Another robot's parts would stay in the world after its plan, unseen,
    // and stand in the way of the environment's own robots.
    require_in_environment(environment, robot);
    Collision& collision = *environment.collision;
    if (auto const owner = owner_of(environment, robot)) {
        // Read before the rebuild, which would lose it; without restoring it the other arms would
        // no longer stand where the world had them.
        auto const posed = collision.posed_position(*owner);
        collision.update_robot(owner);
        collision.update_joint_position(owner, posed);
    }
    collision.update_robot(robot);
}

std::shared_ptr<Robot> environment_robot_for(Environment const& environment, std::shared_ptr<Robot> const& copy) {
    if (copy) {
        std::shared_ptr<Robot> found;
        int matches = 0;
        auto const consider = [&](std::shared_ptr<Robot> const& candidate) {
            if (candidate->name == copy->name &&
                candidate->get_degrees_of_freedom() == copy->get_degrees_of_freedom()) {
                found = candidate;
                ++matches;
            }
        };
        for (auto const& [name, candidate] : environment.robots) {
            consider(candidate);
            for (auto arm = candidate->get_next_arm(std::shared_ptr<RobotArm>()); arm;
                 arm = candidate->get_next_arm(arm)) {
                // A robot may list itself as an arm; counting it twice would make a unique match
                // look ambiguous.
                if (arm != candidate) consider(arm);
            }
        }
        // Two candidates alike in name and joint count, such as twin arms, leave the choice open,
        // so neither is taken.
        if (matches == 1) return found;
    }
    return environment.get_robot("");
}

// The pose is read through `robot_`, as the parameter has been moved from by then. This relies on
// `robot_` being declared before `posed_`, and on `robot` not being null.
PoseKept::PoseKept(Collision& collision, std::shared_ptr<Robot> robot)
    : collision_(collision), robot_(std::move(robot)), posed_(collision_.posed_position(*robot_)) {}

PoseKept::~PoseKept() {
    // Empty after `dismiss`, which leaves the robot in its new pose.
    if (!robot_) return;
    try {
        collision_.update_joint_position(robot_, posed_);
    } catch (...) {
        // Posed as the world had it: nothing of the world refuses that.
    }
}

std::shared_ptr<Robot> collision_robot_of(Environment const& environment, Motion const& motion) {
    return motion.shared_robot ? motion.shared_robot : environment_robot_for(environment, motion.robot);
}

}  // namespace velkor
