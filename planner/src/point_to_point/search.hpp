#pragma once

// The working state of one point-to-point request, shared by the pipeline's
// stages; nothing of it outlives the request.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/motions/motion.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/waypoint.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/tervak.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

class Collision;
class Planner;

namespace point_to_point {

constexpr float largest_float = 3.4028235e38f;

// The module word of every log line of the pipeline.
inline std::string const module = "planner";

// Milliseconds since `start`, counted in whole microseconds.
double elapsed_milliseconds(std::chrono::steady_clock::time_point start);

// A floating-point value in a log line, with six digits after the point
// (counts are written by std::to_string as the integers they are).
inline std::string number(double value) { return std::to_string(value); }

struct Search {
    explicit Search(std::size_t dof) : degrees_of_freedom(dof), input(dof), idle(dof, false) {}

    std::chrono::steady_clock::time_point started;
    std::shared_ptr<Robot> robot;
    Motion const* motion = nullptr;
    Waypoint const* start = nullptr;  // the request's ends, as the caller passed them
    Waypoint const* goal = nullptr;
    std::size_t degrees_of_freedom;
    tervak::InputParameter input;
    std::vector<bool> fixed;  // one per intermediate position: a waypoint the motion must pass
    // One per configuration entry: an entry that moves nothing of the robot
    // (a gripper finger of a URDF arm beside its chain), so that it changes
    // no collision and no tool pose. The search keeps it on its straight way.
    std::vector<bool> idle;
    std::size_t budget = 0;  // optimisation rounds of the waypoints calculator; 0 switches it off
    // The intermediate positions are a policy's proposal; a coarse tree's path.
    bool from_policy = false;
    bool from_tree = false;
    std::optional<tervak::Tervak> generator;  // the main generator, made for the initial path
    tervak::Trajectory best;
    double best_loss = 0.0;
    float min_distance = largest_float;
    bool free = false;
    // Free between the samples of the sweeps too, certified (certify_trajectory_collision).
    bool certified = false;
    // Certified by the proof itself, not by samples only (a soft end, or a
    // robot whose motion is not bounded): no point of the curve touches.
    bool proven = false;
    // The spacing at which a candidate counts as free.
    double fine_time_step = 0.01;
};

// The configuration entries that move nothing of the robot: on a custom
// robot of one arm, those its forward kinematics never reads.
std::vector<bool> idle_entries(Robot const& robot);

// Puts the idle entries of each intermediate position on the straight line
// from the start to the goal, at the position's share of their number: an
// entry the same at both ends stays there throughout.
void hold_idle_entries(Search const& search, std::vector<std::vector<double>>& positions);

// Writes the budget into both optimisation rounds of the waypoints calculator.
void set_budget(Search& search, std::size_t budget);

// Whether the robot collides at `q`, the collision world posed there.
bool collides(Collision& collision, std::shared_ptr<Robot> const& robot, std::vector<double> const& q, bool skip_item);

// Whether the trajectory of `input` cannot be certified free as the robot
// will be sent it (certify_trajectory_collision): when it ends in motion,
// its stretch to whole control periods, whose first and last sections take
// another way; else the trajectory itself. `proven` is the proof's of the
// trajectory itself, and false where the stretch was certified.
bool collides_as_sent(Planner const& planner, Search const& search, tervak::InputParameter const& input,
                      tervak::Trajectory const& trajectory, bool* proven);

// The trajectory sampled at the control period, when every sample and the
// straight joint lines between them are free: exactly what the robot will be
// sent. Between the samples of the search's sweeps a brief contact can go
// unseen. A curve `proven` free holds its samples too: they lie on it, and
// clamping moves them by rounding only, far less than the proof's micrometre
// of clearance; the lines between them lie on it only where it is a
// straight joint line, and are tested otherwise. `certified`: the curve
// passed certify_trajectory_collision, as its stretch to whole control
// periods (when it ends in motion) must too. `source` names the motion and
// its tool speed cutoff.
std::optional<Trajectory> sampled_if_free(Planner const& planner, Search const& search,
                                          tervak::Trajectory const& trajectory, Motion const& source, bool certified,
                                          bool proven);

}  // namespace point_to_point
}  // namespace velkor
