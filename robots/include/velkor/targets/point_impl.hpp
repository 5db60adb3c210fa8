#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/robots/collision_detail.hpp"
#include "velkor/robots/ik_result.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"

namespace velkor {

// Operations on targets as a whole: comparison, containment of a given
// configuration, and resolution into joint-space waypoints.
struct PointImpl {
    // Accepts a joint position of the robot, or rejects it and names the
    // colliding pair. An empty check accepts everything.
    using RobotCheck =
        std::function<bool(std::shared_ptr<Robot> const& robot, std::vector<double> const& q, CollisionDetail& detail)>;
    // Places a robot (an arm of the robot being resolved) at a joint position
    // in the world the checks look at.
    using RobotPose = std::function<void(std::shared_ptr<Robot> const& robot, std::vector<double> const& q)>;

    // Whether two targets stand for the same thing: joint positions and
    // waypoints coincide within the joint tolerance (a bare joint position
    // being the waypoint at rest), Cartesian waypoints within the Cartesian
    // tolerance, multi-robot points entry by entry under the same arm names,
    // and regions when all their bounds do (a Cartesian region's frame too).
    // A NaN value coincides with nothing. Targets of other kinds differ.
    static bool is_equal(Point const& a, Point const& b);
    static bool is_equal(ExactPoint const& a, ExactPoint const& b);

    // Whether the configuration satisfies the target. Joint targets accept
    // joint configurations (a bare joint position is at rest); Cartesian
    // targets compare joint configurations through the TCP pose on the arm
    // and Cartesian ones directly; a multi-robot target holds a configuration
    // whose part for every arm of the robot (its own entry, or the arm's slice
    // of a joint configuration) satisfies the arm's entry. Other pairs do not.
    // Comparing joint configurations with a Cartesian target needs a single arm.
    static bool is_config_within(std::shared_ptr<Robot> const& robot, Point const& target, ExactPoint const& config);

    // The exact state that stands for the target: the given state when it
    // satisfies the target (else none), or, with nothing given, the target
    // itself when it is exact (Cartesian targets stay unsolved) and none for a region.
    static std::optional<ExactPoint> get_state(std::shared_ptr<Robot> const& robot, Point const& target,
                                               std::optional<ExactPoint> const& given);

    // Writes the joint-space waypoint of the point into `output`; Cartesian
    // waypoints go through unfiltered inverse kinematics near their own
    // reference configuration, else near `reference`. False when no solution
    // is found (the output is then left as it was). A multi-robot point
    // appends each arm's part, in arm order, to `output`; each arm takes its
    // slice of `reference` when that covers the whole robot. An arm's part
    // that does not fit the arm raises a VelkorError.
    static bool get_waypoint_in_joint_space(ExactPoint const& point, std::shared_ptr<Robot> const& robot,
                                            std::vector<double> const& reference, Waypoint& output);

    // Resolves start and goal into joint-space waypoints, solving Cartesian
    // ends by inverse kinematics filtered by the checks, each toward the other
    // end's joint position where that one is known. Multi-robot points must
    // be used for both ends and are resolved arm by arm and appended; while
    // an arm's Cartesian entry is checked, `pose` (when given) places every
    // other arm at its position of the same end as far as known: its joint
    // entry, its solution once solved, else its Cartesian entry's reference
    // configuration. Raises a VelkorError when an end has no solution the
    // checks accept, or is a pose that is no rigid transform.
    static void get_start_goal_waypoints(ExactPoint const& start, ExactPoint const& goal, Waypoint& start_output,
                                         Waypoint& goal_output, std::shared_ptr<Robot> const& robot,
                                         RobotCheck start_check, RobotCheck goal_check, RobotPose pose = nullptr);
};

// Resolves a single-robot point that fixes its joint position by itself:
// joint points always, a Cartesian point when its reference configuration
// leads to an accepted solution without restarts. For a Cartesian point the
// solver's restart flag and whether an accepted solution was found (which is
// then written to `output`) are reported through `restarted` and `valid`.
bool get_point_if_well_defined(ExactPoint const& point, std::shared_ptr<Robot> const& robot, Waypoint& output,
                               bool& restarted, bool& valid, kinematics::IKFilter filter);

}  // namespace velkor
