/*
 * Plans joint paths between two positions by growing random trees of points and edges tested for
 * collision, in the manner of informed RRT*. A plan first tries the straight segment, then grows
 * one tree from the start or one from each end until a tree holds its target exactly. The winning
 * tree is refined with samples from an ellipsoid around start and target, and its path is then
 * shortened by cutting out intermediate points. If two trees run out of iterations, the shortest
 * free gap between them is looked for instead. Searches live for one plan, while the sampler and
 * the posed collision world are shared, so plans on one tree must not overlap.
 */
#include "velkor/sampling_based/tree.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <nanoflann.hpp>

#include "velkor/collision/sphere_filter.hpp"
#include "velkor/error.hpp"

namespace velkor::sampling_based {

namespace {

// Plain Euclidean length in single precision, the same metric whose square the neighbour index
// uses, so both agree on which node is nearer. The loop runs over a's size, so b must have at
// least as many entries.
float distance(std::vector<float> const& a, std::vector<float> const& b) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        float const d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

std::vector<float> to_float(std::vector<double> const& values) {
    return std::vector<float>(values.begin(), values.end());
}

// Margin by which the sampling range of a joint without a usable limit extends past start and
// goal.
constexpr double full_turn = 2.0 * M_PI;

// Sums the edges between consecutive points; a path of no or one point has length 0.
float path_length(Tree::Path const& path) {
    float length = 0.0f;
    for (std::size_t i = 1; i < path.size(); ++i) length += distance(path[i - 1], path[i]);
    return length;
}

}  // namespace

// ---------------------------------------------------------------- sampler

std::vector<float> Tree::Sampler::sample(std::vector<float> const& goal, std::vector<double> const& low,
                                         std::vector<double> const& high) {
    // The goal is returned unchanged, bit for bit, because grow recognises such a draw by
    // comparing the sample with its target for equality.
    if (uniform(generator) < goal_bias) return goal;
    return sample_uniform(low, high);
}

std::vector<float> Tree::Sampler::sample_uniform(std::vector<double> const& low, std::vector<double> const& high) {
    std::vector<float> result(low.size());
    for (std::size_t i = 0; i < low.size(); ++i) {
        double const u = uniform(generator);
        result[i] = float(low[i] + (high[i] - low[i]) * u);
    }
    return result;
}

// Builds the rotation that turns the first axis onto the direction from start to goal. The two
// must differ, since the direction is divided by their distance; grow has already returned when
// they are equal.
void Tree::Sampler::set_foci(std::vector<float> const& start, std::vector<float> const& goal) {
    auto const n = Eigen::Index(start.size());
    float const c_min = distance(start, goal);
    Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
    // Only the first column is filled, so the matrix has rank one: it fixes where the first axis
    // goes and leaves the others to the decomposition.
    for (Eigen::Index i = 0; i < n; ++i) m(i, 0) = (goal[i] - start[i]) / c_min;
    Eigen::JacobiSVD<Eigen::MatrixXf> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::VectorXf diagonal = Eigen::VectorXf::Ones(n);
    // The product of both determinants is 1 or -1. Putting it in the last entry makes the result a
    // proper rotation with determinant 1, never a reflection.
    diagonal(n - 1) = svd.matrixU().determinant() * svd.matrixV().determinant();
    rotation = svd.matrixU() * diagonal.asDiagonal() * svd.matrixV().transpose();
}

// Draws from a unit ball, stretches it to an ellipsoid, turns its long axis along start to goal
// and moves its centre to their midpoint. It relies on set_foci having been called for the same
// pair. The result may lie outside the joint limits; grow filters those out.
std::vector<float> Tree::Sampler::sample_informed(std::vector<float> const& start, std::vector<float> const& goal,
                                                  float best_cost) {
    auto const n = Eigen::Index(start.size());
    float const c_min = distance(start, goal);
    if (scale_cost > best_cost) {
        // Points whose distances to start and goal add up to at most best_cost form an ellipsoid
        // with these half axes. With best_cost 5 and c_min 3 the long one is 2.5 and the others
        // are sqrt(25 - 9) / 2 = 2. The maximum with zero keeps rounding from putting a negative
        // number under the root when the path is almost straight.
        float const r = std::sqrt(std::max(0.0f, best_cost * best_cost - c_min * c_min)) / 2.0f;
        scale = Eigen::MatrixXf::Identity(n, n) * r;
        scale(0, 0) = best_cost / 2.0f;
        scale_cost = best_cost;
    }
    Eigen::VectorXf const x = sample_unit_ball(start.size());
    Eigen::VectorXf const offset = (rotation * scale) * x;
    std::vector<float> result(start.size());
    for (Eigen::Index i = 0; i < n; ++i) result[i] = (start[i] + goal[i]) / 2.0f + offset(i);
    return result;
}

// Normalising independent normal values gives a direction that favours no axis; the radius is
// drawn separately.
Eigen::VectorXf Tree::Sampler::sample_unit_ball(std::size_t n) {
    Eigen::VectorXf x(static_cast<Eigen::Index>(n));
    for (Eigen::Index i = 0; i < x.size(); ++i) x(i) = normal(generator);
    float const s = x.squaredNorm();
    // An all-zero draw has no direction and stays at the centre instead of being divided by zero.
    if (s > 0.0f) x /= std::sqrt(s);
    double const u = uniform(generator);
    // Volume grows with the n-th power of the radius, so the n-th root spreads points evenly
    // instead of crowding the centre. With n = 2 and u = 0.25 the radius is 0.5, and the disc of
    // half the radius does hold a quarter of the area.
    return x * float(std::pow(u, 1.0 / double(n)));
}

// ---------------------------------------------------------------- search state of one plan

struct Tree::Search {
    // Lets the index read node positions in place. It holds a reference to the nodes of its own
    // Search, so a Search must stay where it was built; grow keeps each one behind a unique_ptr
    // for that reason.
    struct Cloud {
        std::vector<Node> const& nodes;
        std::size_t kdtree_get_point_count() const { return nodes.size(); }
        float kdtree_get_pt(std::uint32_t i, std::size_t d) const { return nodes[i].position[d]; }
        // Returning false tells nanoflann to work out the bounding box itself.
        template <class Box>
        bool kdtree_get_bbox(Box&) const { return false; }
    };
    using Index = nanoflann::KDTreeSingleIndexDynamicAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, -1,
                                                             std::uint32_t>;

