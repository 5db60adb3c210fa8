// The fifth stage of the point-to-point pipeline: the first trajectory
// through the initial path, from which the search starts.
#include <string>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/log.hpp"
#include "velkor/loss.hpp"
#include "velkor/planner.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor::point_to_point {

bool first_trajectory(Planner const& planner, Search& search) {
    Collision& collision = *planner.environment->collision;
    tervak::InputParameter const& input = search.input;
    std::size_t const n = input.intermediate_positions.size();
    search.generator = motion::make_generator(search.degrees_of_freedom, n, planner.delta_time);
    set_budget(search, search.budget);
    search.best = tervak::Trajectory(search.degrees_of_freedom, n);
    int const code = motion::generate(*search.generator, input, search.best, planner.delta_time);
    if (code < 0) {
        log::debug(module, "Unknown error (" + std::to_string(code) + ").");
        return false;
    }
    search.best_loss = calculate_loss(search.robot, *search.motion, input, search.best);
    collision.enable_distance(true);
    search.min_distance = largest_float;
    bool const colliding = sweep_trajectory_collision(collision, search.robot, search.best, search.min_distance);
    search.proven = false;
    search.certified = !colliding && !collides_as_sent(planner, search, input, search.best, &search.proven);
    // A colliding trajectory is searched on with coarse sweeps that measure
    // how deep it collides; a free one with fine yes-or-no sweeps.
    if (colliding) {
        collision.sweep_time_step = 0.04;
    } else {
        collision.enable_distance(false);
        collision.sweep_time_step = 0.01;
    }
    search.free = !colliding;
    log::debug(module, "Initial solution is collision-free: " + std::string(colliding ? "0" : "1") +
                           " min distance: " + number(search.min_distance) + " duration: " +
                           number(search.best.duration) + " intermediate positions: " + std::to_string(n));
    return true;
}

}  // namespace velkor::point_to_point
