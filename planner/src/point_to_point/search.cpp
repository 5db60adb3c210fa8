#include "search.hpp"

#include <cmath>

#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/trajectory_collision.hpp"
#include "velkor/whole_periods.hpp"

namespace velkor::point_to_point {

double elapsed_milliseconds(std::chrono::steady_clock::time_point start) {
    auto const nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(nanoseconds / 1000) / 1000.0;
}

std::vector<bool> idle_entries(Robot const& robot) {
    std::vector<bool> idle(robot.get_degrees_of_freedom(), false);
    auto const arm = robot.get_next_arm(std::shared_ptr<RobotArm>());
    auto const* custom = dynamic_cast<robots::CustomRobot const*>(arm.get());
    if (!custom || custom->child || robot.get_next_arm(arm) || custom->degrees_of_freedom != idle.size()) return idle;
    idle.assign(idle.size(), true);
    for (auto const entry : custom->map_joints_to_dofs) {
        if (entry >= 0 && static_cast<std::size_t>(entry) < idle.size()) idle[static_cast<std::size_t>(entry)] = false;
    }
    return idle;
}

void hold_idle_entries(Search const& search, std::vector<std::vector<double>>& positions) {
    std::vector<double> const& start = search.start->position;
    std::vector<double> const& goal = search.goal->position;
    double const parts = static_cast<double>(positions.size() + 1);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        double const share = static_cast<double>(k + 1) / parts;
        for (std::size_t j = 0; j < search.idle.size(); ++j) {
            if (search.idle[j]) positions[k][j] = start[j] + (goal[j] - start[j]) * share;
        }
    }
}

void set_budget(Search& search, std::size_t budget) {
    search.budget = budget;
    motion::set_waypoint_budget(*search.generator, budget);
}

bool collides(Collision& collision, std::shared_ptr<Robot> const& robot, std::vector<double> const& q, bool skip_item) {
    collision.update_joint_position(robot, q);
    return collision.check_collision(robot, skip_item);
}

namespace {

// The trajectory of `input` stretched to whole control periods, when it ends
// in motion (handing over to an approach or to the next motion there) and
// does not last whole periods already: what the robot will be sent.
std::optional<tervak::Trajectory> stretched(Planner const& planner, Search const& search,
                                            tervak::InputParameter const& input, tervak::Trajectory const& trajectory) {
    if (!ends_in_motion(input)) return std::nullopt;
    std::size_t const n = input.intermediate_positions.size();
    auto generator = motion::make_generator(search.degrees_of_freedom, n, planner.delta_time);
    motion::set_waypoint_budget(generator, search.budget);
    tervak::Trajectory result = trajectory;
    if (!regenerate_in_whole_periods(generator, input, result, planner.delta_time) ||
        result.duration == trajectory.duration) {
        return std::nullopt;
    }
    return result;
}

// The stretch of the search's input, when it is as free of collisions as the
// trajectory it replaces: certified where that one is (`certified`), else
// left, like that one, to the test of its samples.
std::optional<tervak::Trajectory> in_whole_periods(Planner const& planner, Search const& search,
                                                   tervak::Trajectory const& trajectory, bool certified, bool& proven) {
    auto result = stretched(planner, search, search.input, trajectory);
    if (!result) return std::nullopt;
    proven = false;
    if (!search.motion->ignore_collisions &&
        certify_trajectory_collision(*planner.environment->collision, search.robot, *result, &proven) && certified) {
        log::debug(module, "The trajectory stretched to whole control periods collides; it is kept as it is.");
        return std::nullopt;
    }
    return result;
}

// Whether every sample lies on the straight joint line from the first to
// the last (to a nanoradian): then so do the lines between them.
bool on_one_line(Trajectory const& sampled) {
    constexpr double off_line = 1e-9;
    auto const& p = sampled.positions;
    if (p.size() < 3) return true;
    auto const& from = p.front();
    auto const& to = p.back();
    std::size_t longest = 0;
    for (std::size_t j = 1; j < from.size(); ++j) {
        if (std::abs(to[j] - from[j]) > std::abs(to[longest] - from[longest])) longest = j;
    }
    double const length = to[longest] - from[longest];
    for (auto const& q : p) {
        double const share = length == 0.0 ? 0.0 : (q[longest] - from[longest]) / length;
        for (std::size_t j = 0; j < from.size(); ++j) {
            if (!(std::abs(q[j] - (from[j] + share * (to[j] - from[j]))) <= off_line)) return false;
        }
    }
    return true;
}

// The trajectory sampled at the control period, unless its samples and the
// straight joint lines between them (what the robot is sent) collide. A
// curve `proven` free holds its samples, but the lines between them leave
// it (by up to the acceleration times an eighth of the period squared, at a
// coarse period centimetres): they are left untested only where they lie on
// the curve, a straight joint line.
std::optional<Trajectory> free_samples(Planner const& planner, Search const& search,
                                       tervak::Trajectory const& trajectory, Motion const& source, bool proven) {
    auto sampled =
        sample_trajectory(trajectory, source.name, search.robot, source.cartesian_tcp_speed_cutoff, planner.delta_time);
    clamp_positions(sampled, *search.input.min_position, *search.input.max_position);
    if (!search.motion->ignore_collisions && !(proven && on_one_line(sampled)) &&
        check_samples_collision(*planner.environment->collision, search.robot, sampled)) {
        return std::nullopt;
    }
    return sampled;
}

}  // namespace

bool collides_as_sent(Planner const& planner, Search const& search, tervak::InputParameter const& input,
                      tervak::Trajectory const& trajectory, bool* proven) {
    Collision& collision = *planner.environment->collision;
    if (auto const sent = stretched(planner, search, input, trajectory)) {
        // The proof is the stretch's: should the trajectory itself be sent
        // after all, its samples are tested.
        if (proven != nullptr) *proven = false;
        return certify_trajectory_collision(collision, search.robot, *sent);
    }
    return certify_trajectory_collision(collision, search.robot, trajectory, proven);
}

std::optional<Trajectory> sampled_if_free(Planner const& planner, Search const& search,
                                          tervak::Trajectory const& trajectory, Motion const& source, bool certified,
                                          bool proven) {
    bool stretched_proven = false;
    if (auto const stretched = in_whole_periods(planner, search, trajectory, certified, stretched_proven)) {
        if (auto sampled = free_samples(planner, search, *stretched, source, stretched_proven)) return sampled;
        log::debug(module,
                   "A sample of the trajectory stretched to whole control periods collides; it is kept as it is.");
    }
    return free_samples(planner, search, trajectory, source, proven);
}

}  // namespace velkor::point_to_point