    Tree& tree;
    // More than any distance between two points of the search: its box with start and goal.
    float reach = std::numeric_limits<float>::infinity();
    // Declared before cloud and index, which refer to it and are therefore initialised after it.
    // Nodes are only ever appended, so an index into this vector stays valid for the whole search,
    // while references into it do not survive add_node.
    std::vector<Node> nodes;
    Cloud cloud{nodes};
    Index index;

    explicit Search(Tree& t)
        : tree(t), index(int(t.degrees_of_freedom), cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10), 1000000000U) {}

    // Returns exactly k node indices, nearest first. With fewer than k nodes the remaining entries
    // stay 0, the root, so callers must cope with the root appearing more than once. The search
    // has to hold at least one node for the first entry to mean anything.
    std::vector<std::size_t> nearest_neighbors(std::vector<float> const& point, std::size_t k) {
        std::vector<std::uint32_t> found(k, 0);
        std::vector<float> squared(k, 0.0f);
        nanoflann::KNNResultSet<float, std::uint32_t, std::size_t> result(k);
        result.init(found.data(), squared.data());
        index.findNeighbors(result, point.data(), nanoflann::SearchParams(32, 0.0f, true));
        std::vector<std::size_t> out(k, 0);
        for (std::size_t i = 0; i < result.size(); ++i) out[i] = found[i];
        return out;
    }

    // Appends a node and links it to its parent. The root is added with parent 0 while the list is
    // empty, so it becomes its own parent but not its own child; as its own child it would make
    // update_cost loop forever.
    std::size_t add_node(std::vector<float> const& position, std::size_t parent, float cost) {
        nodes.push_back(Node{position, parent, cost, {}});
        std::size_t const k = nodes.size() - 1;
        if (k != parent) nodes[parent].children.push_front(k);
        // The range is inclusive, so this indexes just the new node. It must follow push_back,
        // because the index reads the position through the cloud.
        index.addPoints(std::uint32_t(k), std::uint32_t(k));
        return k;
    }

