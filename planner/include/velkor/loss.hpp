#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/tervak/calculator.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor {

// How good a candidate trajectory is, lower being better: its duration, plus
// the motion's path-length weight times the length of the joint polyline
// through the input's positions divided by the number of joints, plus the
// motion's orientation weight times the largest angle between a tool axis
// and the motion's orientation target over 32 samples. A weight that is not
// positive leaves its term out. `input` must be the input of `trajectory`.
// The orientation term looks at the tool of every arm of the robot.
double calculate_loss(std::shared_ptr<Robot> const& robot, Motion const& motion, tervak::InputParameter const& input,
                      tervak::Trajectory const& trajectory);

// The part of calculate_loss that the input alone decides (the path-length
// term): with a lower bound of the duration added, a bound of the loss.
double input_loss(Motion const& motion, tervak::InputParameter const& input);

// What the final optimisation's objective works on. Borrows everything but
// the robot.
struct FinalOptimizationData {
    std::size_t degrees_of_freedom;
    Collision* collision;
    std::shared_ptr<Robot> robot;
    Motion const* motion;
    tervak::Calculator* calculator;
    tervak::Trajectory* trajectory;    // scratch, overwritten by every evaluation
    tervak::InputParameter* input;     // scratch, its intermediate positions replaced
    double collision_loss;             // returned for colliding or failed candidates
    // Where the generator's optimisation at the intermediate positions starts
    // (the states of the trajectory being polished); from rest when null.
    tervak::IntermediateStates const* start = nullptr;
};

// The loss of the trajectory through the flattened intermediate positions
// `x` (calculated at a control period of 0.01 s), or the record's collision
// loss when it cannot be calculated or collides. `data` is a
// FinalOptimizationData; the gradient is not used.
double final_optimization_objective(std::vector<double> const& x, std::vector<double>& gradient, void* data);

}  // namespace velkor
