#pragma once

// Collision tests of motions rather than of single positions: a stretch of
// motion is free when the clearance at one configuration of it exceeds how far
// any point of the robot can move over the stretch (MotionBound). What cannot
// be certified is split; a piece whose own configuration collides is a contact.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/collision/motion_bound.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

// The curve a path samples, between its positions k and k + 1: fills
// `positions` with the curve at `count` + 1 evenly spaced points from share
// `low` to share `high` of the way from one to the other (0 at position k,
// 1 at k + 1), both ends included, and `widening` (one value per joint) with
// how far the curve strays from the straight lines between them.
using CurveBetween = std::function<void(std::size_t k, double low, double high, std::size_t count,
                                        std::vector<std::vector<double>>& positions, std::vector<double>& widening)>;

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
// contact that could not be excluded. Where the robot all but rests, a line
// can be shorter than its widening, and halving it no longer narrows its
// bound: with `curve`, such a line is tested again as the curve sampled
// closer there; without it, it counts as a contact. `curve` must give the
// curve whose samples the positions are, with its widening for the spacing.
bool certified_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                             std::vector<std::vector<double>> const& positions, bool skip_item,
                             std::vector<double> const* widening = nullptr, std::size_t* where = nullptr,
                             CurveBetween const* curve = nullptr);

// The same for a robot of one or more arms, each of whose motion is bounded
// on its own (MotionBound::of of the arm; its joints lie one after the other
// in the robot's joint vector in the order of get_next_arm): the straight
// joint lines between consecutive positions are halved until each half is
// certified free, every pair between two of the robot's arms grown by both
// arms' bounds. Nothing when an arm's motion cannot be bounded.
std::optional<bool> certified_arms_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot,
                                                std::vector<std::vector<double>> const& positions, bool skip_item);

}  // namespace velkor
