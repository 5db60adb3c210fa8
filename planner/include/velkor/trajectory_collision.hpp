#pragma once

#include <limits>
#include <memory>

#include "velkor/collision/collision.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

class Robot;

// The collision tests of a candidate trajectory. Both sample it every
// `collision.sweep_time_step` seconds, walking from the start and from the goal
// towards the middle (the middle itself belongs to the start half). While a
// soft flag of the world is set, a sample of that half fails only on
// collisions that leave out the carried item; the allowance ends at the first
// sample at which the whole robot is free. Both leave the robot posed at the
// last sample checked, and throw a VelkorError when the spacing is not positive.

// True at the first colliding sample. The times at which recent trajectories
// collided are tried first (when no soft flag is set); a new hit is
// remembered, as a fraction of the duration moved one step towards the middle.
bool check_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                tervak::Trajectory const& trajectory);

// For a robot whose motion can be bounded (certified_motion.hpp), the whole
// curve, certified rather than sampled: true when a contact anywhere on it
// cannot be excluded. With a soft flag, the test above, and the curve from
// its first sample free of every contact to its last, certified. The proof
// catches every contact of the test above; a few of its samples, coarse to
// fine, go first because they find most contacts sooner. For other robots,
// the test above with its samples coarse to fine. `proven`, when given,
// receives whether a free answer is the proof's: every point of the curve,
// not only its samples, keeps clear of contact by more than a micrometre.
bool certify_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                  tervak::Trajectory const& trajectory, bool* proven = nullptr);

// Checks every sample and lowers `min_distance` to the deepest penetration
// found (it is never raised). Depths are meaningful only while the world
// computes distances (Collision::enable_distance). True when any sample collides.
// Stops early once `min_distance` is at or below `give_up_at`: a caller that
// only wants trajectories shallower than that learns enough.
bool sweep_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                tervak::Trajectory const& trajectory, float& min_distance,
                                float give_up_at = -std::numeric_limits<float>::infinity());

// Whether a sampled trajectory collides: exactly the positions a robot is
// sent. The samples are tested with the soft flags applying from the first
// sample and from the last one as in the tests above; for a robot whose
// motion can be bounded (certified_motion.hpp; for a robot of several arms,
// each arm's motion on its own), the straight joint lines between
// consecutive samples count too, certified rather than sampled, from the
// first sample free of every contact to the last (all of them without soft
// flags).
bool check_samples_collision(Collision& collision, std::shared_ptr<Robot> const& robot, Trajectory const& trajectory);

}  // namespace velkor
