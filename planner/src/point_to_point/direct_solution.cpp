// The second stage of the point-to-point pipeline: one time-optimal
// trajectory straight from start to goal.
#include <cfloat>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"

namespace velkor::point_to_point {

std::optional<Solution> direct_solution(Planner const& planner, Search& search) {
    Motion const& motion = *search.motion;
    // Only a tool orientation that weighs nothing leaves the shortest
    // trajectory the best one.
    if (!(motion.orientation_loss_weight < DBL_EPSILON)) return std::nullopt;
    std::size_t const dof = search.degrees_of_freedom;
    auto generator = motion::make_generator(dof, 0, planner.delta_time);
    tervak::Trajectory trajectory(dof);
    if (motion::generate(generator, search.input, trajectory, planner.delta_time) < 0) return std::nullopt;
    bool proven = false;
    if (!motion.ignore_collisions && collides_as_sent(planner, search, search.input, trajectory, &proven)) {
        return std::nullopt;
    }
    auto sampled = sampled_if_free(planner, search, trajectory, motion, true, proven);
    if (!sampled) return std::nullopt;
    search.input.intermediate_positions.clear();
    return Solution{std::move(*sampled), trajectory.duration, "direct", log::info, "direct solution in "};
}

}  // namespace velkor::point_to_point
