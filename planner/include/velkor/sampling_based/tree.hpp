#pragma once

#include <cstddef>
#include <forward_list>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "velkor/collision/collision.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor::sampling_based {

// An asymptotically optimal random tree in joint space: goal-biased uniform
// growth until the goal is reached, a fixed budget of informed samples from
// the ellipsoid around start and goal, then a greedy shortcut of the path.
// Points, distances and costs are single precision; costs are Euclidean
// joint-space path lengths. One thread at a time uses a tree.
class Tree {
public:
    // The configuration test supplied by the planner; it outlives the tree.
    struct CollisionCheck {
        std::shared_ptr<Collision> collision;
        std::shared_ptr<Robot> robot;
        bool skip_item = false;
    };

    struct Node {
        std::vector<float> position;
        std::size_t parent = 0;  // the root is its own parent
        float cost = 0.0f;       // path length from the root
        std::forward_list<std::size_t> children;  // newest first
    };

    struct Sampler {
        std::mt19937 generator;
        std::uniform_real_distribution<float> uniform{0.0f, 1.0f};
        std::normal_distribution<float> normal{0.0f, 1.0f};
        Eigen::MatrixXf rotation;  // ellipsoid frame to joint space
        Eigen::MatrixXf scale;     // diagonal of the ellipsoid radii
        float scale_cost = 1000000.0f;
        float goal_bias = 0.01f;

        std::vector<float> sample(std::vector<float> const& goal, std::vector<double> const& low,
                                  std::vector<double> const& high);
        std::vector<float> sample_uniform(std::vector<double> const& low, std::vector<double> const& high);
        void set_foci(std::vector<float> const& start, std::vector<float> const& goal);
        std::vector<float> sample_informed(std::vector<float> const& start, std::vector<float> const& goal,
                                           float best_cost);
        Eigen::VectorXf sample_unit_ball(std::size_t n);
    };

    using Path = std::vector<std::vector<float>>;

    std::size_t degrees_of_freedom;
    float max_step = 1000.0f;
    // Joint-space spacing of the configurations tested along a segment. The
    // planner's tree only seeds a search whose sweeps decide about collisions,
    // so it tests little more than the segment ends; a fine spacing (0.05 rad
    // keeps a segment out of most obstacles) makes the tree many times slower
    // without better seeds. It must be a positive number: the segment tests
    // throw a VelkorError otherwise.
    float resolution = 3.3333333f;
    std::size_t max_iterations = 16384;
    std::size_t refine_iterations = 512;
    std::vector<double> min_position;
    std::vector<double> max_position;
    Sampler sampler;
    CollisionCheck const* collision_check;

    // Throws a VelkorError when the check is missing or its robot has another
    // number of joints, when the limits do not
    // have one value per joint, are NaN or have a lower above an upper limit.
    Tree(std::size_t degrees_of_freedom, CollisionCheck const* collision_check, std::vector<double> const& min_position,
         std::vector<double> const& max_position);
    ~Tree();

    // A collision-free path from start to goal (both ends included) and its
    // length, or nothing when the goal is in collision or was not reached
    // within max_iterations.
    // Throws a VelkorError for vectors of the wrong size or with values that
    // are not finite in single precision, for a resolution that is not a
    // positive number, and for a segment that would need more than 2^32 - 1
    // collision tests.
    std::optional<std::pair<Path, float>> plan(std::vector<double> const& start, std::vector<double> const& goal);

    // The same with a second tree grown from the goal towards the start in
    // turns with the first, for goals deep inside a narrow opening, which a
    // tree from the start reaches only from a node that sees them, while a
    // tree from there soon finds its way out. The first tree to reach its
    // target is refined; the path still runs from start to goal. Each tree
    // has max_iterations samples. When neither reached its target by then,
    // though both came close, the shortest free segment between a node of
    // each joins them into an unrefined path.
    std::optional<std::pair<Path, float>> plan_from_either_end(std::vector<double> const& start,
                                                               std::vector<double> const& goal);

    // The box the uniform samples are drawn from: the joint limits, where a
    // limit is infinite one full turn beyond the farther of start and goal.
    // The tree works in single precision: a limit beyond its range counts as
    // infinite (a sample there would be no number).
    std::pair<std::vector<double>, std::vector<double>> sampling_bounds(std::vector<float> const& start,
                                                                        std::vector<float> const& goal) const;

    bool is_colliding(std::vector<float> const& position) const;
    bool is_segment_valid(std::vector<float> const& from, std::vector<float> const& to) const;
    // The segment test without its far end, for a `to` already known free.
    bool is_segment_inside_free(std::vector<float> const& from, std::vector<float> const& to) const;
    // Drops the inner points a straight segment can skip; every point of
    // `path` must be free, as those of a tree are.
    void shortcut(Path& path) const;

private:
    struct Search;
    std::optional<std::pair<Path, float>> grow(std::vector<double> const& start, std::vector<double> const& goal,
                                               bool from_either_end);
    std::vector<float> steer(std::vector<float> const& nearest, std::vector<float> const& sample) const;
    // The path through the closest pair of nodes, one of each tree, whose segment is free.
    std::optional<Path> join(Search& from_start, Search& from_goal) const;
};

}  // namespace velkor::sampling_based
