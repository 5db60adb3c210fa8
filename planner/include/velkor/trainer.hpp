#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "velkor/environment/environment.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/targets/waypoint.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/tervak.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor {

// Evaluates, for one point-to-point motion, how given intermediate positions
// would do in the planner's terms: whether a jerk-limited trajectory through
// them exists and is collision-free, its loss and its duration. Used while
// preparing training data for policies. Keeps its generator objects from one
// call to the next (sized as the calls need, up to `max_number_waypoints`
// positions) and a copy of the motion.
//
// While it lives, the environment's collision world takes the motion's
// soft-collision flags and a sample spacing of 0.02 s; each evaluation sets
// them again, as other trainers or planners on the same environment change
// them, and the trainer restores the earlier settings when it ends. Not
// guarded: one thread at a time, and not while a planner uses the same
// environment.
class Trainer {
public:
    struct Result {
        bool is_valid;
        double loss;
        double duration;  // seconds
    };

    // What a candidate that cannot be evaluated (no trajectory, or a linear
    // section that cannot be planned) reports besides `is_valid` false.
    static constexpr double failed_loss = 10.0;
    static constexpr double failed_duration = 10.0;

    std::shared_ptr<tervak::Tervak> trajectory_generator;
    std::shared_ptr<tervak::InputParameter> input;
    std::shared_ptr<tervak::Trajectory> trajectory;
    double delta_time = 0.01;  // control period of the generator and of the linear sections
    std::shared_ptr<Environment> environment;
    Motion motion;
    std::size_t max_number_waypoints;

    // Throws a VelkorError ("training") for a motion without robot, and
    // ("planner") for linear sections on a robot that is not a single arm.
    Trainer(std::shared_ptr<Environment> environment, Motion const& motion, std::size_t max_number_waypoints);
    ~Trainer();
    Trainer(Trainer const&) = delete;
    Trainer& operator=(Trainer const&) = delete;

    // Whether the direct trajectory from start to goal (without the motion's
    // linear sections) can be calculated and is collision-free.
    bool is_direct_motion_valid(Waypoint const& start, Waypoint const& goal);

    // The trajectory through the intermediate positions from start to goal;
    // where the motion has linear sections, it runs from the retraction's
    // end to the approach's start, and `loss` and `duration` are those of
    // this middle part alone. More positions than `max_number_waypoints`
    // raise a VelkorError ("training").
    Result calculate_motion_with_waypoints(Waypoint start, Waypoint goal,
                                           std::vector<std::vector<double>> const& intermediate_positions);

private:
    // Gives the collision world the motion's soft-collision flags, the
    // training sample spacing and the robot's parts as they are now.
    void configure_collision();

    // Whether the generator calculated a trajectory for `input`.
    bool calculate();

    bool saved_soft_collision_start;
    bool saved_soft_collision_goal;
    double saved_sweep_time_step;
};

}  // namespace velkor
