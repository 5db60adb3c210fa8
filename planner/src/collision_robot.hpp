#pragma once

#include <memory>
#include <vector>

#include "velkor/environment/environment.hpp"
#include "velkor/motions/motion.hpp"

namespace velkor {

// Whether `robot` is a robot of the environment or an arm of one: only
// those have parts in its collision world (another robot may bear the id
// of one of them, whose parts posing it would move).
bool in_environment(Environment const& environment, std::shared_ptr<Robot> const& robot);
// The same, refused: "The robot '…' is not in the planner's environment."
void require_in_environment(Environment const& environment, std::shared_ptr<Robot> const& robot);

// Rebuilds the collision world's parts of `robot` from its current links, end
// effector and item before a motion of it is planned or checked. When
// `robot` is one arm of a robot of the environment with several arms, that
// robot's other arms are rebuilt too (what one hand holds is in the other's
// way) and stay posed where the world had them. A robot that is neither a
// robot of the environment nor an arm of one is refused.
void update_collision_robot(Environment& environment, std::shared_ptr<Robot> const& robot);

// The robot of the environment (or the arm of one) that a motion's robot
// copy stands for when the motion holds no robot of the environment (a
// motion restored from a pickle, or built without a robot): the one of the
// same name and number of joints, else the environment's only robot.
std::shared_ptr<Robot> environment_robot_for(Environment const& environment, std::shared_ptr<Robot> const& copy);

// The robot whose parts the collision world takes for a joint-space motion:
// the robot object the motion was built with, else the one of the
// environment its copy stands for.
std::shared_ptr<Robot> collision_robot_of(Environment const& environment, Motion const& motion);

// Poses a robot back where the collision world had it when made, unless
// dismissed: the checks of a request pose the robot at its start, goal and
// every candidate of a search, and the other robots of the environment (or
// the other arm of a robot of two) plan against that pose. A request that
// fails or is refused, or an evaluation that moves nothing, leaves the robot
// where it was.
class PoseKept {
public:
    // Takes the pose before `update_collision_robot` re-poses the robot.
    PoseKept(Collision& collision, std::shared_ptr<Robot> robot);
    PoseKept(PoseKept const&) = delete;
    PoseKept& operator=(PoseKept const&) = delete;
    ~PoseKept();
    void dismiss() { robot_.reset(); }

private:
    Collision& collision_;
    std::shared_ptr<Robot> robot_;
    std::vector<double> posed_;
};

}  // namespace velkor
