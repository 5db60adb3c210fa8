#include "velkor/collision/certified_motion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "velkor/collision/contact_proofs.hpp"
#include "velkor/collision/hull_box_queries.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Covers the error of the distance queries behind the margins [m]: they
// converge to well below this, so that a goal a hundredth of a millimetre
// from a shelf can still be reached certifiably.
constexpr double distance_slack = 1e-6;
// A straight piece is halved at most this often before it counts as a contact.
constexpr int max_halvings = 40;
// Spans of at most this many steps between positions get the first-order bound.
constexpr std::size_t short_span_positions = 16;

RobotArm const& only_arm(Robot& robot) { return *robot.get_next_arm(std::shared_ptr<RobotArm>()); }

// Whether two parts may touch: as posed (Collision::check_collision's test),
// or, with `grow`, once their margin is grown by how far their moving parts
// may move.
bool pair_may_touch(CollisionObject const& part, CollisionObject const& other, CollisionRequest request,
                    std::optional<double> grow) {
    request.enable_contact = false;
    if (grow) {
        request.security_margin += *grow + distance_slack;
        request.distance_upper_bound = request.security_margin;
    }
    if (!boxes_overlap(part.aabb(), other.aabb(), request.security_margin)) return false;
    if (posed_boxes_apart(part, other, request.security_margin)) return false;
    if (auto const proven = proven_contact(part, other, request.security_margin, true)) return *proven;
    // The grown shape's corners reach beyond the margin: only its overlaps need the distance.
    if (grow && overlaps_grown(part, other, request.security_margin) == false) return false;
    return shapes_in_contact(part, other, request, nullptr);
}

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

// The bounds of the links around the posed configuration (posed_link_bound,
// or piece_link_bound for a known piece of motion), each computed when first
// asked for: a span's test mostly ends at its first suspect pair, after a
// few links.
class LinkBounds {
public:
    LinkBounds(MotionBound const& bound, Collision const& collision, RobotArm const& arm,
               std::vector<double> const& step, MotionBound::Piece const* piece)
        : bound(bound), parts(MotionBound::parts_of(collision, arm)), step(step), piece(piece),
          scratch(thread_scratch) {
        bound.pose_axes(arm, scratch.axes);
        scratch.known.assign(bound.link_count(), 0);
        scratch.values.resize(bound.link_count());
        scratch.motions_known = false;
        bound.link_bounds(step, scratch.loose);
    }

    double operator[](std::size_t link) const {
        if (!scratch.known[link]) {
            if (link == 0) {
                scratch.values[link] = 0.0;
            } else if (piece) {
                if (!scratch.motions_known) bound.piece_motions(scratch.axes, *piece, scratch.motions);
                scratch.motions_known = true;
                scratch.values[link] = bound.piece_link_bound(parts, scratch.axes, step, link, *piece, scratch.motions);
            } else {
                scratch.values[link] = bound.posed_link_bound(parts, scratch.axes, step, link);
            }
            scratch.known[link] = 1;
        }
        return scratch.values[link];
    }

    // The bound of any configuration: cheap, and never below the posed one.
    double loose(std::size_t link) const { return scratch.loose[link]; }

private:
    MotionBound const& bound;
    std::vector<LinkObject> const* parts;
    std::vector<double> const& step;
    MotionBound::Piece const* piece;
    // Kept between calls (one set of bounds at a time per thread): a test
    // runs for every span and every straight line. Looked up once per set,
    // since each lookup of a thread's variable costs a call.
    struct Scratch {
        MotionBound::PosedAxes axes;
        std::vector<char> known;
        std::vector<double> values;
        std::vector<double> loose;
        MotionBound::PieceMotions motions;
        bool motions_known = false;
    };
    static thread_local Scratch thread_scratch;
    Scratch& scratch;
};
thread_local LinkBounds::Scratch LinkBounds::thread_scratch;

class PairTests {
public:
    PairTests(Collision& collision, RobotArm const& arm, bool skip_item)
        : collision(collision), list(&collision.link_objects.at(arm.id)), arm_id(arm.id), skip_item(skip_item) {}

