// The point-to-point pipeline: input checks, the direct trajectory, policy
// proposals, the initial path, the first trajectory through it, the
// optimisation, and completion.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "search.hpp"
#include "velkor/error.hpp"
#include "velkor/log.hpp"
#include "velkor/loss.hpp"
#include "velkor/planner.hpp"
#include "velkor/targets/point_impl.hpp"
#include "velkor/policy.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/duration_bound.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/sampling_based/tree.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor {

namespace point_to_point {

double elapsed_milliseconds(std::chrono::steady_clock::time_point start) {
    auto const nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(nanoseconds / 1000) / 1000.0;
}

void set_budget(Search& search, std::size_t budget) {
    search.budget = budget;
    search.generator->calculator.waypoints_calculator.max_global_iterations = budget;
    search.generator->calculator.waypoints_calculator.max_local_iterations = budget;
}

}  // namespace point_to_point

namespace {

using point_to_point::number;
using point_to_point::Search;

constexpr std::size_t max_motion_waypoints = 3;
constexpr std::size_t policy_budget = 8;
// Joint-space spacing of the tree's segment tests: first little more than the
// ends, then fine enough to keep a segment out of most obstacles.
constexpr float coarse_tree_resolution = 3.3333333f;
constexpr float fine_tree_resolution = 0.05f;
// Positions added to pin the first trajectory to the fine tree's path, and
// the spacing of the samples at which it is tested for that [s].
constexpr std::size_t max_path_pins = 24;
constexpr double pin_sample_spacing = 0.01;

std::string const module = "planner";

std::string size_text(std::size_t value) { return std::to_string(value); }

std::string collision_parties(Collision const& collision) {
    auto name = [](Obstacle const* obstacle) { return obstacle ? obstacle->name : std::string(); };
    return "'" + name(collision.last_collision.robot_obstacle) + "' and '" + name(collision.last_collision.other_obstacle) +
           "'. ";
}

bool collides(Collision& collision, std::shared_ptr<Robot> const& robot, std::vector<double> const& q, bool skip_item) {
    collision.update_joint_position(robot, q);
    return collision.check_collision(robot, skip_item);
}

// A generator record for `n` intermediate positions at the planner's control period.
tervak::Tervak make_generator(std::size_t dof, std::size_t n, double delta_time) {
    return tervak::Tervak{tervak::Calculator(dof, n), n, dof, delta_time};
}

// The generator's result for the input, or a negative status. The position
// limits are part of the input, so a trajectory leaving them fails.
int calculate(tervak::Tervak& generator, tervak::InputParameter const& input, tervak::Trajectory& trajectory,
              double delta_time) {
    if (!generator.is_input_valid(input, false, true)) return tervak::InvalidInput;
    return generator.calculator.calculate(input, trajectory, delta_time);
}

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

Eigen::VectorXf to_float(std::vector<double> const& values) {
    Eigen::VectorXf result(static_cast<Eigen::Index>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j) result[static_cast<Eigen::Index>(j)] = static_cast<float>(values[j]);
    return result;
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
        auto generator = make_generator(dof, n, delta_time);
        generator.calculator.waypoints_calculator.max_global_iterations = 0;
        generator.calculator.waypoints_calculator.max_local_iterations = 0;
        tervak::Trajectory trajectory(dof, n);
        if (calculate(generator, input, trajectory, delta_time) < 0) return;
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

std::string intermediate_dof_error(std::size_t size, std::size_t dof) {
    return "Intermediate waypoint has different degrees of freedom (" + size_text(size) + ") than the robot (" +
           size_text(dof) + ").";
}

}  // namespace

std::optional<Trajectory> Planner::__plan(Waypoint const& start, Waypoint const& goal, std::shared_ptr<Robot> robot,
                                          Motion const& motion, double velocity_scale) {
    auto const started = std::chrono::steady_clock::now();
    if (!robot) throw VelkorError(module, "Please pass a valid 'robot' to the planner.");
    std::size_t const dof = robot->get_degrees_of_freedom();
    Search search(dof);
    search.started = started;
    search.robot = robot;
    search.motion = &motion;
    // The robot the caller passed to the motion is left at the goal, not the
    // motion's own copy of it.
    std::shared_ptr<Robot> const plan_robot = motion.shared_robot ? motion.shared_robot : robot;
    Collision& collision = *environment->collision;

    // Each request starts from the fine spacing without distances, whatever
    // an earlier request left behind.
    collision.sweep_time_step = 0.01;
    collision.enable_distance(false);

    // Stage 1: input checks. The rates go to the generator, which would
    // only fail on them without saying why.
    for (auto const& [what, values] : {std::pair{"Start waypoint", &start.position}, {"Goal waypoint", &goal.position},
                                       {"Start velocity", &start.velocity}, {"Goal velocity", &goal.velocity},
                                       {"Start acceleration", &start.acceleration},
                                       {"Goal acceleration", &goal.acceleration}}) {
        if (values->size() != dof) {
            throw VelkorError(module, std::string(what) + " has different degrees of freedom (" +
                                          size_text(values->size()) + ") than the robot (" + size_text(dof) + ").");
        }
    }
    for (auto const& [what, values] : {std::pair{"Start velocity", &start.velocity}, {"Goal velocity", &goal.velocity},
                                       {"Start acceleration", &start.acceleration},
                                       {"Goal acceleration", &goal.acceleration}}) {
        for (double const value : *values) {
            if (!std::isfinite(value)) {
                throw VelkorError(module, std::string(what) + " [" + format_vector(*values, 4) + "] is not finite.");
            }
        }
    }
    auto const min_position = robot->get_min_position();
    auto const max_position = robot->get_max_position();
    motion::require_within_limits(goal.position, min_position, max_position, "Goal position");
    for (double const value : start.position) {
        if (!std::isfinite(value)) {
            throw VelkorError(module, "Start position [" + format_vector(start.position, 4) + "] is not finite.");
        }
    }
    if (collides(collision, robot, start.position, collision.soft_collision_start)) {
        throw VelkorError(module, "Start state at joint position [" + format_vector(start.position, 4) +
                                      "] is in collision due to obstacles " + collision_parties(collision));
    }
    if (collides(collision, robot, goal.position, collision.soft_collision_goal)) {
        throw VelkorError(module, "Goal state at joint position [" + format_vector(goal.position, 4) +
                                      "] is in collision due to obstacles " + collision_parties(collision));
    }

    tervak::InputParameter& input = search.input;
    input.current_position = start.position;
    input.current_velocity = start.velocity;
    input.current_acceleration = start.acceleration;
    input.target_position = goal.position;
    input.target_velocity = goal.velocity;
    input.target_acceleration = goal.acceleration;
    input.max_velocity = robot->get_max_velocity();
    input.max_acceleration = robot->get_max_acceleration();
    input.max_jerk = robot->get_max_jerk();
    if (velocity_scale < 1.0) {
        for (std::size_t i = 0; i < dof; ++i) {
            // What the goal's velocity and acceleration need of the limit.
            double const needed = std::abs(goal.velocity[i]) +
                                  goal.acceleration[i] * goal.acceleration[i] / (2.0 * input.max_jerk[i]);
            input.max_velocity[i] = std::min(input.max_velocity[i],
                                             std::max(velocity_scale * input.max_velocity[i], needed));
        }
    }
    input.synchronization = tervak::Synchronization::Phase;
    // No candidate may leave the joint limits between its positions; a start
    // beyond a limit widens it just enough to leave from there.
    input.min_position = min_position;
    input.max_position = max_position;
    for (std::size_t i = 0; i < dof; ++i) {
        (*input.min_position)[i] = std::min(min_position[i], start.position[i]);
        (*input.max_position)[i] = std::max(max_position[i], start.position[i]);
    }

    if (motion.waypoints.size() > max_motion_waypoints) {
        throw VelkorError(module, "Currently, only up to 3 intermediate waypoints are supported.");
    }
    for (auto const& point : motion.waypoints) {
        Waypoint w(0);
        if (!PointImpl::get_waypoint_in_joint_space(point, robot, start.position, w)) {
            throw VelkorError(module, "Could not find an inverse kinematics for an intermediate waypoint.");
        }
        if (w.position.size() != dof) throw VelkorError(module, intermediate_dof_error(w.position.size(), dof));
        motion::require_within_limits(w.position, min_position, max_position, "Intermediate waypoint");
        if (collides(collision, robot, w.position, false)) {
            throw VelkorError(module, "Intermediate waypoint is in collision.");
        }
        input.intermediate_positions.push_back(w.position);
    }

    // A trajectory sampled at the control period, when every sample is
    // free: exactly what the robot will be sent. Between the samples of the
    // search's sweeps a brief contact can go unseen. A curve `proven` free
    // holds its samples too: they lie on it, and clamping moves them by
    // rounding only, far less than the proof's micrometre of clearance.
    auto sampled_if_free = [&](tervak::Trajectory const& trajectory, Motion const& source,
                               bool proven) -> std::optional<Trajectory> {
        auto sampled = sample_trajectory(trajectory, source.name, robot, source.cartesian_tcp_speed_cutoff, delta_time);
        clamp_positions(sampled, *input.min_position, *input.max_position);
        if (!motion.ignore_collisions && !proven && check_samples_collision(collision, robot, sampled)) {
            return std::nullopt;
        }
        return sampled;
    };

    // Completion of a found trajectory.
    auto succeed = [&](tervak::Trajectory const& trajectory, Trajectory&& sampled, std::string const& message,
                       auto&& write_log_line) {
        if (auto const arm = std::dynamic_pointer_cast<RobotArm>(plan_robot)) arm->set_position(goal.position);
        collision.update_joint_position(plan_robot, goal.position);
        last_calculation_result = 0;
        last_calculation_duration = point_to_point::elapsed_milliseconds(search.started);
        last_intermediate_positions = input.intermediate_positions;
        write_log_line();
        logger->log(telemetry::Log{last_calculation_result, message, robot, start.position, goal.position,
                                   trajectory.duration, last_calculation_duration});
        return std::optional<Trajectory>(std::move(sampled));
    };

    // No trajectory can be shorter than this bound: one that could never be
    // sampled is refused before the search (whose collision tests of ever
    // longer trajectories would run for ages).
    require_samplable(duration_lower_bound(input), delta_time);

    // Stage 2: the direct trajectory, when no tool orientation is weighted.
    if (motion.orientation_loss_weight < DBL_EPSILON) {
        auto generator = make_generator(dof, 0, delta_time);
        tervak::Trajectory trajectory(dof);
        bool proven = false;
        if (calculate(generator, input, trajectory, delta_time) >= 0 &&
            (motion.ignore_collisions || !certify_trajectory_collision(collision, robot, trajectory, &proven))) {
            if (auto sampled = sampled_if_free(trajectory, motion, proven)) {
                input.intermediate_positions.clear();
                return succeed(trajectory, std::move(*sampled), "direct", [&] {
                    log::info(module, "direct solution in " + number(last_calculation_duration) + " [ms]");
                });
            }
        }
    }

    // Stage 3: proposals of the stored policies, the last matching one in name order seeding the search.
    bool from_policy = false;
    for (auto const& [name, policy] : policies) {
        auto const* stored = std::get_if<Motion>(&motions.at(name));
        if (!stored) throw VelkorError(module, "Motion is not a regular point-to-point motion.");
        if (!stored->waypoints.empty() || !stored->is_within(robot, start, goal)) continue;
        // The waypoints a request must pass are never replaced by a proposal.
        if (!motion.waypoints.empty()) continue;

        std::vector<std::vector<double>> proposal;
        if (policy->policy_type == 0) {
            for (auto const& position : policy->forwardDefault(to_float(start.position), to_float(goal.position))) {
                // A proposal beyond the limits is pulled in onto them, as
                // the generator takes no position beyond them.
                std::vector<double> values(dof, 0.0);
                for (std::size_t j = 0; j < dof && j < static_cast<std::size_t>(position.size()); ++j) {
                    values[j] = std::clamp(static_cast<double>(position[static_cast<Eigen::Index>(j)]),
                                           (*input.min_position)[j], (*input.max_position)[j]);
                }
                proposal.push_back(std::move(values));
            }
        }
        input.intermediate_positions = proposal;

        std::size_t const n = proposal.size();
        auto generator = make_generator(dof, n, delta_time);
        generator.calculator.waypoints_calculator.max_global_iterations = policy_budget;
        generator.calculator.waypoints_calculator.max_local_iterations = policy_budget;
        tervak::Trajectory trajectory(dof, n);
        bool const usable = calculate(generator, input, trajectory, delta_time) >= 0;
        bool shortcut = true;
        if (min_calculation_duration && *min_calculation_duration >= 5.0f) {
            shortcut = (max_calculation_duration ? *max_calculation_duration : 10000.0f) < 5.0f;
        }
        bool proven = false;
        if (usable && !certify_trajectory_collision(collision, robot, trajectory, &proven) && shortcut) {
            if (auto sampled = sampled_if_free(trajectory, *stored, proven)) {
                return succeed(trajectory, std::move(*sampled), "NN", [&] {
                    log::info(module, "Time-optimized solution in " + number(last_calculation_duration) + " [ms]");
                });
            }
        }
        search.fixed.assign(n, false);
        log::info(module, "Init path from policy.");
        from_policy = true;
    }

    // Stage 4: the initial path.
    std::size_t budget = 0;
    bool from_tree = false;
    // The inner positions of a tree's path from start to goal; without a
    // path, two positions on the straight line.
    auto tree_path = [&](float resolution) {
        sampling_based::Tree::CollisionCheck const check{environment->collision, robot,
                                                         collision.soft_collision_start || collision.soft_collision_goal};
        sampling_based::Tree tree(dof, &check, min_position, max_position);
        tree.resolution = resolution;
        // Drawn from the planner's engine, so that a seeded planner repeats its results.
        tree.sampler.generator.seed(random_draw());
        auto const path = tree.plan_from_either_end(start.position, goal.position);
        std::vector<std::vector<double>> positions;
        if (path && path->first.size() > 2) {
            for (std::size_t k = 1; k + 1 < path->first.size(); ++k) {
                positions.emplace_back(path->first[k].begin(), path->first[k].end());
            }
        } else {
            positions.push_back(interpolate(start.position, goal.position, 0.3333333333333333));
            positions.push_back(interpolate(start.position, goal.position, 0.6666666666666666));
        }
        return positions;
    };
    if (from_policy) {
        budget = 0;
    } else if (motion.initial_waypoints && motion.waypoints.empty()) {
        input.intermediate_positions.clear();
        for (auto const& point : *motion.initial_waypoints) {
            Waypoint w(0);
            if (!PointImpl::get_waypoint_in_joint_space(point, robot, start.position, w)) continue;
            if (w.position.size() != dof) throw VelkorError(module, intermediate_dof_error(w.position.size(), dof));
            // A first guess beyond the limits is pulled in onto them (the
            // generator takes no position beyond them); one that is no number
            // never could be.
            for (double const value : w.position) {
                if (!std::isfinite(value)) {
                    throw VelkorError(module, "Initial waypoint [" + format_vector(w.position, 4) + "] is not finite.");
                }
            }
            for (std::size_t j = 0; j < dof; ++j) {
                w.position[j] = std::clamp(w.position[j], (*input.min_position)[j], (*input.max_position)[j]);
            }
            input.intermediate_positions.push_back(w.position);
        }
        search.fixed.assign(input.intermediate_positions.size(), false);
        log::debug(module, "Init path from user-defined input: " + size_text(input.intermediate_positions.size()));
        budget = policy_budget;
    } else if (motion.waypoints.empty()) {
        from_tree = true;
        input.intermediate_positions = tree_path(coarse_tree_resolution);
        search.fixed.assign(input.intermediate_positions.size(), false);
        log::debug(module, "Init path from sample-based planner: " + size_text(input.intermediate_positions.size()));
        budget = 0;
    } else {
        auto const waypoints = input.intermediate_positions;
        input.intermediate_positions.clear();
        search.fixed.clear();
        std::vector<double> const* previous = &start.position;
        for (auto const& waypoint : waypoints) {
            input.intermediate_positions.push_back(midpoint(*previous, waypoint));
            search.fixed.push_back(false);
            input.intermediate_positions.push_back(waypoint);
            search.fixed.push_back(true);
            previous = &waypoint;
        }
        input.intermediate_positions.push_back(midpoint(*previous, goal.position));
        search.fixed.push_back(false);
        log::debug(module, "Init path from list of waypoints to pass through.");
        budget = 0;
    }

    // Stage 5: the first trajectory through the initial path.
    std::size_t n = 0;
    auto first_trajectory = [&]() -> bool {
        n = input.intermediate_positions.size();
        search.generator = make_generator(dof, n, delta_time);
        point_to_point::set_budget(search, budget);
        search.best = tervak::Trajectory(dof, n);
        int const code = calculate(*search.generator, input, search.best, delta_time);
        if (code < 0) {
            log::debug(module, "Unknown error (" + std::to_string(code) + ").");
            return false;
        }
        search.best_loss = calculate_loss(robot, motion, input, search.best);
        collision.enable_distance(true);
        search.min_distance = point_to_point::largest_float;
        bool const colliding = sweep_trajectory_collision(collision, robot, search.best, search.min_distance);
        search.proven = false;
        search.certified = !colliding && !certify_trajectory_collision(collision, robot, search.best, &search.proven);
        if (colliding) {
            collision.sweep_time_step = 0.04;
        } else {
            collision.enable_distance(false);
            collision.sweep_time_step = 0.01;
        }
        search.free = !colliding;
        log::debug(module, "Initial solution is collision-free: " + std::string(colliding ? "0" : "1") +
                               " min distance: " + number(search.min_distance) + " duration: " +
                               number(search.best.duration) + " intermediate positions: " + size_text(n));
        return true;
    };
    if (!first_trajectory()) {
        last_calculation_result = -1;
        return std::nullopt;
    }

    // Stage 6: perturbation and the final polish. A result with a colliding
    // sample is searched on with sweeps at the control period, then at half of it.
    bool found = point_to_point::optimize(*this, search);
    // The first tree tests little more than the ends of its segments, so that
    // its path may cut through obstacles, and from deep inside one the
    // perturbation may never get out: then it starts again from the path of
    // a tree that tests its segments finely.
    if (!found && from_tree) {
        input.intermediate_positions = tree_path(fine_tree_resolution);
        pin_to_path(collision, robot, collision.soft_collision_start || collision.soft_collision_goal, input,
                    delta_time, max_path_pins);
        search.fixed.assign(input.intermediate_positions.size(), false);
        log::debug(module, "Init path from sample-based planner with fine segment tests: " +
                               size_text(input.intermediate_positions.size()));
        if (!first_trajectory()) {
            last_calculation_result = -1;
            return std::nullopt;
        }
        found = point_to_point::optimize(*this, search);
    }
    std::optional<Trajectory> sampled;
    for (int round = 0; found; ++round) {
        sampled = sampled_if_free(search.best, motion, search.certified && search.proven);
        if (sampled) break;
        if (round == 2) {
            found = false;
            break;
        }
        double const spacing = std::min(0.01, delta_time) / static_cast<double>(1 << round);
        log::debug(module, "A sample of the solution collides, searching on with sweeps every " + number(spacing) +
                               " [s].");
        search.fine_time_step = spacing;
        collision.sweep_time_step = spacing;
        collision.enable_distance(true);
        search.min_distance = point_to_point::largest_float;
        // When even the finer sweep misses the contact, the best counts as touching.
        if (!sweep_trajectory_collision(collision, robot, search.best, search.min_distance)) search.min_distance = 0.0f;
        search.free = false;
        found = point_to_point::optimize(*this, search);
    }
    collision.sweep_time_step = 0.01;
    if (!found) {
        last_calculation_result = -1;
        last_calculation_duration = point_to_point::elapsed_milliseconds(search.started);
        last_intermediate_positions = input.intermediate_positions;
        log::debug(module, "Solution in " + number(last_calculation_duration) + " [ms]");
        logger->log(telemetry::Log{-1, "trajectory not found, planner", robot, start.position, goal.position, -1.0,
                                   last_calculation_duration});
        return std::nullopt;
    }
    return succeed(search.best, std::move(*sampled), "planner", [&] {
        log::debug(module, "Solution in " + number(last_calculation_duration) + " [ms]");
    });
}

}  // namespace velkor
