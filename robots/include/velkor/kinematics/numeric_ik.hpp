#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "velkor/frame.hpp"
#include "velkor/kinematics/levenberg_marquardt.hpp"
#include "velkor/robots/ik_result.hpp"

namespace velkor {
class RobotArm;
}

namespace velkor::kinematics {

// Numeric inverse kinematics for arms without a closed form: bounded
// Levenberg-Marquardt runs on the TCP pose error, from the reference and then
// from random restart points, each converged answer offered to the filter; for
// redundant arms the answer is then moved toward the reference in the null
// space of the Jacobian.
struct NumericIK {
    std::uint64_t max_attempts{128};  // minimiser runs at most per solve
    LevenbergMarquardt lma;

    // `target` is the TCP pose in the world frame. reference, lower and upper
    // hold one entry per degree of freedom of the arm. Changes the arm's
    // computed kinematic state (not its joint position).
    IKResult solve(RobotArm* arm, Frame const& target, std::vector<double> const& reference, bool random_restarts,
                   std::vector<double> const& lower, std::vector<double> const& upper, IKFilter filter) const;
    IKResult solve(RobotArm* arm, Frame const& target, std::vector<double> const& reference, bool random_restarts,
                   std::vector<double> const& lower, std::vector<double> const& upper) const;

    // One minimiser run from x (changed in place); whether it converged.
    bool solve_ik_as_lma(RobotArm* arm, Frame const& target, Eigen::VectorXd& x, Eigen::VectorXd const& lower,
                         Eigen::VectorXd const& upper) const;
};

}  // namespace velkor::kinematics