    // Shifts the cost of a node and its whole subtree by the same delta. That suffices because the
    // edges below the node keep their length: if a node drops from 5 to 3, its child at 6 drops to
    // 4.
    void update_cost(std::size_t node, float delta) {
        std::vector<std::size_t> pending{node};
        while (!pending.empty()) {  // iterative, so deep trees cannot exhaust the stack
            std::size_t const n = pending.back();
            pending.pop_back();
            nodes[n].cost += delta;
            for (std::size_t child : nodes[n].children) pending.push_back(child);
        }
    }

    // Adds at most one node towards the sample, hangs it under the cheapest reachable neighbour
    // and then reroutes neighbours through it where that is shorter. A blocked sample leaves the
    // tree unchanged. The root must have been added before.
    void extend(std::vector<float> const& sample) {
        // A sample within a step of every node is the new point whichever
        // node is nearest; most samples in a cluttered scene collide, and
        // for those the neighbour search is skipped.
        bool const unsteered = tree.max_step > reach;
        if (unsteered && tree.is_colliding(sample)) return;
        std::size_t const nearest = nearest_neighbors(sample, 1)[0];
        std::vector<float> const added = tree.steer(nodes[nearest].position, sample);
        // The segment test checks its far end, the new point, first.
        if (unsteered ? !tree.is_segment_inside_free(nodes[nearest].position, added)
                      : !tree.is_segment_valid(nodes[nearest].position, added)) {
            return;
        }

        // Every later test ends at the new point, known free by now, and a
        // neighbour's segment is tested once for choosing the parent and
        // rewiring together.
        std::vector<std::size_t> const neighbours = nearest_neighbors(added, 5);
        // Seeded with the nearest node, whose segment has just passed the test above.
        std::vector<std::pair<std::size_t, bool>> tested{{nearest, true}};
        auto valid = [&](std::size_t j) {
            for (auto const& [node, result] : tested) {
                if (node == j) return result;
            }
            bool const result = tree.is_segment_inside_free(nodes[j].position, added);
            tested.emplace_back(j, result);
            return result;
        };
        std::vector<std::pair<float, std::size_t>> candidates;
        for (std::size_t j : neighbours) candidates.emplace_back(nodes[j].cost + distance(nodes[j].position, added), j);
        // Sorted by cost through each neighbour, so the first one with a free segment is the best
        // parent and the dearer ones need no test here. If the costs are 3, 4 and 6 and the first
        // is blocked, the second is taken with cost 4.
        std::sort(candidates.begin(), candidates.end());

        // Fallback when none of the candidates has a free segment: the edge from the nearest node
        // is already known to be free.
        std::size_t parent = nearest;
        float cost = nodes[nearest].cost + distance(nodes[nearest].position, added);
        for (auto const& [c, j] : candidates) {
            if (valid(j)) {
                parent = j;
                cost = c;
                break;
            }
        }
        std::size_t const k = add_node(added, parent, cost);

        // Rewiring: with a neighbour at cost 9, the new node at 5 and a distance of 2, the route
        // through the new node costs 7, so the neighbour moves and its subtree gets 2 cheaper. The
        // root, at cost 0, can't be beaten, so repeated root entries do nothing. An ancestor of
        // the new node costs no more than the node itself, so no cycle arises.
        for (std::size_t j : neighbours) {
            float const t = nodes[k].cost + distance(added, nodes[j].position);
            if (nodes[j].cost > t && valid(j)) {
                // The old parent has to lose the child before the parent field is overwritten, or
                // update_cost would reach the node from two places.
                nodes[nodes[j].parent].children.remove(j);
                nodes[k].children.push_front(j);
                nodes[j].parent = k;
                update_cost(j, t - nodes[j].cost);
            }
        }
    }

