#include "velkor/collision/certified_motion.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "pair_tests.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// A straight piece is halved at most this often before it counts as a contact.
constexpr int max_halvings = 40;
// Spans of at most this many steps between positions get the first-order bound.
constexpr std::size_t short_span_positions = 16;
// Where the robot all but rests next to an obstacle, a line can be shorter
// than its widening, and halving it no longer narrows its bound. Given up
// within `rest_halvings` halvings (the line moves at most 2^(rest_halvings
// + 1) times its widening), it is tested again as `refinement` lines of the
// curve sampled closer, whose widening is smaller by the square of that, at
// most `max_refinements` times over. A longer line given up keeps its answer:
// it passes an obstacle closely in motion, and its pieces would halve many
// times over before they settled, at a cost far above the rare curve proven.
constexpr int rest_halvings = 3;
constexpr std::size_t refinement = 4;
constexpr int max_refinements = 3;

// The straight line from a to b, each configuration widened by `widening`;
// only the pairs of `only` (or from place `from` on) may touch there.
// `gave_up` is set when the answer is a piece of the line, at most
// `rest_halvings` halvings down, whose widening outweighs it.
bool segment_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                      PairTests const& tests, std::vector<double> const& a, std::vector<double> const& b,
                      std::vector<double> const& widening, Pairs const* only, int depth, bool& gave_up,
                      std::size_t from = 0) {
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
    // Once the widening outweighs the piece, halving it no longer helps.
    bool widening_rules = true;
    for (std::size_t j = 0; j < n && widening_rules; ++j) widening_rules = std::abs(b[j] - a[j]) <= 2.0 * widening[j];
    bool const widened = std::any_of(widening.begin(), widening.end(), [](double w) { return w > 0.0; });
    if (depth >= max_halvings) return true;
    if (widened && widening_rules) {
        gave_up = depth <= rest_halvings;
        return true;
    }
    return segment_collides(collision, robot, bound, tests, a, middle, widening, &found, depth + 1, gave_up) ||
           segment_collides(collision, robot, bound, tests, middle, b, widening, &found, depth + 1, gave_up);
}

struct Path {
    std::vector<std::vector<double>> const& positions;
    std::vector<double> const& widening;
    CurveBetween const* curve = nullptr;
    std::size_t where = 0;
};

// The curve from share `low` to share `high` of the way from position k to
// position k + 1, as `refinement` lines sampled from it; one given up near
// rest again is refined again, up to `max_refinements`.
bool refined_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                      PairTests const& tests, Path const& path, std::size_t k, double low, double high, int level,
                      std::size_t from) {
    std::vector<std::vector<double>> positions;
    std::vector<double> widening;
    (*path.curve)(k, low, high, refinement, positions, widening);
    for (std::size_t i = 0; i < refinement; ++i) {
        bool gave_up = false;
        if (!segment_collides(collision, robot, bound, tests, positions[i], positions[i + 1], widening, nullptr, 0,
                              gave_up, from)) {
            continue;
        }
        if (!gave_up || level >= max_refinements) return true;
        // The shares of the line's ends, as `curve` computes them.
        double const a = std::lerp(low, high, static_cast<double>(i) / static_cast<double>(refinement));
        double const b = std::lerp(low, high, static_cast<double>(i + 1) / static_cast<double>(refinement));
        if (refined_collides(collision, robot, bound, tests, path, k, a, b, level + 1, from)) return true;
    }
    return false;
}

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
                bool gave_up = false;
                if (segment_collides(collision, robot, bound, tests, positions[low], positions[high], path.widening,
                                     nullptr, 0, gave_up, from) &&
                    (!gave_up || !path.curve ||
                     refined_collides(collision, robot, bound, tests, path, low, 0.0, 1.0, 1, from))) {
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
    bool gave_up = false;
    return segment_collides(collision, robot, bound, tests, a, b, none, nullptr, 0, gave_up);
}

bool certified_path_collides(Collision& collision, std::shared_ptr<Robot> const& robot, MotionBound const& bound,
                             std::vector<std::vector<double>> const& positions, bool skip_item,
                             std::vector<double> const* widening, std::size_t* where, CurveBetween const* curve) {
    if (positions.empty()) return false;
    PairTests const tests(collision, only_arm(*robot), skip_item);
    std::vector<double> const none(positions.front().size(), 0.0);
    Path path{positions, widening ? *widening : none, curve};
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