    // The pairs (all from place `from` on, or those of `only`) that may touch
    // once every link is widened by its bound: each margin grown by how far
    // its moving parts may move. With `first`, only the first such pair.
    void suspects(LinkBounds const& bounds, Pairs const* only, bool first, std::size_t from, Pairs& found) const {
        found.clear();
        if (only) {
            for (auto const& pair : *only) {
                if (touches(pair, &bounds)) found.push_back(pair);
                if (first && !found.empty()) return;
            }
            return;
        }
        auto const gap = static_cast<std::int64_t>(collision.self_collision_gap);
        std::size_t order = 0;
        for (std::size_t k = list->size(); k-- > 0;) {
            LinkObject const& link = (*list)[k];
            if (skip_item && link.is_item) continue;
            if (!link.object.obstacle()->for_collision) continue;
            auto const visit = [&](PairRef pair) {
                pair.order = order++;
                if (pair.order < from) return false;
                if (touches(pair, &bounds)) found.push_back(pair);
                return first && !found.empty();
            };
            // Most scene pairs are apart with the loose bound (touches'
            // first test): settled here, without the pair's full test.
            double const loose = bounds.loose(link.link_index) + distance_slack;
            for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
                if (order >= from && !boxes_overlap(link.object.aabb(), collision.obstacle_objects[i].aabb(),
                                                    link.obstacle_requests[i].security_margin + loose)) {
                    ++order;
                    continue;
                }
                if (visit({k, PairRef::Scene, 0, i})) return;
            }
            for (std::size_t i = 0; static_cast<std::int64_t>(i) < static_cast<std::int64_t>(k) - gap; ++i) {
                if (visit({k, PairRef::Own, 0, i})) return;
            }
            for (auto const& [other_id, other_list] : collision.link_objects) {
                if (other_id == arm_id || !link.arm_requests.contains(other_id)) continue;
                for (std::size_t i = other_list.size(); i-- > 0;) {
                    if (visit({k, PairRef::Other, other_id, i})) return;
                }
            }
        }
    }

    // Whether one of the pairs is in contact as posed (Collision::check_collision's test).
    bool contact(Pairs const& pairs) const {
        for (auto const& pair : pairs) {
            if (touches(pair, nullptr)) return true;
        }
        return false;
    }

private:
    // The pair's test, its margin grown by the bounds of its moving parts when given.
    bool touches(PairRef const& pair, LinkBounds const* bounds) const {
        LinkObject const& link = (*list)[pair.link];
        CollisionObject const* other = nullptr;
        CollisionRequest request;
        std::optional<std::size_t> other_link;  // of the arm's own other part
        switch (pair.kind) {
            case PairRef::Scene:
                other = &collision.obstacle_objects[pair.index];
                request = link.obstacle_requests[pair.index];
                break;
            case PairRef::Own:
                other = &(*list)[pair.index].object;
                request = link.link_requests[pair.index];
                other_link = (*list)[pair.index].link_index;
                break;
            case PairRef::Other:
                other = &collision.link_objects.at(pair.arm)[pair.index].object;
                request = link.arm_requests.at(pair.arm)[pair.index];
                break;
        }
        if (!other->obstacle()->for_collision) return false;
        if (!bounds) return pair_may_touch(link.object, *other, request, std::nullopt);
        // Apart with the bounds of any configuration (no smaller, and
        // summed alike) is apart with the posed ones, which cost more.
        double loose = bounds->loose(link.link_index);
        if (other_link) loose += bounds->loose(*other_link);
        if (!boxes_overlap(link.object.aabb(), other->aabb(), request.security_margin + (loose + distance_slack))) {
            return false;
        }
        double grow = (*bounds)[link.link_index];
        if (other_link) grow += (*bounds)[*other_link];
        return pair_may_touch(link.object, *other, request, grow);
    }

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
                 MotionBound::Piece const* piece, Pairs const* only, bool first, Pairs& found, std::size_t from = 0) {
    collision.update_joint_position(robot, q);
    LinkBounds const bounds(bound, collision, only_arm(*robot), step, piece);
    tests.suspects(bounds, only, first, from, found);
}

// The straight line from a to b, each configuration widened by `widening`;
// only the pairs of `only` (or from place `from` on) may touch there.
bool segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                      PairTests const& tests, std::vector<double> const& a, std::vector<double> const& b,
                      std::vector<double> const& widening, Pairs const* only, int depth, std::size_t from = 0) {
    std::size_t const n = a.size();
    std::vector<double> middle(n), step(n);
    for (std::size_t j = 0; j < n; ++j) {
        middle[j] = 0.5 * (a[j] + b[j]);
        step[j] = 0.5 * std::abs(b[j] - a[j]) + widening[j];
    }
    // Every suspect pair, so that the halves test only those.
    Pairs found;
    MotionBound::Piece const piece{middle, widening, nullptr, 0, 0, &a, &b};
    suspects_at(collision, robot, bound, tests, middle, step, &piece, only, false, found, from);
    if (found.empty()) return false;
    if (tests.contact(found)) return true;
    // Once the widening outweighs the line, halving it no longer helps.
    bool widening_rules = true;
    for (std::size_t j = 0; j < n && widening_rules; ++j) widening_rules = std::abs(b[j] - a[j]) <= 2.0 * widening[j];
    bool const widened = std::any_of(widening.begin(), widening.end(), [](double w) { return w > 0.0; });
    if (depth >= max_halvings || (widened && widening_rules)) return true;
    return segment_collides(collision, robot, bound, tests, a, middle, widening, &found, depth + 1) ||
           segment_collides(collision, robot, bound, tests, middle, b, widening, &found, depth + 1);
}