    // Follows parents up to index 0, the root, and reverses the result, so the path runs from the
    // tree's root to the given node.
    Path extract_path(std::size_t goal_node) const {
        Path path;
        for (std::size_t n = goal_node;; n = nodes[n].parent) {
            path.push_back(nodes[n].position);
            if (n == 0) break;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }
};

// ---------------------------------------------------------------- tree

Tree::Tree(std::size_t degrees_of_freedom, CollisionCheck const* collision_check,
           std::vector<double> const& min_position, std::vector<double> const& max_position)
    : degrees_of_freedom(degrees_of_freedom), min_position(min_position), max_position(max_position),
      collision_check(collision_check) {
    // The null test comes first, so the members are read only through a valid pointer.
    if (collision_check == nullptr || !collision_check->collision || !collision_check->robot) {
        throw VelkorError("planner", "The sample-based planner needs a collision world and a robot.");
    }
    if (collision_check->robot->get_degrees_of_freedom() != degrees_of_freedom) {
        throw VelkorError("planner", "The sample-based planner was given " + std::to_string(degrees_of_freedom) +
                                         " joints for a robot with " +
                                         std::to_string(collision_check->robot->get_degrees_of_freedom()) + ".");
    }
    if (degrees_of_freedom == 0 || min_position.size() != degrees_of_freedom ||
        max_position.size() != degrees_of_freedom) {
        throw VelkorError("planner", "The sample-based planner needs one lower and one upper limit per joint.");
    }
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        // NaN is tested separately because every comparison with it is false and the order test
        // alone would let it through. Infinite limits are accepted and replaced in
        // sampling_bounds; equal limits are accepted too and fix the joint.
        if (std::isnan(min_position[i]) || std::isnan(max_position[i]) || min_position[i] > max_position[i]) {
            throw VelkorError("planner", "The position limits of joint " + std::to_string(i) +
                                             " do not form a valid range.");
        }
    }
    std::random_device device("/dev/urandom");
    // The seed comes from the system, so two trees given the same problem can return different
    // paths.
    sampler.generator.seed(device());
}

Tree::~Tree() = default;

// Replaces infinite limits, which cannot be sampled uniformly, by finite ones around start and
// goal. With start 1, goal 2 and no limits, the joint is sampled from about -5.28 to 8.28. Finite
// limits are kept even when start or goal lies outside them.
std::pair<std::vector<double>, std::vector<double>> Tree::sampling_bounds(std::vector<float> const& start,
                                                                          std::vector<float> const& goal) const {
    std::vector<double> low = min_position;
    std::vector<double> high = max_position;
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        double const near_low = std::min(start[i], goal[i]);
        double const near_high = std::max(start[i], goal[i]);
        // Judged after conversion to float, so a limit too large for single precision counts as
        // infinite as well.
        if (!std::isfinite(float(low[i]))) {
            // Taking the smaller of near_low and a finite upper limit keeps low below high even if
            // start and goal both lie above that limit. The next step can rely on low being
            // finite.
            low[i] = std::min(near_low, std::isfinite(float(high[i])) ? high[i] : near_low) - full_turn;
        }
        if (!std::isfinite(float(high[i]))) high[i] = std::max(near_high, low[i]) + full_turn;
    }
    return {low, high};
}

// Tests one position by posing the robot there in the shared collision world. Although the method
// is const, the world keeps that pose afterwards.
bool Tree::is_colliding(std::vector<float> const& position) const {
    std::vector<double> const q(position.begin(), position.end());
    collision_check->collision->update_joint_position(collision_check->robot, q);
    return collision_check->collision->check_collision(collision_check->robot, collision_check->skip_item);
}

// Tests the far end first, as one check there can spare the whole segment. The near end is not
// tested, which lets a start in collision be left.
bool Tree::is_segment_valid(std::vector<float> const& from, std::vector<float> const& to) const {
    return !is_colliding(to) && is_segment_inside_free(from, to);
}

