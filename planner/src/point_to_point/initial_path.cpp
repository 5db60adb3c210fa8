// The fourth stage of the point-to-point pipeline: the initial path through
// which the first trajectory runs, and the path of a finer tree when the
// search from a coarse one found nothing.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"
#include "velkor/sampling_based/tree.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor::point_to_point {

namespace {

// Rounds of the waypoints calculator's optimisation of the caller's initial path.
constexpr std::size_t initial_waypoints_budget = 8;
// Joint-space spacing of the tree's segment tests: first little more than the
// ends, then fine enough to keep a segment out of most obstacles.
constexpr float coarse_tree_resolution = 3.3333333f;
constexpr float fine_tree_resolution = 0.05f;
// Positions added to pin the first trajectory to the fine tree's path, and
// the spacing of the samples at which it is tested for that [s].
constexpr std::size_t max_path_pins = 24;
constexpr double pin_sample_spacing = 0.01;

std::vector<double> interpolate(std::vector<double> const& a, std::vector<double> const& b, double fraction) {
    std::vector<double> result(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) result[j] = a[j] + (b[j] - a[j]) * fraction;
    return result;
}

std::vector<double> midpoint(std::vector<double> const& a, std::vector<double> const& b) {
    std::vector<double> result(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) result[j] = 0.5 * (a[j] + b[j]);
    return result;
}

bool soft_ends(Collision const& collision) { return collision.soft_collision_start || collision.soft_collision_goal; }

// The inner positions of a tree's path from start to goal; without a path,
// two positions on the straight line.
std::vector<std::vector<double>> tree_path(Planner& planner, Search const& search, float resolution) {
    std::vector<double> const& start = search.start->position;
    std::vector<double> const& goal = search.goal->position;
    sampling_based::Tree::CollisionCheck const check{planner.environment->collision, search.robot,
                                                     soft_ends(*planner.environment->collision)};
    sampling_based::Tree tree(search.degrees_of_freedom, &check, search.robot->get_min_position(),
                              search.robot->get_max_position());
    tree.resolution = resolution;
    // Drawn from the planner's engine, so that a seeded planner repeats its results.
    tree.sampler.generator.seed(planner.random_draw());
    auto const path = tree.plan_from_either_end(start, goal);
    std::vector<std::vector<double>> positions;
    if (path && path->first.size() > 2) {
        for (std::size_t k = 1; k + 1 < path->first.size(); ++k) {
            positions.emplace_back(path->first[k].begin(), path->first[k].end());
        }
    } else {
        positions.push_back(interpolate(start, goal, 0.3333333333333333));
        positions.push_back(interpolate(start, goal, 0.6666666666666666));
    }
    return positions;
}

// The caller's first guess: the joint positions of the motion's initial
// waypoints that have one.
std::vector<std::vector<double>> initial_waypoints(Search const& search) {
    std::shared_ptr<Robot> const& robot = search.robot;
    tervak::InputParameter const& input = search.input;
    std::vector<std::vector<double>> positions;
    for (auto const& point : *search.motion->initial_waypoints) {
        Waypoint w(0);
        if (!PointImpl::get_waypoint_in_joint_space(point, robot, search.start->position, w)) continue;
        // A first guess beyond the limits is pulled in onto them (the
        // generator takes no position beyond them); one that is no number
        // never could be.
        robot->require_finite_joint_values(w.position, "Initial waypoint", module.c_str());
        for (std::size_t j = 0; j < search.degrees_of_freedom; ++j) {
            w.position[j] = std::clamp(w.position[j], (*input.min_position)[j], (*input.max_position)[j]);
        }
        positions.push_back(w.position);
    }
    return positions;
}

// The motion's waypoints, each fixed, with a free midpoint before each and
// after the last.
void through_waypoints(Search& search) {
    auto& positions = search.input.intermediate_positions;
    auto const waypoints = positions;
    positions.clear();
    search.fixed.clear();
    std::vector<double> const* previous = &search.start->position;
    for (auto const& waypoint : waypoints) {
        positions.push_back(midpoint(*previous, waypoint));
        search.fixed.push_back(false);
        positions.push_back(waypoint);
        search.fixed.push_back(true);
        previous = &waypoint;
    }
    positions.push_back(midpoint(*previous, search.goal->position));
    search.fixed.push_back(false);
}

// The generator's curve through intermediate positions strays from the
// straight lines between them, the farther the longer they are; through the
// long straight segments of a tree's path that grazes obstacles, it cuts into
// them. The input's intermediate positions are the inner points of a free
// path from its current to its target position: where the trajectory through
// them first touches at a sample, the point of the path's segment nearest the
// touching configuration pins the curve there as one more position; at most
// `max_pins` are added, each one free itself.
void pin_to_path(Collision& collision, std::shared_ptr<Robot> const& robot, bool skip_item,
                 tervak::InputParameter& input, double delta_time, std::size_t max_pins) {
    std::size_t const dof = input.degrees_of_freedom;
    auto& positions = input.intermediate_positions;
    std::vector<double> q(dof), velocity(dof), acceleration(dof);
    for (std::size_t pin = 0; pin < max_pins; ++pin) {
        std::size_t const n = positions.size();
        auto generator = motion::make_generator(dof, n, delta_time);
        motion::set_waypoint_budget(generator, 0);
        tervak::Trajectory trajectory(dof, n);
        if (motion::generate(generator, input, trajectory, delta_time) < 0) return;
        std::optional<double> touching;
        for (double t = 0.0; t <= trajectory.duration && !touching; t += pin_sample_spacing) {
            trajectory.at_time(t, q, velocity, acceleration);
            if (collides(collision, robot, q, skip_item)) touching = t;
        }
        if (!touching) return;
        // Section k runs from knot k to knot k + 1, the knots being the
        // current position, the intermediate ones and the target.
        std::size_t k = 0;
        while (k < n && trajectory.cumulative_times[k] <= *touching) ++k;
        std::vector<double> const& from = k == 0 ? input.current_position : positions[k - 1];
        std::vector<double> const& to = k == n ? input.target_position : positions[k];
        trajectory.at_time(*touching, q, velocity, acceleration);
        double along = 0.0;
        double length = 0.0;
        for (std::size_t j = 0; j < dof; ++j) {
            along += (q[j] - from[j]) * (to[j] - from[j]);
            length += (to[j] - from[j]) * (to[j] - from[j]);
        }
        if (!(length > 0.0)) return;
        // Away from the knots, which pin the curve already. The curve bows
        // away from the line the more the longer its section: a pin at least
        // a quarter in from either end shortens both halves by that much,
        // where one just beside a knot would creep along a contact there a
        // little at a time.
        auto pinned = interpolate(from, to, std::clamp(along / length, 0.25, 0.75));
        if (collides(collision, robot, pinned, skip_item)) return;
        positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(k), std::move(pinned));
    }
}

}  // namespace

