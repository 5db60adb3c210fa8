#pragma once

// The generator's trajectory as it is sampled for a controller. Its sections
// meet within the generator's precision (positions and velocities within
// 1e-8 of each other), and its last section ends as near its target; sent
// one per control period such a step reads as acceleration or jerk: 1e-10
// rad at 1 kHz is 1e-4 rad/s², beyond a limit where the joint accelerates at
// it, and a next motion starts exactly in the target. Each section here runs
// on from where the one before it ends (moved by the position steps before
// it), a velocity step is taken up over a short window after its seam (at
// most 0.1 s, along a quartic that starts with the step's slope and ends
// flat), and the total these leave, less what the last section misses its
// target by, is taken back over the whole trajectory along a quintic that
// is flat at both ends, so that the trajectory starts in the generator's
// start state and ends in the target position.

#include <cstddef>
#include <vector>

#include "velkor/tervak/trajectory.hpp"

namespace velkor {

class SeamlessTrajectory {
public:
    // Keeps a reference to `trajectory`, which must outlive this.
    explicit SeamlessTrajectory(tervak::Trajectory const& trajectory);

    // The state at time t, as tervak::Trajectory::at_time gives it, without
    // the steps between sections and with the end on the target.
    void at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                 std::vector<double>& acceleration) const;

    double duration() const { return trajectory.duration; }
    std::size_t degrees_of_freedom() const { return trajectory.degrees_of_freedom; }

private:
    // A seam whose velocities step, and the window after it in which the
    // step is taken up.
    struct Seam {
        double time;
        double window;
        std::vector<double> velocity_step;  // per DOF: the section's end less the next one's start
    };

    tervak::Trajectory const& trajectory;
    // Per section, per DOF: the sum of the position steps at the section
    // starts up to its own (none for the first).
    std::vector<std::vector<double>> carried;
    std::vector<Seam> seams;
    // When each seam's window ends, and per DOF the positions that the
    // windows ended by then leave (settled[k]: the first k windows).
    std::vector<double> taken_up;
    std::vector<std::vector<double>> settled;
    std::vector<double> total;  // per DOF: what is taken back by the end (the end's miss of its target less)
    bool any_step = false;
    mutable std::vector<double> jerk;
};

}  // namespace velkor