// Tests points between the ends, spaced by resolution; the ends themselves are the caller's
// business. Returns false at the first collision.
bool Tree::is_segment_inside_free(std::vector<float> const& from, std::vector<float> const& to) const {
    // A spacing of zero, below zero or no number would test no point at all
    // or loop without end.
    if (!(resolution > 0.0f)) {
        throw VelkorError("planner", "The sample-based planner needs a positive resolution for its segment tests.");
    }
    float const d = distance(from, to);
    // Must come before the length test below, which is written so that NaN would pass it as a
    // short, free segment.
    if (std::isnan(d)) return false;  // a point that is no number is nowhere free
    if (!(d > resolution)) return true;
    // The points resolution apart, coarse to fine: an obstacle on the
    // segment is usually found after a few of them. Their number must fit
    // 32 bits: more (a spacing far below the segment's length) could not
    // all be tested in any useful time.
    float const points = d / resolution;
    // Written as a negated comparison so that an infinite or NaN count also throws, before the
    // conversion to an integer.
    if (!(points < 4294967296.0f)) {
        throw VelkorError("planner",
                          "A segment of the sample-based planner would need more than 4294967295 collision tests.");
    }
    auto const m = static_cast<std::uint64_t>(points);
    if (m < 2) return true;
    // Becomes the largest power of two below m. Each round visits the odd multiples of its stride
    // and then halves it, so every index from 1 to m - 1 comes up exactly once. For m = 10 the
    // order is 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    std::uint64_t top = 1;
    while (top * 2 < m) top *= 2;
    // The next point in that order, none after the last.
    std::uint64_t stride = top, i = top;
    auto const next = [&]() -> std::optional<std::uint64_t> {
        while (stride >= 1 && i >= m) {
            // The state is left as it is at the end, so further calls keep returning nothing; the
            // refill below depends on that after a partly filled batch.
            if (stride == 1) return std::nullopt;
            stride /= 2;
            i = stride;
        }
        std::uint64_t const at = i;
        i += 2 * stride;
        return at;
    };
    auto const point_at = [&](std::uint64_t at, auto& point) {
        float const t = (float(at) * resolution) / d;
        for (std::size_t k = 0; k < from.size(); ++k) point[k] = from[k] + (to[k] - from[k]) * t;
    };
    // Points the sphere filter proves free need no exact test; it is asked
    // eight points ahead, in the same order. The world ends posed at the
    // last point visited, as when every point is tested.
    auto& collision = *collision_check->collision;
    auto const filter = collision.sphere_filter_enabled ? collision.sphere_filter(collision_check->robot) : nullptr;
    std::vector<float> point(from.size());
    std::array<std::uint64_t, SphereFilter::lanes> ahead{};
    std::array<bool, SphereFilter::lanes> touch{};
    // The points asked about, one after another (one allocation per segment).
    std::vector<double> ahead_points(filter ? SphereFilter::lanes * from.size() : 0);
    std::size_t count = 0, used = 0;
    std::optional<std::uint64_t> skipped;
    while (true) {
        if (used == count) {
            count = used = 0;
            while (count < SphereFilter::lanes) {
                auto const at = next();
                if (!at) break;
                ahead[count++] = *at;
            }
            if (count == 0) break;
            // Without a filter every entry stays true, so each point gets the exact test.
            touch.fill(true);
            if (filter) {
                std::array<double const*, SphereFilter::lanes> pointers{};
                for (std::size_t k = 0; k < count; ++k) {
                    double* const ahead_point = ahead_points.data() + k * from.size();
                    point_at(ahead[k], ahead_point);
                    pointers[k] = ahead_point;
                }
                filter->may_touch(pointers.data(), count, touch.data());
            }
        }
        std::uint64_t const at = ahead[used];
        if (!touch[used++]) {
            skipped = at;
            continue;
        }
        // The exact test below poses the world itself, so an earlier skipped point no longer
        // matters.
        skipped.reset();
        point_at(at, point);
        if (is_colliding(point)) return false;
    }
    if (skipped) {
        point_at(*skipped, point);
        std::vector<double> const q(point.begin(), point.end());
        collision.update_joint_position(collision_check->robot, q);
    }
    return true;
}

