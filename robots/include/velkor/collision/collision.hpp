#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/collision/collision_object.hpp"
#include "velkor/collision/height_field_cells.hpp"
#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/collision_detail.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

class SphereFilter;

// One collision part of one arm link.
struct LinkObject {
    CollisionObject object;
    std::uint64_t link_index = 0;  // as reported by for_link_obstacle: links 1..dof, dof + 1, dof + 2
    Frame origin;                  // pose of the geometry in the link frame
    bool at_link_frame = false;    // the origin is the identity: posed as the link frame itself
    bool is_item = false;
    std::vector<CollisionRequest> obstacle_requests;  // one per scene part
    std::vector<CollisionRequest> link_requests;      // one per link object of the same arm
    std::unordered_map<std::uint64_t, std::vector<CollisionRequest>> arm_requests;  // per other arm

    // A part of the arm's base (link 0, first in the arm's list). It stands
    // on the scene and beside the other arms: it is tested only against the
    // arm's own links that can reach it.
    bool is_base() const { return link_index == 0; }
};

// The collision world of one environment: a collision part for every part of
// every scene obstacle and of every link obstacle of every arm, with the
// settings of every pair that can be tested. One thread at a time uses it.
class Collision {
public:
    std::vector<CollisionObject> obstacle_objects;
    std::unordered_map<std::uint64_t, std::vector<LinkObject>> link_objects;
    std::array<double, 3> recent_collision_times{0.0, 0.0, 0.0};
    std::uint64_t recent_collision_count = 0;
    // Where, as a fraction of its duration, the last depth sweep that found a
    // contact had its deepest sample; negative before the first. The next
    // sweep looks there first.
    double deepest_sweep_fraction = -1.0;
    bool soft_collision_start = false;
    bool soft_collision_goal = false;
    std::int32_t self_collision_gap = 3;
    double sweep_time_step = 0.01;
    float safety_margin;
    CollisionDetail last_collision;
    // Whether the trajectory checks ask the sphere filter before the exact
    // test; their answers are the same either way (benchmarks compare both).
    bool sphere_filter_enabled = true;

    explicit Collision(float safety_margin);

    // Rebuilds the link objects of every arm of the robot (dropping entries of
    // arms it no longer has), poses them at its current joint position and
    // refreshes all requests.
    void update_robot(std::shared_ptr<Robot> const& robot);
    void update_joint_position(std::shared_ptr<Robot> const& robot, std::vector<double> const& q);

    // Refuses a robot of this world whose arms no longer carry the ids they
    // had when it entered (another environment numbered it since): its ids
    // would name another robot's parts here.
    void require_ids_as_entered(Robot& robot) const;
    // The joint position at which the world last posed the robot's arms; an
    // arm it has not posed counts at its own current position.
    std::vector<double> posed_position(Robot& robot) const;
    void update_requests();
    void enable_distance(bool enable);

    void add_obstacle(std::shared_ptr<Obstacle> const& obstacle);
    void remove_obstacle(std::shared_ptr<Obstacle> const& obstacle);
    // Places every scene part at its obstacle's current origin, builds the
    // parts of an obstacle whose shape changed since anew (all checked
    // before anything changes), and takes the obstacles' current margins.
    void update_fixed_obstacles();
    void update_depth_map(std::shared_ptr<Obstacle> const& obstacle);

    // True at the first pair of parts in contact (recorded in last_collision).
    // A robot whose arms the world does not know raises a VelkorError.
    bool check_collision(std::shared_ptr<Robot> const& robot, bool skip_item);
    // Visits every pair; lowers `depth` to the smallest signed distance found.
    bool check_collision_with_distance(std::shared_ptr<Robot> const& robot, float& depth, bool skip_item);

    // Whether the arm's part k is tested against its part i (i < k): a part
    // against those more than `self_collision_gap` places before it in the
    // list, and the base's parts against the parts of every link more than
    // the gap after it. A base part is never the first of a pair.
    bool own_pair(std::vector<LinkObject> const& list, std::size_t k, std::size_t i) const {
        if (list[k].is_base()) return false;
        if (list[i].is_base()) return static_cast<std::int64_t>(list[k].link_index) > self_collision_gap;
        return static_cast<std::int64_t>(k) - static_cast<std::int64_t>(i) > self_collision_gap;
    }

    // The sphere filter of the robot's only arm in the world as it is
    // (sphere_filter.hpp), built when first asked for since the world last
    // changed; null when the world or the robot is beyond it. Building it
    // poses the robot elsewhere: the caller poses it where it needs it.
    std::shared_ptr<SphereFilter const> sphere_filter(std::shared_ptr<Robot> const& robot);

private:
    template <typename OnContact>
    bool visit_pairs(Robot& robot, bool skip_item, float* depth, OnContact on_contact);

    // The arm ids each robot contributed at its last update_robot.
    std::unordered_map<Robot const*, std::vector<std::uint64_t>> robot_arms_;
    // The joint counts and model of the arm each id stands for. A copy of the
    // arm (a motion's own robot) poses its parts; another robot that happens
    // to bear the same id must not: with other joints it would read link
    // frames it does not have, and another model's link frames would place
    // this arm's parts where neither robot has them (every robot outside an
    // environment bears the first id).
    struct KnownArm {
        std::size_t degrees_of_freedom = 0;
        std::size_t number_joints = 0;
        std::string model;
        // The arm object itself: only compared, never followed.
        RobotArm const* object = nullptr;
        // Its joint values at the last posing.
        std::vector<double> posed;
    };
    std::unordered_map<std::uint64_t, KnownArm> known_arms_;
    // What each scene obstacle's parts were built from: its kind of shape, and
    // a digest of its sizes and mesh contents (a depth map's grid and extent;
    // its depths follow update_depth_map).
    std::unordered_map<Obstacle const*, std::uint64_t> built_shapes_;
    // The entry of the arm the world holds under `arm`'s id, none when it
    // holds none; throws when `arm` is neither that arm nor a copy of it.
    KnownArm* known_arm_of(RobotArm const& arm, Robot const& robot);
    // Counts the changes of the parts, their poses and their margins, which
    // the sphere filter was built from.
    std::uint64_t version_ = 0;
    struct BuiltFilter {
        std::shared_ptr<SphereFilter const> filter;
        Robot const* robot = nullptr;
        std::uint64_t version = 0;
        std::int32_t self_collision_gap = 0;
        bool built = false;
    } filter_;
};

}  // namespace velkor
