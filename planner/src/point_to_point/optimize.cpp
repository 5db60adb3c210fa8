// The sixth stage of the point-to-point pipeline: the search for a better
// path through random perturbations of the intermediate positions, the final
// Nelder-Mead polish of a free result, and the search at finer spacings when
// a sample of the result collides after all.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <nlopt.hpp>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/duration_bound.hpp"
#include "velkor/flattening.hpp"
#include "velkor/log.hpp"
#include "velkor/loss.hpp"
#include "velkor/planner.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor::point_to_point {

namespace {

constexpr double max_scale = 0.16;
constexpr double min_scale = 1e-6;
constexpr double removal_probability = 0.08;
constexpr std::size_t max_budget = 8;

// Standard normal values by the polar method, drawn from the planner's engine.
class NormalSource {
public:
    explicit NormalSource(Planner& planner) : planner(planner) {}

    double next() {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        double u = 0.0;
        double v = 0.0;
        double s = 0.0;
        do {
            u = 2.0 * planner.random_uniform(0.0, 1.0) - 1.0;
            v = 2.0 * planner.random_uniform(0.0, 1.0) - 1.0;
            s = u * u + v * v;
        } while (s > 1.0 || s == 0.0);
        double const f = std::sqrt(-2.0 * std::log(s) / s);
        spare = v * f;
        has_spare = true;
        return u * f;
    }

private:
    Planner& planner;
    double spare = 0.0;
    bool has_spare = false;
};

bool any_position_collides(Collision& collision, std::shared_ptr<Robot> const& robot,
                           std::vector<std::vector<double>> const& positions) {
    for (auto const& position : positions) {
        collision.update_joint_position(robot, position);
        if (collision.check_collision(robot, false)) return true;
    }
    return false;
}

// Polishes the free best trajectory by a Nelder-Mead search over all
// intermediate positions at once; keeps the result only when it is better.
void polish(Planner& planner, Search& search, tervak::InputParameter& scratch_input,
            tervak::Trajectory& scratch_trajectory) {
    std::size_t const dof = search.degrees_of_freedom;
    std::size_t const n = search.input.intermediate_positions.size();
    if (n == 0) return;
    log::debug(module, "Loss before final optimization: " + number(search.best_loss));
    // Every evaluation, and the recalculation of the one kept, starts where
    // the best trajectory passes its positions.
    tervak::IntermediateStates start;
    search.best.get_intermediate_states(start.velocities, start.accelerations);

    FinalOptimizationData data{dof,
                               planner.environment->collision.get(),
                               search.robot,
                               search.motion,
                               &search.generator->calculator,
                               &scratch_trajectory,
                               &scratch_input,
                               2.0 * search.best_loss,
                               &start};
    nlopt::opt optimizer(nlopt::LN_NELDERMEAD, static_cast<unsigned>(dof * n));
    optimizer.set_initial_step(0.04);
    std::vector<double> x = to_flattened(search.input.intermediate_positions, dof);
    // Idle entries stay where they are: bounds that meet fix them.
    std::vector<double> lower = repeat_vector(search.robot->get_min_position(), n);
    std::vector<double> upper = repeat_vector(search.robot->get_max_position(), n);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (search.idle[i % dof]) lower[i] = upper[i] = x[i];
    }
    optimizer.set_lower_bounds(lower);
    optimizer.set_upper_bounds(upper);
    optimizer.set_ftol_abs(0.0005);
    optimizer.set_maxeval(256);
    optimizer.set_min_objective(final_optimization_objective, &data);

    try {
        double value = 0.0;
        optimizer.optimize(x, value);
        if (value < search.best_loss) {
            auto previous = std::move(search.input.intermediate_positions);
            search.input.intermediate_positions = from_flattened(x, dof);
            tervak::Trajectory polished(dof, n);
            // The polish samples its candidates only; its result must hold between the samples too.
            bool proven = false;
            if (search.generator->calculator.calculate(search.input, polished, planner.delta_time, &start) < 0 ||
                collides_as_sent(planner, search, search.input, polished, &proven)) {
                search.input.intermediate_positions = std::move(previous);
                return;
            }
            search.best = std::move(polished);
            search.proven = proven;
            search.best_loss = value;
            log::debug(module, "Improved loss after final optimization: " + number(value));
        }
    } catch (...) {
        // A failed or stopped search leaves the result before it.
    }
}

}  // namespace