void initial_path(Planner& planner, Search& search) {
    Motion const& motion = *search.motion;
    tervak::InputParameter& input = search.input;
    if (search.from_policy) {
        search.budget = 0;
    } else if (motion.initial_waypoints && motion.waypoints.empty()) {
        input.intermediate_positions = initial_waypoints(search);
        search.fixed.assign(input.intermediate_positions.size(), false);
        log::debug(module, "Init path from user-defined input: " + std::to_string(input.intermediate_positions.size()));
        search.budget = initial_waypoints_budget;
    } else if (motion.waypoints.empty()) {
        search.from_tree = true;
        input.intermediate_positions = tree_path(planner, search, coarse_tree_resolution);
        hold_idle_entries(search, input.intermediate_positions);
        search.fixed.assign(input.intermediate_positions.size(), false);
        log::debug(module,
                   "Init path from sample-based planner: " + std::to_string(input.intermediate_positions.size()));
        search.budget = 0;
    } else {
        through_waypoints(search);
        log::debug(module, "Init path from list of waypoints to pass through.");
        search.budget = 0;
    }
}

void fine_tree_path(Planner& planner, Search& search) {
    Collision& collision = *planner.environment->collision;
    tervak::InputParameter& input = search.input;
    input.intermediate_positions = tree_path(planner, search, fine_tree_resolution);
    hold_idle_entries(search, input.intermediate_positions);
    pin_to_path(collision, search.robot, soft_ends(collision), input, planner.delta_time, max_path_pins);
    search.fixed.assign(input.intermediate_positions.size(), false);
    log::debug(module, "Init path from sample-based planner with fine segment tests: " +
                           std::to_string(input.intermediate_positions.size()));
    search.budget = 0;
}

}  // namespace velkor::point_to_point
