#pragma once

// The pace at which a generator trajectory is played back so that the tool
// keeps below a speed: generator seconds per output second, as a smooth
// function of generator time.

#include <cstddef>
#include <optional>
#include <vector>

namespace velkor {

// A step from 0 (x <= 0) to 1 (x >= 1) whose first and second derivatives
// vanish at both ends: the pace's transitions blend with it.
double smoothstep(double x);

class ToolSpeedPace {
public:
    // `ceiling[i]` is the largest pace allowed at generator time i * `step`
    // (1 where the tool is slow enough); there is at least one step. The pace
    // keeps below the ceiling at every grid point and changes over about
    // 4 * `reach` steps, as a quadratic B-spline, so that its first derivative
    // is continuous and its second bounded: a played-back joint then keeps a
    // bounded jerk. An end with a `hold` is played back at pace 1 for that
    // many steps and then leaves it smoothly, so that the generator's state
    // there is kept (above the ceiling, where that state moves the tool
    // faster).
    ToolSpeedPace(std::vector<double> const& ceiling, double step, std::size_t reach,
                  std::optional<std::size_t> start_hold, std::optional<std::size_t> end_hold);

    // The pace at generator time `s` and its derivative by generator time.
    void at(double s, double& pace, double& slope) const;

    // Lowers the pace by about the factor exp(-amount * share[i]) at grid
    // point i (amount >= 0, shares from 0 to 1, one per grid point): a share
    // that changes smoothly keeps the pace smooth.
    void lower(double amount, std::vector<double> const& share);

private:
    // c_{-1} .. c_N for the N + 1 grid points: the logarithm of the pace.
    std::vector<double> controls;
    // The controls before lowering.
    std::vector<double> unlowered;
    double step;
};

}  // namespace velkor
