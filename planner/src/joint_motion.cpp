// Planning one point-to-point motion end to end: start and goal resolution,
// the optional linear retraction and approach, and the free part between.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "collision_robot.hpp"
#include "velkor/cartesian/linear_section.hpp"
#include "velkor/error.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor {

namespace {

// Tries of the free part with scaled velocity limits, and the share of the
// allowed ratio each one takes.
constexpr std::size_t max_slower_attempts = 3;
constexpr double slower_margin = 0.9;

std::shared_ptr<RobotArm> section_arm(std::shared_ptr<Robot> const& robot) {
    auto arm = std::dynamic_pointer_cast<RobotArm>(robot);
    if (!arm) {
        throw VelkorError("planner", "Cartesian approach or retraction is currently only supported for single arm robots.");
    }
    return arm;
}

// The robot's velocity, acceleration and jerk limits, which the stream keeps.
struct Limits {
    std::vector<double> velocity, acceleration, jerk;
};

// Whether the positions sent around a seam at rest keep the limits as
// finite differences at the control period, with the rest held `holds`
// more periods: the windows that hold samples of both sides only.
bool seam_within_limits(Trajectory const& result, Trajectory const& piece, std::size_t holds, Limits const& limits,
                        double delta_time) {
    std::vector<std::vector<double> const*> sent;
    std::size_t const before = std::min<std::size_t>(3, result.positions.size() - 1);
    for (std::size_t k = result.positions.size() - 1 - before; k < result.positions.size(); ++k) {
        sent.push_back(&result.positions[k]);
    }
    std::size_t const seam = sent.size() - 1;
    for (std::size_t h = 0; h < holds; ++h) sent.push_back(&result.positions.back());
    std::size_t const after = sent.size();  // the first sample of the piece sent after the seam
    for (std::size_t k = 1; k <= 3 && k < piece.positions.size(); ++k) sent.push_back(&piece.positions[k]);
    auto const at = [&](std::size_t i) -> std::vector<double> const& { return *sent[i]; };
    std::vector<double> const* const bounds[] = {&limits.velocity, &limits.acceleration, &limits.jerk};
    for (std::size_t order = 0; order < 3; ++order) {
        std::size_t const m = order + 1;
        double const scale = std::pow(delta_time, static_cast<double>(m));
        for (std::size_t i = 0; i + m < sent.size(); ++i) {
            if (!(i < seam && i + m >= after)) continue;
            for (std::size_t j = 0; j < bounds[order]->size() && j < sent[i]->size(); ++j) {
                if (!(std::abs(motion::finite_difference(at, i, m, j)) / scale <= (*bounds[order])[j])) return false;
            }
        }
    }
    return true;
}

// Appends the next piece of the motion, which starts in the state in which
// `result` ends. A controller sends one sample per control period, so the
// seam's state is one sample (the piece's first one is left out), and a
// piece that comes to rest within its last period rests there until the
// period is over: the next piece's samples then fall on the grid too. (A
// piece that ends in motion lasts whole periods already.)
void append_piece(Trajectory& result, Trajectory&& piece, double delta_time, Limits const& limits) {
    if (result.times.empty() || piece.times.empty()) {
        result.append(std::move(piece));
        return;
    }
    std::size_t const count = result.times.size();
    if (count >= 2 && motion::at_rest(result.velocities.back(), result.accelerations.back())) {
        double const period_end = result.times[count - 2] + delta_time;
        if (result.times.back() < period_end) result.times.back() = result.duration = period_end;
        // Each side was judged (a section) or generated (the free part) as
        // if the robot rested before or after it; sent one sample a period,
        // the rest between them lasts no period, and the last steps into it
        // and the first out of it add up (an iiwa 7's 1.5 mm retraction at
        // 50 ms read 1.39 times the jerk limit). There the rest is held one
        // period, or two, which give each side the rest it was judged with.
        if (motion::at_rest(piece.velocities.front(), piece.accelerations.front())) {
            std::size_t holds = 0;
            while (holds < 2 && !seam_within_limits(result, piece, holds, limits, delta_time)) ++holds;
            State const rest = result.back();
            for (std::size_t h = 0; h < holds; ++h) {
                result.times.push_back(result.times.back() + delta_time);
                result.positions.push_back(rest.position);
                result.velocities.push_back(rest.velocity);
                result.accelerations.push_back(rest.acceleration);
                result.duration = result.times.back();
            }
        }
    }
    auto const drop_first = [](auto& samples) { samples.erase(samples.begin()); };
    drop_first(piece.times);
    drop_first(piece.positions);
    drop_first(piece.velocities);
    drop_first(piece.accelerations);
    result.append(std::move(piece));
}

// The generator integrates its profiles to the end, so the last sample lies
// within rounding of the goal state (an ulp or so), which a goal on the
// bound of a region then misses: it becomes that state.
void end_in(Trajectory& result, Waypoint const& goal) {
    constexpr double rounding = 1e-9;
    auto const settle = [](std::vector<double>& last, std::vector<double> const& wanted) {
        if (last.size() != wanted.size()) return;
        for (std::size_t j = 0; j < last.size(); ++j) {
            if (std::abs(last[j] - wanted[j]) <= rounding) last[j] = wanted[j];
        }
    };
    if (result.positions.empty()) return;
    settle(result.positions.back(), goal.position);
    settle(result.velocities.back(), goal.velocity);
    settle(result.accelerations.back(), goal.acceleration);
}

}  // namespace

