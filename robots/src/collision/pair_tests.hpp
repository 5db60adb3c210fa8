#pragma once

// The pair tests of the certified collision test: which pairs of parts of
// Collision::check_collision may touch while every link moves by at most its
// motion bound around a posed configuration.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/collision/motion_bound.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

// The arm of a robot of one arm.
inline RobotArm const& only_arm(Robot& robot) { return *robot.get_next_arm(std::shared_ptr<RobotArm>()); }

// One pair of parts of Collision::check_collision: link part `link` of the
// arm against scene part `index` (kind Scene), the arm's own part `index`
// (Own) or part `index` of another arm `arm` (Other); `order` is its place
// in the order in which PairTests visits all pairs.
struct PairRef {
    enum Kind { Scene, Own, Other };
    std::size_t link;
    Kind kind;
    std::uint64_t arm;
    std::size_t index;
    std::size_t order = 0;
};
using Pairs = std::vector<PairRef>;

// The bounds of the links around a posed configuration, as the tests ask for them.
class LinkBounds;

// The tests of the pairs of one arm's parts: with the scene, with the arm's
// own other parts and with the parts of other arms.
class PairTests {
public:
    PairTests(Collision& collision, RobotArm const& arm, bool skip_item);

    // The pairs (all from place `from` on, or those of `only`) that may touch
    // once every link is widened by its bound: each margin grown by how far
    // its moving parts may move. With `first`, only the first such pair.
    void suspects(LinkBounds const& bounds, Pairs const* only, bool first, std::size_t from, Pairs& found) const;

    // Whether one of the pairs is in contact as posed (Collision::check_collision's test).
    bool contact(Pairs const& pairs) const;

private:
    // The pair's test, its margin grown by the bounds of its moving parts when given.
    bool touches(PairRef const& pair, LinkBounds const* bounds) const;

    Collision& collision;
    std::vector<LinkObject> const* list;
    std::uint64_t arm_id;

public:
    bool const skip_item;
};

// The pairs (of `only`, or all from place `from` on; with `first` just the
// first) not certified free when posed at `q` the robot may move each link by
// the bound of `step`.
void suspects_at(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                 PairTests const& tests, std::vector<double> const& q, std::vector<double> const& step,
                 MotionBound::Piece const* piece, Pairs const* only, bool first, Pairs& found, std::size_t from = 0);

// A robot of several arms, each of whose motion is bounded on its own; the
// joints of each arm lie one after the other in the robot's joint vector.
struct BoundedArms {
    std::vector<RobotArm const*> arms;
    std::vector<std::size_t> offsets;
    std::vector<MotionBound> bounds;
};

// Whether a pair of parts may touch anywhere the robot goes when each joint
// moves by at most `step` from the posed configuration: every part's margin
// grown by how far it may move, and a pair of two moving parts by both (the
// arms of other robots stay where they are).
bool arms_may_touch(Collision& collision, BoundedArms const& robot, std::vector<double> const& step, bool skip_item);

}  // namespace velkor
