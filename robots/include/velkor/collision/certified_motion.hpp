#pragma once

// Collision tests of motions rather than of single positions: a stretch of
// motion is free when the clearance at one configuration of it exceeds how far
// any point of the robot can move over the stretch (MotionBound). What cannot
// be certified is split; a piece whose own configuration collides is a contact.

#include <memory>
#include <optional>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/collision/motion_bound.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

// Whether a contact cannot be excluded on the straight joint line from `a` to
// `b` (both ends included), with the same pairs, margins and item handling as
// Collision::check_collision. Leaves the robot posed at some configuration of the line.
bool certified_segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                                std::vector<double> const& a, std::vector<double> const& b, bool skip_item);

// Whether a contact cannot be excluded at the positions or on the straight
// joint lines between consecutive positions. Spans of many positions are
// certified at once around their middle position and split only where that
// fails. With `widening` (one value per joint) every configuration within that
// much of a position or line counts too: a curve whose positions are samples
// of it and which strays from the lines between them by at most `widening`
// is covered as a whole. `where` receives the index of a position next to a
// contact that could not be excluded.
bool certified_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                             std::vector<std::vector<double>> const& positions, bool skip_item,
                             std::vector<double> const* widening = nullptr, std::size_t* where = nullptr);

// The same for a robot of one or more arms, each of whose motion is bounded
// on its own (MotionBound::of of the arm; its joints lie one after the other
// in the robot's joint vector in the order of get_next_arm): the straight
// joint lines between consecutive positions are halved until each half is
// certified free, every pair between two of the robot's arms grown by both
// arms' bounds. Nothing when an arm's motion cannot be bounded.
std::optional<bool> certified_arms_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot,
                                                std::vector<std::vector<double>> const& positions, bool skip_item);

}  // namespace velkor