std::optional<Trajectory> Planner::_plan(Motion const& motion, std::optional<ExactPoint> const& start,
                                         std::optional<ExactPoint> const& goal) {
    std::shared_ptr<Robot> const robot = motion.robot ? motion.robot : environment->get_robot("");
    std::shared_ptr<Robot> const collision_robot = collision_robot_of(*environment, motion);
    // Refused before the search, which would draw from the planner's random
    // engine for a plan that the sampling then refuses.
    if (motion.cartesian_tcp_speed_cutoff && !(*motion.cartesian_tcp_speed_cutoff > 0.0)) {
        throw VelkorError("planner", "Please specify a positive 'cartesian_tcp_speed_cutoff'.");
    }

    auto const s = PointImpl::get_state(robot, motion.start, start);
    auto const g = PointImpl::get_state(robot, motion.goal, goal);
    if (!s) throw VelkorError("planner", "Given start configuration doesn't match with motion '" + motion.name + "'.");
    if (!g) throw VelkorError("planner", "Given goal configuration doesn't match with motion '" + motion.name + "'.");

    Collision& collision = *environment->collision;
    collision.soft_collision_start = motion.soft_collision_start;
    collision.soft_collision_goal = motion.soft_collision_goal;
    PoseKept pose_kept(collision, collision_robot);
    update_collision_robot(*environment, collision_robot);

    auto const environment_check = [this](std::shared_ptr<Robot> const& r, std::vector<double> const& q,
                                          CollisionDetail& detail) { return !environment->check_collision(r, q, detail); };
    auto const accept = [](std::shared_ptr<Robot> const&, std::vector<double> const&, CollisionDetail&) { return true; };
    // While one arm of a multi-robot point is checked, the others stand at
    // their own positions of the same end; the pipeline then checks the
    // whole robot at start and goal.
    auto const pose = [&collision](std::shared_ptr<Robot> const& r, std::vector<double> const& q) {
        collision.update_joint_position(r, q);
    };
    bool const start_free = motion.linear_retraction || motion.soft_collision_start || motion.ignore_collisions;
    bool const goal_free = motion.linear_approach || motion.soft_collision_goal || motion.ignore_collisions;

    Waypoint start_wp(0);
    Waypoint goal_wp(0);
    PointImpl::get_start_goal_waypoints(*s, *g, start_wp, goal_wp, robot,
                                        start_free ? PointImpl::RobotCheck(accept) : PointImpl::RobotCheck(environment_check),
                                        goal_free ? PointImpl::RobotCheck(accept) : PointImpl::RobotCheck(environment_check),
                                        pose);

    Trajectory result(robot->get_degrees_of_freedom());
    Limits const limits{robot->get_max_velocity(), robot->get_max_acceleration(), robot->get_max_jerk()};
    if (motion.linear_retraction) {
        // The retraction leaves from the start, on the joints it is given:
        // one beyond the limits would have to jump onto another configuration.
        motion::require_within_limits(start_wp.position, robot->get_min_position(), robot->get_max_position(),
                                      "Start position");
        auto retraction = motion::plan_linear_section<true>(section_arm(robot), environment, *motion.linear_retraction,
                                                            start_wp.position, delta_time);
        State const last = retraction.back();
        start_wp.position = last.position;
        start_wp.velocity = last.velocity;
        start_wp.acceleration = last.acceleration;
        append_piece(result, std::move(retraction), delta_time, limits);
    }
    std::optional<Trajectory> approach;
    if (motion.linear_approach) {
        // The approach ends at the goal: one beyond the limits is refused as
        // without a section (the section would end on another configuration).
        motion::require_within_limits(goal_wp.position, robot->get_min_position(), robot->get_max_position(),
                                      "Goal position");
        approach = motion::plan_linear_section<false>(section_arm(robot), environment, *motion.linear_approach, goal_wp.position, delta_time);
        State const first = approach->front();
        goal_wp.position = first.position;
        goal_wp.velocity = first.velocity;
        goal_wp.acceleration = first.acceleration;
    }

    // Where the free part cannot be slowed to the TCP speed cut-off next to a
    // moving end, it is planned again with the joints' velocity limits scaled
    // down by about the share of its top speed the cut-off allows, so that
    // little or no slowing is left to do.
    std::optional<Trajectory> middle;
    double velocity_scale = 1.0;
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            middle = __plan(start_wp, goal_wp, robot, motion, velocity_scale);
            break;
        } catch (ToolSpeedUnreachable const& error) {
            if (attempt == max_slower_attempts || !(error.ratio > 0.0)) throw;
            velocity_scale *= error.ratio * slower_margin;
        }
    }
    if (!middle) return std::nullopt;
    pose_kept.dismiss();
    if (!approach) end_in(*middle, goal_wp);
    append_piece(result, std::move(*middle), delta_time, limits);
    if (approach) append_piece(result, std::move(*approach), delta_time, limits);
    return result;
}

}  // namespace velkor
