#pragma once

#include <vector>

namespace velkor {

// One kinematic sample of a robot: the joint positions, velocities and
// accelerations at one time.
struct State {
    double time = 0.0;
    std::vector<double> position;
    std::vector<double> velocity;
    std::vector<double> acceleration;
};

}  // namespace velkor