bool optimize(Planner& planner, Search& search) {
    Collision& collision = *planner.environment->collision;
    std::shared_ptr<Robot> const& robot = search.robot;
    Motion const& motion = *search.motion;
    std::size_t const dof = search.degrees_of_freedom;
    auto const min_position = robot->get_min_position();
    auto const max_position = robot->get_max_position();
    std::vector<double> range(dof);
    for (std::size_t j = 0; j < dof; ++j) {
        bool const finite = std::isfinite(min_position[j]) && std::isfinite(max_position[j]);
        // Idle entries keep their values: no step at all, the draws as for the others.
        range[j] = search.idle[j] ? 0.0 : (finite ? max_position[j] - min_position[j] : 1.0);
    }

    double scale = planner.initial_pertubation_scale;
    double factor = 2.0;
    std::size_t stagnation = 0;
    std::size_t changes = 0;
    tervak::InputParameter candidate = search.input;
    std::vector<bool> candidate_fixed;
    tervak::Trajectory candidate_trajectory(dof, search.input.intermediate_positions.size());
    NormalSource normal(planner);
    tervak::Calculator& calculator = search.generator->calculator;
    // A candidate's positions lie near the best's: the generator's
    // optimisation of its states there starts from the best's states, which
    // reaches a shorter trajectory in fewer rounds than starting from rest.
    tervak::IntermediateStates best_states;
    tervak::IntermediateStates candidate_states;
    search.best.get_intermediate_states(best_states.velocities, best_states.accelerations);

    auto accept = [&](double loss) {
        if (search.best_loss - loss > search.best_loss * planner.meaningful_loss_improvement) stagnation = 0;
        std::swap(search.input.intermediate_positions, candidate.intermediate_positions);
        std::swap(search.fixed, candidate_fixed);
        std::swap(search.best, candidate_trajectory);
        search.best.get_intermediate_states(best_states.velocities, best_states.accelerations);
        search.best_loss = loss;
        changes = 0;
    };
    auto loss_line = [&](std::size_t i, double loss) {
        log::debug(module, "(" + std::to_string(i) + ") improved with loss: " + number(loss) +
                               " duration: " + number(candidate_trajectory.duration) + " intermediate positions: " +
                               std::to_string(candidate.intermediate_positions.size()) + " at " +
                               std::to_string(stagnation));
    };
    auto distance_line = [&](std::size_t i, double loss) {
        log::debug(module, "(" + std::to_string(i) + ") improved with distance: " + number(search.min_distance) +
                               " loss: " + number(loss) + " duration: " + number(candidate_trajectory.duration) +
                               " at " + std::to_string(stagnation));
    };

    for (std::size_t i = 0; i < planner.max_optimization_steps; ++i) {
        if (search.free) {
            auto const elapsed = static_cast<float>(elapsed_milliseconds(search.started));
            bool const stagnated = stagnation > planner.max_break_steps &&
                                   (!planner.min_calculation_duration || *planner.min_calculation_duration <= elapsed);
            bool const timed_out = planner.max_calculation_duration && elapsed > *planner.max_calculation_duration;
            if (stagnated || timed_out) break;
        }

        candidate.intermediate_positions = search.input.intermediate_positions;
        candidate_fixed = search.fixed;
        auto& positions = candidate.intermediate_positions;
        candidate_states = best_states;
        bool const has_states = candidate_states.velocities.size() == positions.size();
        for (std::size_t k = 0; k < positions.size();) {
            if (candidate_fixed[k]) {
                ++k;
                continue;
            }
            for (std::size_t j = 0; j < dof; ++j) {
                double q = positions[k][j] + (range[j] * normal.next()) * scale;
                if (q > max_position[j]) q = max_position[j];
                if (q < min_position[j]) q = min_position[j];
                positions[k][j] = q;
            }
            if (search.free && positions.size() >= 2 && planner.random_uniform(0.0, 1.0) < removal_probability) {
                auto const at = static_cast<std::ptrdiff_t>(k);
                positions.erase(positions.begin() + at);
                candidate_fixed.erase(candidate_fixed.begin() + at);
                if (has_states) {
                    candidate_states.velocities.erase(candidate_states.velocities.begin() + at);
                    candidate_states.accelerations.erase(candidate_states.accelerations.begin() + at);
                }
                continue;
            }
            ++k;
        }

        if (any_position_collides(collision, robot, positions)) {
            if (!search.free && i > planner.pertubation_change_steps) {
                scale = std::min(max_scale, scale * (1.0 + planner.pertubation_scale_change));
            }
            continue;
        }
        // Once the best is certified free, a candidate that cannot beat it
        // whatever the generator makes of it is counted without being made.
        // Without its own optimisation, the generator stops at every position.
        bool const hopeless = search.free && search.certified &&
                              duration_lower_bound(candidate, search.budget == 0) + input_loss(motion, candidate) >=
                                  search.best_loss;
        // The calculator checks the joint limits of the whole trajectory.
        if (!hopeless &&
            calculator.calculate(candidate, candidate_trajectory, planner.delta_time, &candidate_states) < 0) {
            continue;
        }

        ++changes;
        ++stagnation;
        if (changes > planner.pertubation_change_steps) {
            scale *= search.free ? 1.0 - planner.pertubation_scale_change : 1.0 + planner.pertubation_scale_change;
            scale = scale < min_scale ? min_scale : std::min(max_scale, scale);
            factor *= 1.1;
        }
        if (stagnation > planner.pertubation_change_steps && search.free && search.budget == 0) set_budget(search, 1);

        if (hopeless) continue;
        double const loss = calculate_loss(robot, motion, candidate, candidate_trajectory);
        if (search.free) {
            // A best free only at its samples gives way to any candidate free throughout.
            if (loss >= search.best_loss && search.certified) continue;
            bool proven = false;
            bool const colliding = collides_as_sent(planner, search, candidate, candidate_trajectory, &proven);
            if (!colliding && search.budget >= 1 && search.budget < max_budget) set_budget(search, search.budget + 1);
            if (colliding) continue;
            search.certified = true;
            search.proven = proven;
            loss_line(i, loss);
            accept(loss);
            continue;
        }

        if (loss >= search.best_loss * factor) continue;
        float depth = largest_float;
        // A candidate no shallower than the best is dropped: its deepest sample need not be found.
        bool colliding = sweep_trajectory_collision(collision, robot, candidate_trajectory, depth, search.min_distance);
        if (search.min_distance >= depth) continue;
        search.min_distance = depth;
        // Shallower, or free at the current spacing: a free candidate is swept
        // again at halved spacings down to the finest.
        while (!colliding && collision.sweep_time_step > search.fine_time_step) {
            collision.sweep_time_step /= 2.0;
            depth = largest_float;
            colliding = sweep_trajectory_collision(collision, robot, candidate_trajectory, depth);
            search.min_distance = depth;
            scale = planner.initial_pertubation_scale;
        }
        if (colliding) {
            factor = 2.0;
            stagnation = 0;
            distance_line(i, loss);
            accept(loss);
            continue;
        }
        scale = planner.initial_pertubation_scale;
        collision.enable_distance(false);
        collision.sweep_time_step = search.fine_time_step;
        search.free = true;
        search.certified = !collides_as_sent(planner, search, candidate, candidate_trajectory, &search.proven);
        factor = 2.0;
        stagnation = 0;
        loss_line(i, loss);
        accept(loss);
    }

    if (!search.free) return false;
    bool const has_fixed = std::find(search.fixed.begin(), search.fixed.end(), true) != search.fixed.end();
    if (!has_fixed) polish(planner, search, candidate, candidate_trajectory);
    return true;
}

std::optional<Solution> searched_solution(Planner& planner, Search& search) {
    Collision& collision = *planner.environment->collision;
    for (int round = 0;; ++round) {
        auto sampled = sampled_if_free(planner, search, search.best, *search.motion, search.certified,
                                       search.certified && search.proven);
        if (sampled) return Solution{std::move(*sampled), search.best.duration, "planner", log::debug, "Solution in "};
        if (round == 2) return std::nullopt;
        double const spacing = std::min(0.01, planner.delta_time) / static_cast<double>(1 << round);
        log::debug(module, "A sample of the solution collides, searching on with sweeps every " + number(spacing) +
                               " [s].");
        search.fine_time_step = spacing;
        collision.sweep_time_step = spacing;
        collision.enable_distance(true);
        search.min_distance = largest_float;
        // When even the finer sweep misses the contact, the best counts as touching.
        if (!sweep_trajectory_collision(collision, search.robot, search.best, search.min_distance)) {
            search.min_distance = 0.0f;
        }
        search.free = false;
        if (!optimize(planner, search)) return std::nullopt;
    }
}

}  // namespace velkor::point_to_point