struct Path {
    std::vector<std::vector<double>> const& positions;
    std::vector<double> const& widening;
    std::size_t where = 0;
};

// The spans of the path, halved level by level. Every span splits or not
// whatever the order, so the order changes no answer; but a contact mostly
// lasts a few samples and is found at the coarsest level that holds one of
// them, rather than after every finer span to its left.
// A span's test stops at its first suspect pair: the pairs before it are
// certified over the whole span, so over its parts too, which therefore test
// from that pair on.
bool spans_collide(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                   PairTests const& tests, Path& path) {
    auto const& positions = path.positions;
    struct Span {
        std::size_t low, high, from;
    };
    std::vector<Span> level{{0, positions.size() - 1, 0}};
    std::vector<Span> next;
    std::vector<double> step(positions.front().size());
    Pairs found;
    while (!level.empty()) {
        next.clear();
        for (auto const& [low, high, from] : level) {
            if (high - low == 1) {
                path.where = low;
                if (segment_collides(collision, robot, bound, tests, positions[low], positions[high], path.widening,
                                     nullptr, 0, from)) {
                    return true;
                }
                continue;
            }
            std::size_t const middle = low + (high - low) / 2;
            // The first-order bound costs a sum per position: only for short
            // spans. Without it the bound of a long span is so wide that,
            // where the whole path is not certified at once, hardly any long
            // span below it is: those are split untested.
            bool const short_span = high - low <= short_span_positions;
            if (!short_span && !(low == 0 && high + 1 == positions.size())) {
                next.push_back({low, middle, from});
                next.push_back({middle, high, from});
                continue;
            }
            auto const& reference = positions[middle];
            std::fill(step.begin(), step.end(), 0.0);
            for (std::size_t k = low; k <= high; ++k) {
                for (std::size_t j = 0; j < step.size(); ++j) {
                    step[j] = std::max(step[j], std::abs(positions[k][j] - reference[j]));
                }
            }
            for (std::size_t j = 0; j < step.size(); ++j) step[j] += path.widening[j];
            MotionBound::Piece const piece{reference, path.widening, &positions, low, high};
            // Spans are long and their bounds wide: many pairs are suspect,
            // and the first one settles that the span is split.
            suspects_at(collision, robot, bound, tests, reference, step, short_span ? &piece : nullptr, nullptr, true,
                        found, from);
            if (found.empty()) continue;
            path.where = middle;
            if (collision.check_collision(robot, tests.skip_item)) return true;
            next.push_back({low, middle, found.front().order});
            next.push_back({middle, high, found.front().order});
        }
        std::swap(level, next);
    }
    return false;
}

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
bool arms_may_touch(Collision& collision, BoundedArms const& robot, std::vector<double> const& step, bool skip_item) {
    std::size_t const count = robot.arms.size();
    thread_local std::vector<std::vector<double>> bounds;
    thread_local std::vector<double> slice;
    bounds.resize(count);
    for (std::size_t a = 0; a < count; ++a) {
        auto const first = step.begin() + static_cast<std::ptrdiff_t>(robot.offsets[a]);
        slice.assign(first, first + static_cast<std::ptrdiff_t>(robot.bounds[a].degrees_of_freedom()));
        robot.bounds[a].posed_link_bounds(collision, *robot.arms[a], slice, bounds[a]);
    }
    auto const gap = static_cast<std::int64_t>(collision.self_collision_gap);
    for (std::size_t a = 0; a < count; ++a) {
        auto const& list = collision.link_objects.at(robot.arms[a]->id);
        auto const& own = bounds[a];
        for (std::size_t k = list.size(); k-- > 0;) {
            LinkObject const& link = list[k];
            if (skip_item && link.is_item) continue;
            if (!link.object.obstacle()->for_collision) continue;
            double const moved = own[link.link_index];
            auto const touches = [&](CollisionObject const& other, CollisionRequest const& request, double grow) {
                return other.obstacle()->for_collision && pair_may_touch(link.object, other, request, grow);
            };
            for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
                if (touches(collision.obstacle_objects[i], link.obstacle_requests[i], moved)) return true;
            }
            for (std::size_t i = 0; static_cast<std::int64_t>(i) < static_cast<std::int64_t>(k) - gap; ++i) {
                if (touches(list[i].object, link.link_requests[i], moved + own[list[i].link_index])) return true;
            }
            for (auto const& [other_id, other_list] : collision.link_objects) {
                auto const requests = link.arm_requests.find(other_id);
                if (other_id == robot.arms[a]->id || requests == link.arm_requests.end()) continue;
                // A pair of two of the robot's arms is tested once, from the first of them.
                std::size_t other_index = count;
                for (std::size_t o = 0; o < count; ++o) {
                    if (robot.arms[o]->id == other_id) other_index = o;
                }
                if (other_index < a) continue;
                auto const* other_bounds = other_index < count ? &bounds[other_index] : nullptr;
                for (std::size_t i = other_list.size(); i-- > 0;) {
                    double const other_moved = other_bounds ? (*other_bounds)[other_list[i].link_index] : 0.0;
                    if (touches(other_list[i].object, requests->second[i], moved + other_moved)) return true;
                }
            }
        }
    }
    return false;
}

