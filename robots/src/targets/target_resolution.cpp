// Resolution of targets into joint-space waypoints: the operations of
// PointImpl that run inverse kinematics.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "target_robot.hpp"
#include "velkor/error.hpp"
#include "velkor/log.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor {

namespace {

using kinematics::IKFilter;
using kinematics::IKResult;

// The reference configuration a Cartesian point gives its solver: its own,
// which must fit the arm, or else `fallback` when that fits, or else the
// middle of the arm's joint ranges.
std::vector<double> ik_reference(RobotArm const& arm, std::optional<std::vector<double>> const& own,
                                 std::vector<double> const& fallback) {
    std::size_t const dof = arm.get_degrees_of_freedom();
    if (own) {
        if (own->size() != dof) {
            throw VelkorError("planner", "The reference configuration [" + format_vector(*own, 4) + "] has " +
                                             std::to_string(own->size()) + " values, but the robot '" + arm.name +
                                             "' has " + std::to_string(dof) + " joints.");
        }
        // A value that is no number would make the nearest solution any solution.
        arm.require_finite_joint_values(*own, "The reference configuration", "planner");
        return *own;
    }
    // The other end's joints, when given as no number, are no reference; the
    // planner refuses such an end for what it is.
    bool const usable = fallback.size() == dof && std::all_of(fallback.begin(), fallback.end(),
                                                              [](double value) { return std::isfinite(value); });
    return usable ? fallback : arm.default_reference();
}

IKFilter accept_all() {
    return [](std::vector<double> const&, CollisionDetail&) { return true; };
}

// The check bound to one robot, as a filter of its inverse kinematics.
IKFilter bind(PointImpl::RobotCheck check, std::shared_ptr<Robot> const& robot) {
    if (!check) return accept_all();
    return [check = std::move(check), robot](std::vector<double> const& q, CollisionDetail& detail) {
        return check(robot, q, detail);
    };
}

void require_arm_size(Waypoint const& waypoint, RobotArm const& arm, std::string const& end) {
    std::size_t const dof = arm.get_degrees_of_freedom();
    for (auto const* values : {&waypoint.position, &waypoint.velocity, &waypoint.acceleration}) {
        if (values->size() != dof) {
            throw VelkorError("planner", "The " + end + " of arm '" + arm.name +
                                             "' has different degrees of freedom (" + std::to_string(values->size()) +
                                             ") than the arm (" + std::to_string(dof) + ").");
        }
    }
}

[[noreturn]] void rejected(std::string const& head, kinematics::IKSolution const& solution) {
    std::string message = head + format_vector(solution.joint_position, 4);
    auto const* mine = solution.collision.robot_obstacle;
    auto const* other = solution.collision.other_obstacle;
    if (mine && other) {
        message += "] is in collision e.g. due to obstacles '" + mine->name + "' and '" + other->name + "'. ";
    } else {
        message += "] is rejected by the validity check.";
    }
    throw VelkorError("planner", message);
}

// The accepted joint position of an inverse-kinematics result, or the error
// that tells why there is none.
Waypoint accepted(IKResult const& result, std::string const& no_solution, std::string const& head) {
    if (!result.solution) throw VelkorError("planner", no_solution);
    if (!result.solution->is_valid) rejected(head, *result.solution);
    return Waypoint(result.solution->joint_position);
}

CartesianWaypoint const& cartesian(ExactPoint const& point) { return std::get<CartesianWaypoint>(point); }

template <class Entry>
ExactPoint as_exact(Entry const& entry) {
    return std::visit([](auto const& value) { return ExactPoint(value); }, entry);
}

decltype(MultiRobotPoint::map)::mapped_type const& entry_for(MultiRobotPoint const& point, std::string const& arm, char const* end) {
    auto const it = point.map.find(arm);
    if (it == point.map.end()) {
        throw VelkorError("planner", std::string("The multi-robot ") + end + " has no target for the arm '" + arm +
                                         "'.");
    }
    return it->second;
}

bool all_finite(std::vector<double> const& values) {
    for (double const value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// One arm's entries of a multi-robot start and goal, and where the arm stands
// at each end as far as known yet.
struct ArmEnds {
    std::shared_ptr<RobotArm> arm;
    ExactPoint start;
    ExactPoint goal;
    std::optional<std::vector<double>> at_start;
    std::optional<std::vector<double>> at_goal;
};

// Where an entry places its arm before anything is solved: a joint entry at
// its position (which must fit the arm), a Cartesian entry at its reference
// configuration when that is a usable one, else nowhere known.
std::optional<std::vector<double>> known_position(ExactPoint const& entry, RobotArm const& arm,
                                                  std::string const& end) {
    std::optional<std::vector<double>> position;
    if (auto const* pose = std::get_if<CartesianWaypoint>(&entry)) {
        auto const& reference = pose->reference_config;
        if (reference && reference->size() == arm.get_degrees_of_freedom()) position = *reference;
    } else {
        Waypoint const joints = std::holds_alternative<Waypoint>(entry)
                                    ? std::get<Waypoint>(entry)
                                    : Waypoint(std::get<std::vector<double>>(entry));
        require_arm_size(joints, arm, end);
        position = joints.position;
    }
    if (position && !all_finite(*position)) return std::nullopt;
    return position;
}

// The check of one arm's candidates with every other arm of the robot placed
// where it stands at the same end, so that the arms are checked against each
// other and not against wherever the world last had them.
PointImpl::RobotCheck beside_other_arms(PointImpl::RobotCheck check, PointImpl::RobotPose const& pose,
                                        std::vector<ArmEnds> const& arms, std::size_t own,
                                        std::optional<std::vector<double>> ArmEnds::*end) {
    if (!check || !pose) return check;
    return [check = std::move(check), pose, &arms, own, end](std::shared_ptr<Robot> const& robot,
                                                             std::vector<double> const& q, CollisionDetail& detail) {
        for (std::size_t k = 0; k < arms.size(); ++k) {
            if (k != own && arms[k].*end) pose(arms[k].arm, *(arms[k].*end));
        }
        return check(robot, q, detail);
    };
}

std::string const no_start = "Could not find an inverse kinematics for the start pose.";
std::string const no_goal = "Could not find an inverse kinematics for the goal pose.";

}  // namespace

bool PointImpl::get_waypoint_in_joint_space(ExactPoint const& point, std::shared_ptr<Robot> const& robot,
                                            std::vector<double> const& reference, Waypoint& output) {
    if (auto const* waypoint = std::get_if<Waypoint>(&point)) {
        output = *waypoint;
        return true;
    }
    if (auto const* position = std::get_if<std::vector<double>>(&point)) {
        output = Waypoint(*position);
        return true;
    }
    if (auto const* pose = std::get_if<CartesianWaypoint>(&point)) {
        auto const arm = detail::require_arm(robot);
        // A rotation that is no rotation would be reached in position only.
        require_rigid(pose->position, "planner", "pose of a Cartesian waypoint");
        auto const solution =
            arm->inverse_kinematics(pose->position, ik_reference(*arm, pose->reference_config, reference));
        if (!solution) return false;
        output = Waypoint(*solution);
        return true;
    }
    auto const& multi = std::get<MultiRobotPoint>(point);
    auto& whole = detail::require_robot(robot);
    std::size_t const total = whole.get_degrees_of_freedom();
    bool found = true;
    std::size_t offset = 0;
    for (auto arm = whole.get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = whole.get_next_arm(arm)) {
        std::size_t const dof = arm->get_degrees_of_freedom();
        std::vector<double> part;
        if (reference.size() == total && offset + dof <= total) {
            part.assign(reference.begin() + std::ptrdiff_t(offset), reference.begin() + std::ptrdiff_t(offset + dof));
        }
        offset += dof;
        Waypoint resolved(0);
        if (get_waypoint_in_joint_space(as_exact(entry_for(multi, arm->name, "point")), arm, part, resolved)) {
            // Appended, a value too many or too few would shift every later
            // arm's values by as much.
            require_arm_size(resolved, *arm, "waypoint");
            detail::append(output, resolved);
        } else {
            found = false;
        }
    }
    return found;
}

bool get_point_if_well_defined(ExactPoint const& point, std::shared_ptr<Robot> const& robot, Waypoint& output,
                               bool& restarted, bool& valid, kinematics::IKFilter filter) {
    if (auto const* waypoint = std::get_if<Waypoint>(&point)) {
        output = *waypoint;
        return true;
    }
    if (auto const* position = std::get_if<std::vector<double>>(&point)) {
        output = Waypoint(*position);
        return true;
    }
    if (std::holds_alternative<MultiRobotPoint>(point)) {
        throw VelkorError("planner", "Multi-robot points are currently only supported when used for both start and goal.");
    }
    auto const& pose = cartesian(point);
    auto const arm = detail::require_arm(robot);
    // As for intermediate waypoints: a rotation that is no rotation (a mirrored
    // or scaled one) can pass a numeric solver's test near its reference, and
    // the end would be reached in position only.
    require_rigid(pose.position, "planner", "pose of a Cartesian waypoint");
    auto const reference = ik_reference(*arm, pose.reference_config, {});
    auto const result = arm->_inverse_kinematics(pose.position, reference, filter ? std::move(filter) : accept_all());
    restarted = result.restarted;
    valid = result.solution && result.solution->is_valid;
    if (valid) output = Waypoint(result.solution->joint_position);
    if (pose.reference_config && restarted) {
        log::warn("planner", "Inverse kinematics was given a reference configuration [" +
                                 format_vector(*pose.reference_config, 4) +
                                 "] which however leads to an invalid solution.");
        return false;
    }
    return pose.reference_config && valid;
}

void PointImpl::get_start_goal_waypoints(ExactPoint const& start, ExactPoint const& goal, Waypoint& start_output,
                                         Waypoint& goal_output, std::shared_ptr<Robot> const& robot,
                                         RobotCheck start_check, RobotCheck goal_check, RobotPose pose) {
    auto const* multi_start = std::get_if<MultiRobotPoint>(&start);
    auto const* multi_goal = std::get_if<MultiRobotPoint>(&goal);
    if (multi_start && multi_goal) {
        auto& whole = detail::require_robot(robot);
        // Joint entries are known before any arm is solved; each arm's
        // Cartesian entry is then checked beside them and beside the arms
        // solved before it.
        std::vector<ArmEnds> arms;
        for (auto arm = whole.get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = whole.get_next_arm(arm)) {
            ExactPoint arm_start = as_exact(entry_for(*multi_start, arm->name, "start"));
            ExactPoint arm_goal = as_exact(entry_for(*multi_goal, arm->name, "goal"));
            // Appended, a value too many or too few would shift every later
            // arm's values by as much.
            auto at_start = known_position(arm_start, *arm, "start");
            auto at_goal = known_position(arm_goal, *arm, "goal");
            arms.push_back({arm, std::move(arm_start), std::move(arm_goal), std::move(at_start), std::move(at_goal)});
        }
        for (std::size_t k = 0; k < arms.size(); ++k) {
            ArmEnds& ends = arms[k];
            Waypoint resolved_start(0);
            Waypoint resolved_goal(0);
            get_start_goal_waypoints(ends.start, ends.goal, resolved_start, resolved_goal, ends.arm,
                                     beside_other_arms(start_check, pose, arms, k, &ArmEnds::at_start),
                                     beside_other_arms(goal_check, pose, arms, k, &ArmEnds::at_goal));
            require_arm_size(resolved_start, *ends.arm, "start");
            require_arm_size(resolved_goal, *ends.arm, "goal");
            if (all_finite(resolved_start.position)) ends.at_start = resolved_start.position;
            if (all_finite(resolved_goal.position)) ends.at_goal = resolved_goal.position;
            detail::append(start_output, resolved_start);
            detail::append(goal_output, resolved_goal);
        }
        return;
    }
    if (multi_start || multi_goal) {
        throw VelkorError("planner", "Multi-robot points are currently only supported when used for both start and goal.");
    }

    IKFilter const start_filter = bind(std::move(start_check), robot);
    IKFilter const goal_filter = bind(std::move(goal_check), robot);
    bool start_restarted = false;
    bool start_valid = false;
    bool goal_restarted = false;
    bool goal_valid = false;
    bool const start_defined =
        get_point_if_well_defined(start, robot, start_output, start_restarted, start_valid, start_filter);
    bool const goal_defined = get_point_if_well_defined(goal, robot, goal_output, goal_restarted, goal_valid, goal_filter);
    if (start_defined && goal_defined) return;

    auto const arm = detail::require_arm(robot);
    auto const solve_goal = [&] {
        return arm->_inverse_kinematics(cartesian(goal).position, ik_reference(*arm, {}, start_output.position),
                                        goal_filter);
    };
    auto const solve_start = [&] {
        return arm->_inverse_kinematics(cartesian(start).position, ik_reference(*arm, {}, goal_output.position),
                                        start_filter);
    };

    if (start_defined) {
        goal_output = accepted(solve_goal(), no_goal, "Goal state at [");
    } else if (goal_defined) {
        start_output = accepted(solve_start(), no_start, "Start state at [");
    } else if (start_valid && goal_valid) {
        // Both ends were solved on their own: bring one closer to the other
        // when that succeeds cleanly, else keep the first solutions.
        bool const move_goal = !start_restarted || goal_restarted;
        auto const again = move_goal ? solve_goal() : solve_start();
        if (again.solution && again.solution->is_valid && !again.restarted) {
            (move_goal ? goal_output : start_output) = Waypoint(again.solution->joint_position);
        }
    } else if (start_valid) {
        goal_output = accepted(solve_goal(), no_goal, "Goal state at joint position [");
    } else if (goal_valid) {
        start_output = accepted(solve_start(), no_start, "Start state at [");
    } else {
        throw VelkorError("planner", "Could not find an inverse kinematics for both the start and goal pose.");
    }
}

}  // namespace velkor