// Moves from nearest towards the sample by at most max_step. With max_step 0.5 and a distance of
// 2, it goes a quarter of the way.
std::vector<float> Tree::steer(std::vector<float> const& nearest, std::vector<float> const& sample) const {
    float const d = distance(nearest, sample);
    // Returns the sample itself rather than a computed copy, so that a node reaching the target
    // equals it exactly, as grow requires.
    if (max_step > d) return sample;
    std::vector<float> result(nearest.size());
    for (std::size_t i = 0; i < nearest.size(); ++i) result[i] = nearest[i] + (sample[i] - nearest[i]) * (max_step / d);
    return result;
}

// Works backwards from the last point, joining each point to the earliest one it can see and
// dropping everything between. The first and last points are never erased.
void Tree::shortcut(Path& path) const {
    long r = long(path.size()) - 1;
    while (r >= 0) {
        long lowest = -1;
        // Every point of the path is free: only the inside of a shortcut is tested.
        for (long s = r - 2; s >= 0; --s) {
            // The loop goes on after a blocked segment, since an earlier point may still be
            // visible; the last hit is the lowest index.
            if (is_segment_inside_free(path[std::size_t(s)], path[std::size_t(r)])) lowest = s;
        }
        if (lowest >= 0) {
            path.erase(path.begin() + lowest + 1, path.begin() + r);
            // Erasing moves later points down, so r is clamped to the new end. With 6 points, r =
            // 5 and lowest = 1, points 2 to 4 go, 3 remain and r becomes 1. It drops by at least
            // one each round, so the loop ends.
            r = std::min(r, long(path.size()) - 1) - 1;
        } else {
            r -= 1;
        }
    }
}

// Grows a single tree from the start. Returns the path from start to goal with its length, or
// nothing if none was found.
std::optional<std::pair<Tree::Path, float>> Tree::plan(std::vector<double> const& start_position,
                                                       std::vector<double> const& goal_position) {
    return grow(start_position, goal_position, false);
}

// Like plan, but also grows a tree from the goal, which can help when the surroundings of the goal
// are tight.
std::optional<std::pair<Tree::Path, float>> Tree::plan_from_either_end(std::vector<double> const& start_position,
                                                                       std::vector<double> const& goal_position) {
    return grow(start_position, goal_position, true);
}

