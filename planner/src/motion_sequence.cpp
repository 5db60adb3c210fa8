// Planning a sequence of motions of one single arm, one after the other.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

#include "point_to_point/search.hpp"
#include "velkor/error.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/sequence_end_positions.hpp"

namespace velkor {

namespace {

std::string const module = "planner";

// Attempts at a Cartesian goal of an arm with numeric inverse kinematics,
// each from a random reference configuration.
constexpr int numeric_goal_attempts = 4;
// A Cartesian start this close to where the arm ended takes that configuration.
constexpr double continuity_distance = 0.001;  // m
constexpr double continuity_angle = 0.001;     // rad

template <class Kind>
constexpr bool has_points = std::is_same_v<Kind, Motion> || std::is_same_v<Kind, LinearMotion>;

std::string const& name_of(AnyMotion const& motion) {
    return std::visit([](auto const& m) -> std::string const& { return m.name; }, motion);
}

// The goal pose of a point-to-point motion whose goal is a Cartesian
// waypoint, whose configurations the sequence may choose from. A linear
// motion has none to choose: its line leads to one configuration at its
// Cartesian goal, and given any other as a joint goal it cannot end there.
std::optional<Frame> cartesian_goal(AnyMotion const& motion) {
    if (auto const* m = std::get_if<Motion>(&motion)) {
        if (auto const* goal = std::get_if<CartesianWaypoint>(&m->goal)) return goal->position;
    }
    return std::nullopt;
}

void set_goal(AnyMotion& motion, std::vector<double> const& position) {
    if (auto* m = std::get_if<Motion>(&motion)) m->goal = position;
}

// Where an arm of this name last ended a sequence, when this arm can stand
// there: an arm of another model may share the name, and limits may have
// changed since.
std::optional<std::vector<double>> remembered_end(RobotArm const& arm) {
    auto end = sequence_end_position(arm.name);
    if (!end || end->size() != arm.get_degrees_of_freedom()) return std::nullopt;
    auto const low = arm.get_min_position();
    auto const high = arm.get_max_position();
    for (std::size_t j = 0; j < end->size(); ++j) {
        if (!((*end)[j] >= low[j] && (*end)[j] <= high[j])) return std::nullopt;
    }
    return end;
}

// A Cartesian start at the pose in which the arm ended becomes that configuration.
void continue_from(AnyMotion& motion, RobotArm& arm, std::vector<double> const& end) {
    std::visit(
        [&](auto& m) {
            if constexpr (has_points<std::decay_t<decltype(m)>>) {
                auto const* start = std::get_if<CartesianWaypoint>(&m.start);
                if (!start) return;
                Frame const reached = arm.calculate_tcp(end);
                if (reached.translational_distance(start->position) < continuity_distance &&
                    reached.angular_distance(start->position) < continuity_angle) {
                    m.start = end;
                }
            }
        },
        motion);
}

// Whether a motion that starts in `next` takes over from one that ended in
// `end` without a jump of any joint's position, velocity or acceleration
// (up to the rounding with which a generator reaches its goal).
bool joins(State const& end, State const& next) {
    constexpr double rounding = 1e-6;
    auto const close = [&](std::vector<double> const& a, std::vector<double> const& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t j = 0; j < a.size(); ++j) {
            if (!(std::abs(a[j] - b[j]) <= rounding)) return false;
        }
        return true;
    };
    return close(end.position, next.position) && close(end.velocity, next.velocity) &&
           close(end.acceleration, next.acceleration);
}

}  // namespace

std::optional<std::vector<Trajectory>> Planner::_plan(std::vector<AnyMotion> const& motions) {
    auto const started = std::chrono::steady_clock::now();
    if (motions.empty()) return std::nullopt;
    std::vector<AnyMotion> const sequence = motions;
    std::shared_ptr<Robot> robot = std::visit([](auto const& m) { return m.robot; }, sequence.front());
    if (!robot) robot = environment->get_robot("");
    auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
    if (!arm) throw VelkorError(module, "Motion sequences are currently only supported for single arm robots.");
    auto const low = arm->get_min_position();
    auto const high = arm->get_max_position();

    // The first motion, then the rest of the sequence from where it ended.
    auto plan_first = [&](AnyMotion first) -> std::optional<std::vector<Trajectory>> {
        std::string const& name = name_of(first);
        try {
            if (auto const end = remembered_end(*arm)) continue_from(first, *arm, *end);
            std::optional<Trajectory> trajectory = std::visit(
                [&](auto const& m) -> std::optional<Trajectory> {
                    if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Motion>) {
                        return plan(m, std::nullopt, std::nullopt);
                    } else {
                        return plan(m);
                    }
                },
                first);
            if (!trajectory) {
                log::debug(module, "The motion '" + name + "' of the sequence has no trajectory.");
                return std::nullopt;
            }
            set_sequence_end_position(arm->name, trajectory->back().position);
            if (sequence.size() == 1) return std::vector<Trajectory>{std::move(*trajectory)};
            auto rest = plan(std::vector<AnyMotion>(sequence.begin() + 1, sequence.end()));
            if (!rest) return std::nullopt;
            // The robot runs the trajectories one after the other: the next
            // must start in the state in which this one ends.
            if (!joins(trajectory->back(), rest->front().front())) {
                log::warn(module, "The motion '" + name_of(sequence[1]) + "' of the sequence does not start in the "
                                  "joint position, velocity and acceleration in which the motion '" + name +
                                  "' ends.");
                return std::nullopt;
            }
            rest->insert(rest->begin(), std::move(*trajectory));
            return rest;
        } catch (VelkorError const& error) {
            log::debug(module, "The motion '" + name + "' of the sequence could not be planned: " + error.message);
            return std::nullopt;
        }
    };

    // A Cartesian goal may be reached in several configurations; the first,
    // in the solver's order, from which the rest of the sequence can be
    // planned is taken.
    std::optional<std::vector<Trajectory>> result;
    AnyMotion first = sequence.front();
    if (auto const goal = cartesian_goal(first)) {
        if (arm->ik_type == IKType::numeric) {
            for (int attempt = 0; attempt < numeric_goal_attempts && !result; ++attempt) {
                std::vector<double> reference(low.size());
                for (std::size_t j = 0; j < low.size(); ++j) reference[j] = random_uniform(low[j], high[j]);
                auto const solved = arm->_inverse_kinematics(*goal, reference);
                if (!solved.solution) continue;
                set_goal(first, solved.solution->joint_position);
                result = plan_first(first);
            }
        } else {
            auto const reference = remembered_end(*arm).value_or(arm->get_position());
            auto const solved = arm->_inverse_kinematics(*goal, reference);
            for (std::size_t c = 0; c < solved.candidates.size() && !result; ++c) {
                set_goal(first, solved.candidates[c].joint_position);
                result = plan_first(first);
            }
        }
        if (!result) log::debug(module, "No configuration at the goal of the motion '" + name_of(first) +
                                            "' lets the sequence be planned.");
    } else {
        result = plan_first(first);
    }
    if (result) last_calculation_duration = point_to_point::elapsed_milliseconds(started);
    return result;
}

}  // namespace velkor
