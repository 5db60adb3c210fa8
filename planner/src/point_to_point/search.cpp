#include "search.hpp"

#include "velkor/generator_call.hpp"
#include "velkor/planner.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor::point_to_point {

double elapsed_milliseconds(std::chrono::steady_clock::time_point start) {
    auto const nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(nanoseconds / 1000) / 1000.0;
}

void set_budget(Search& search, std::size_t budget) {
    search.budget = budget;
    motion::set_waypoint_budget(*search.generator, budget);
}

bool collides(Collision& collision, std::shared_ptr<Robot> const& robot, std::vector<double> const& q, bool skip_item) {
    collision.update_joint_position(robot, q);
    return collision.check_collision(robot, skip_item);
}

std::optional<Trajectory> sampled_if_free(Planner const& planner, Search const& search,
                                          tervak::Trajectory const& trajectory, Motion const& source, bool proven) {
    auto sampled = sample_trajectory(trajectory, source.name, search.robot, source.cartesian_tcp_speed_cutoff,
                                     planner.delta_time);
    clamp_positions(sampled, *search.input.min_position, *search.input.max_position);
    if (!search.motion->ignore_collisions && !proven &&
        check_samples_collision(*planner.environment->collision, search.robot, sampled)) {
        return std::nullopt;
    }
    return sampled;
}

}  // namespace velkor::point_to_point