std::optional<std::pair<Tree::Path, float>> Tree::grow(std::vector<double> const& start_position,
                                                       std::vector<double> const& goal_position, bool from_either_end) {
    if (start_position.size() != degrees_of_freedom || goal_position.size() != degrees_of_freedom) {
        throw VelkorError("planner", "The sample-based planner needs a start and a goal with " +
                                         std::to_string(degrees_of_freedom) + " joint positions.");
    }
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        // In single precision, as the search computes.
        if (!std::isfinite(float(start_position[i])) || !std::isfinite(float(goal_position[i]))) {
            throw VelkorError("planner", "The sample-based planner needs finite start and goal positions.");
        }
    }
    std::vector<float> const start = to_float(start_position);
    std::vector<float> const goal = to_float(goal_position);

    // Also settles a start equal to the goal, so later steps can divide by their distance.
    if (is_segment_valid(start, goal)) return std::make_pair(Path{start, goal}, distance(start, goal));

    // No node can ever land on a colliding goal; growing a tree would be
    // wasted. A start in collision (allowed to leave it) has a tree only
    // from itself, for the same reason.
    if (is_colliding(goal)) return std::nullopt;
    struct Growth {
        std::vector<float> const* root;
        std::vector<float> const* target;
        std::unique_ptr<Search> search;
    };
    std::vector<Growth> growths;
    growths.push_back({&start, &goal, std::make_unique<Search>(*this)});
    if (from_either_end && !is_colliding(start)) growths.push_back({&goal, &start, std::make_unique<Search>(*this)});

    auto const [low, high] = sampling_bounds(start, goal);
    double diagonal = 0.0;
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        // Start and goal may lie outside the limits, so the box is widened to hold them.
        double const side = std::max({high[i], double(start[i]), double(goal[i])}) -
                            std::min({low[i], double(start[i]), double(goal[i])});
        diagonal += side * side;
    }
    for (auto& growth : growths) {
        // Set slightly above the box diagonal to absorb rounding: sides of 3 and 4 give 5.006. If
        // max_step exceeds it, extend takes the shortcut for samples that need no steering.
        growth.search->reach = float(std::sqrt(diagonal) * 1.001 + 1e-3);
        growth.search->add_node(*growth.root, 0, 0.0f);
    }

    // The trees take turns, each sample drawn towards its own target, until
    // one of them reaches it.
    Growth* winner = nullptr;
    std::optional<std::size_t> goal_node;
    for (std::size_t iteration = 0; iteration < max_iterations && !winner; ++iteration) {
        for (auto& growth : growths) {
            Search& search = *growth.search;
            std::vector<float> const& target = *growth.target;
            std::vector<float> const s = sampler.sample(target, low, high);
            search.extend(s);
            if (s == target) {
                std::size_t const nearest = search.nearest_neighbors(target, 1)[0];
                // The sample may have been blocked or cut short by max_step, so the nearest node
                // counts only if it is the target itself and not the root.
                if (nearest != 0 && search.nodes[nearest].position == target) {
                    goal_node = nearest;
                    winner = &growth;
                    break;
                }
            }
        }
    }
    if (!winner) {
        if (growths.size() < 2) return std::nullopt;
        auto joined = join(*growths[0].search, *growths[1].search);
        if (!joined) return std::nullopt;
        shortcut(*joined);
        // make_pair receives references, so the length is computed from the full path before the
        // pair's constructor moves it.
        return std::make_pair(std::move(*joined), path_length(*joined));
    }

    Search& search = *winner->search;
    std::vector<float> const& root = *winner->root;
    std::vector<float> const& target = *winner->target;
    sampler.set_foci(root, target);
    // Each pass reads the target's current cost, which falls whenever extend reroutes it or one of
    // its ancestors; its index stays the same.
    for (std::size_t iteration = 0; iteration < refine_iterations; ++iteration) {
        std::vector<float> const s = sampler.sample_informed(root, target, search.nodes[*goal_node].cost);
        // Informed samples may leave the joint range; such points never join the tree.
        bool inside = true;
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) inside = inside && s[i] >= low[i] && s[i] <= high[i];
        if (inside) search.extend(s);
    }

    Path path = search.extract_path(*goal_node);
    shortcut(path);
    // A path from the goal's tree starts at the goal, so it is turned round to run from start to
    // goal.
    if (winner->root == &goal) std::reverse(path.begin(), path.end());
    // Measured anew because shortcut can make the path shorter than the cost stored in the tree.
    float const length = path_length(path);
    return std::make_pair(std::move(path), length);
}

// Returns the joined path from start to goal, not yet shortened, or nothing if every candidate gap
// is blocked.
std::optional<Tree::Path> Tree::join(Search& from_start, Search& from_goal) const {
    // Each node of the start's tree with its nearest of the goal's, the
    // closest pairs first: the shortest free one joins the trees.
    std::vector<std::tuple<float, std::size_t, std::size_t>> pairs;
    pairs.reserve(from_start.nodes.size());
    for (std::size_t a = 0; a < from_start.nodes.size(); ++a) {
        std::size_t const b = from_goal.nearest_neighbors(from_start.nodes[a].position, 1)[0];
        pairs.emplace_back(distance(from_start.nodes[a].position, from_goal.nodes[b].position), a, b);
    }
    std::sort(pairs.begin(), pairs.end());
    for (auto const& [gap, a, b] : pairs) {
        // Both ends are nodes, free already.
        if (!is_segment_inside_free(from_start.nodes[a].position, from_goal.nodes[b].position)) continue;
        Path path = from_start.extract_path(a);
        Path back = from_goal.extract_path(b);
        // The second path runs from the goal to b, so it is appended in reverse to continue from b
        // to the goal.
        path.insert(path.end(), back.rbegin(), back.rend());
        return path;
    }
    return std::nullopt;
}

}  // namespace velkor::sampling_based