// The straight joint line from a to b, halved where it is not certified.
bool arms_segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, BoundedArms const& arms,
                           std::vector<double> const& a, std::vector<double> const& b, bool skip_item, int depth) {
    std::size_t const n = a.size();
    std::vector<double> middle(n), step(n);
    for (std::size_t j = 0; j < n; ++j) {
        middle[j] = 0.5 * (a[j] + b[j]);
        step[j] = 0.5 * std::abs(b[j] - a[j]);
    }
    collision.update_joint_position(robot, middle);
    if (!arms_may_touch(collision, arms, step, skip_item)) return false;
    if (collision.check_collision(robot, skip_item) || depth >= max_halvings) return true;
    return arms_segment_collides(collision, robot, arms, a, middle, skip_item, depth + 1) ||
           arms_segment_collides(collision, robot, arms, middle, b, skip_item, depth + 1);
}

}  // namespace

bool certified_segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                                std::vector<double> const& a, std::vector<double> const& b, bool skip_item) {
    PairTests const tests(collision, only_arm(*robot), skip_item);
    std::vector<double> const none(a.size(), 0.0);
    return segment_collides(collision, robot, bound, tests, a, b, none, nullptr, 0);
}

bool certified_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                             std::vector<std::vector<double>> const& positions, bool skip_item,
                             std::vector<double> const* widening, std::size_t* where) {
    if (positions.empty()) return false;
    PairTests const tests(collision, only_arm(*robot), skip_item);
    std::vector<double> const none(positions.front().size(), 0.0);
    Path path{positions, widening ? *widening : none};
    bool collides = false;
    if (positions.size() == 1) {
        Pairs found;
        suspects_at(collision, robot, bound, tests, positions.front(), path.widening, nullptr, nullptr, true, found);
        collides = !found.empty();
    } else {
        collides = spans_collide(collision, robot, bound, tests, path);
    }
    if (collides && where) *where = path.where;
    return collides;
}

std::optional<bool> certified_arms_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot,
                                                std::vector<std::vector<double>> const& positions, bool skip_item) {
    if (positions.empty()) return false;
    BoundedArms arms;
    std::size_t offset = 0;
    auto const& first = positions.front();
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        std::size_t const dof = arm->get_degrees_of_freedom();
        if (offset + dof > first.size()) return std::nullopt;
        std::vector<double> const q(first.begin() + static_cast<std::ptrdiff_t>(offset),
                                    first.begin() + static_cast<std::ptrdiff_t>(offset + dof));
        auto bound = MotionBound::of(collision, std::shared_ptr<Robot>(arm), q);
        if (!bound) return std::nullopt;
        arms.arms.push_back(arm.get());
        arms.offsets.push_back(offset);
        arms.bounds.push_back(std::move(*bound));
        offset += dof;
    }
    if (arms.arms.empty() || offset != first.size()) return std::nullopt;
    if (positions.size() == 1) {
        collision.update_joint_position(robot, first);
        return collision.check_collision(robot, skip_item);
    }
    for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
        if (arms_segment_collides(collision, robot, arms, positions[k], positions[k + 1], skip_item, 0)) return true;
    }
    return false;
}

}  // namespace velkor
