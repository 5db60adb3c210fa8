/*
 * Keeps the robots, obstacles, waypoints and cameras of a scene and answers collision questions
 * about them through one shared collision world. Construction numbers the robots and their arms
 * and enters them into that world; obstacles go through the world first and are listed here
 * second. A collision query checks the joint values, poses the robot in the world and then tests
 * it, so a query changes the scene's state and the robot stays where it was last posed. Cartesian
 * queries run inverse kinematics with the joint query as a filter on solutions. The search for a
 * nearby free position poses the robot many times in the same way.
 */
#include "velkor/environment/environment.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

Environment::Environment(std::shared_ptr<Robot> robot, float safety_margin)
    : Environment(std::set<std::shared_ptr<Robot>>{std::move(robot)}, safety_margin) {}

// Works in two passes: the first only looks for shared arms, so that error is raised before an id
// is written or a robot entered. The set orders robots by pointer, so which robot gets which id
// does not follow from names or from the order of insertion.
Environment::Environment(std::set<std::shared_ptr<Robot>> const& robots, float safety_margin)
    : collision(std::make_shared<Collision>(safety_margin)) {
    // Each arm is numbered and placed in the collision world once: an arm
    // that two robots of the set share (a dual arm and one of its own arms,
    // or two dual arms built on one arm) would leave a second copy of its
    // links behind under its former id.
    std::set<RobotArm const*> arms_seen;
    for (auto const& robot : robots) {
        // Null robots are passed over here because the numbering pass below throws for them.
        if (!robot) continue;
        for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
            // Arms are compared by address, so two distinct arms that bear the same name pass this
            // test.
            if (!arms_seen.insert(arm.get()).second) {
                throw VelkorError("environment",
                                  "The arm '" + arm->name + "' belongs to more than one robot of the environment.");
            }
        }
    }
    std::size_t counter = 1024;
    for (auto const& robot : robots) {
        if (!robot) throw VelkorError("environment", "Please pass a valid robot to the environment.");
        // The name is the key of the map, where a second robot of the same name would not be
        // stored.
        if (this->robots.contains(robot->name)) {
            throw VelkorError("environment", "Two robots have the same name '" + robot->name + "'.");
        }
        robot->id = counter;
        // The arms of a robot of several arms are numbered from its id on.
        std::size_t arms = 0;
        for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
            // A robot that is its own arm already has its id. For a robot with two separate arms
            // numbered from 1024, the robot and its first arm get 1024, the second arm 1025, and
            // the next robot starts at 1026.
            if (arm.get() != robot.get()) arm->id = counter + arms;
            ++arms;
        }
        this->robots.emplace(robot->name, robot);
        // The ids must be final before this call, because the links are entered under them.
        collision->update_robot(robot);
        // A robot that reports no arms still uses up one id, so the next robot cannot receive the
        // same one.
        counter += std::max<std::size_t>(arms, 1);
    }
}

float Environment::get_safety_margin() const { return collision->safety_margin; }

std::shared_ptr<Robot> Environment::get_robot(std::string const& name) const {
    // A name must match exactly; an empty name stands for the only robot and is refused when there
    // are none or several.
    if (!name.empty()) {
        auto const it = robots.find(name);
        if (it == robots.end()) throw VelkorError("environment", "Could not find robot with name '" + name + "'.");
        return it->second;
    }
    if (robots.size() != 1) {
        throw VelkorError("environment", "Please specify the robot, as there are '" + std::to_string(robots.size()) +
                                             "' in the environment.");
    }
    return robots.begin()->second;
}

std::vector<std::shared_ptr<Robot>> Environment::get_robots() const {
    std::vector<std::shared_ptr<Robot>> result;
    for (auto const& [name, robot] : robots) result.push_back(robot);
    return result;
}

namespace {

bool carries_tag(Point const& point, std::string const& tag) {
    return std::visit(
        [&](auto const& target) {
            // Decided at compile time for each alternative of the variant: those not derived from
            // Element have no has_tag to call, so they count as untagged.
            if constexpr (std::is_base_of_v<Element, std::decay_t<decltype(target)>>) {
                return target.has_tag(tag);
            } else {
                return false;
            }
        },
        point);
}

}  // namespace

Point Environment::get_waypoint(std::string const& name) const {
    auto const it = waypoints.find(name);
    if (it == waypoints.end()) throw VelkorError("environment", "Could not find waypoint with name '" + name + "'.");
    return it->second;
}

// A tag that no waypoint carries gives an empty optional, whereas an unknown name in get_waypoint
// throws. If several carry it, the first in the map's order is returned.
std::optional<Point> Environment::get_waypoint_by_tag(std::string const& tag) const {
    for (auto const& [name, point] : waypoints) {
        if (carries_tag(point, tag)) return point;
    }
    return std::nullopt;
}

std::vector<Point> Environment::get_waypoints_by_tag(std::string const& tag) const {
    std::vector<Point> result;
    for (auto const& [name, point] : waypoints) {
        if (carries_tag(point, tag)) result.push_back(point);
    }
    return result;
}

std::vector<Point> Environment::get_waypoints() const {
    std::vector<Point> result;
    for (auto const& [name, point] : waypoints) result.push_back(point);
    return result;
}

std::shared_ptr<Obstacle> Environment::get_obstacle(std::string const& name) const {
    for (auto const& obstacle : obstacles) {
        // If several obstacles share a name, the first in the list is returned.
        if (obstacle->name == name) return obstacle;
    }
    throw VelkorError("environment", "Could not find obstacle with name '" + name + "'.");
}

std::vector<std::shared_ptr<Obstacle>> Environment::get_obstacles_by_tag(std::string const& tag) const {
    std::vector<std::shared_ptr<Obstacle>> result;
    for (auto const& obstacle : obstacles) {
        if (obstacle->has_tag(tag)) result.push_back(obstacle);
    }
    return result;
}

// The list is a copy but its obstacles are shared: removing an entry from it leaves the scene as
// it was, while changing an obstacle changes the scene's own.
std::vector<std::shared_ptr<Obstacle>> Environment::get_obstacles() const { return obstacles; }

std::shared_ptr<Camera> Environment::get_camera(std::string const& name) const {
    if (!name.empty()) {
        auto const it = cameras.find(name);
        if (it == cameras.end()) throw VelkorError("environment", "Could not find camera with name '" + name + "'.");
        return it->second;
    }
    if (cameras.size() != 1) {
        throw VelkorError("environment", "Please specify the camera, as there are '" + std::to_string(cameras.size()) +
                                             "' in the environment.");
    }
    return cameras.begin()->second;
}

nlohmann::json Environment::obstacles_to_json() const {
    // Starting from an explicit array makes a scene without obstacles serialize as [] and not as
    // null.
    nlohmann::json array = nlohmann::json::array();
    for (auto const& obstacle : obstacles) array.push_back(*obstacle);
    return array;
}

std::shared_ptr<Obstacle> Environment::add_obstacle(Obstacle const& obstacle) {
    // The caller's obstacle is copied, so later changes to it have no effect here. Keep the
    // returned pointer: remove_obstacle finds the list entry by pointer, not by name or content.
    auto stored = std::make_shared<Obstacle>(obstacle);
    // The collision world validates the geometry before the obstacle is listed.
    collision->add_obstacle(stored);
    obstacles.push_back(stored);
    return stored;
}

// Defines an unnamed and a named overload for each shape. Both only build an Obstacle and pass it
// to the overload above, so the order of validating and listing is kept in one place.
#define VELKOR_ADD_SHAPE(Shape)                                                                                     \
    std::shared_ptr<Obstacle> Environment::add_obstacle(Shape const& shape, Frame const& origin,                     \
                                                        std::string const& color, float safety_margin) {             \
        return add_obstacle(Obstacle(shape, origin, color, safety_margin));                                         \
    }                                                                                                               \
    std::shared_ptr<Obstacle> Environment::add_obstacle(std::string const& name, Shape const& shape,                 \
                                                        Frame const& origin, std::string const& color,               \
                                                        float safety_margin) {                                       \
        return add_obstacle(Obstacle(name, shape, origin, color, safety_margin));                                   \
    }

VELKOR_ADD_SHAPE(Box)
VELKOR_ADD_SHAPE(Capsule)
VELKOR_ADD_SHAPE(Convex)
VELKOR_ADD_SHAPE(Cylinder)
VELKOR_ADD_SHAPE(DepthMap)
VELKOR_ADD_SHAPE(Sphere)

#undef VELKOR_ADD_SHAPE

std::shared_ptr<Obstacle> Environment::add_obstacle(std::vector<Convex> const& shape, Frame const& origin,
                                                    std::string const& color, float safety_margin) {
    // A list of one part is stored as a plain Convex, the same as if it had been passed alone; any
    // other length, zero included, keeps the list form.
    if (shape.size() == 1) return add_obstacle(Obstacle(shape.front(), origin, color, safety_margin));
    return add_obstacle(Obstacle(shape, origin, color, safety_margin));
}

std::shared_ptr<Obstacle> Environment::add_obstacle(std::string const& name, std::vector<Convex> const& shape,
                                                    Frame const& origin, std::string const& color,
                                                    float safety_margin) {
    if (shape.size() == 1) return add_obstacle(Obstacle(name, shape.front(), origin, color, safety_margin));
    return add_obstacle(Obstacle(name, shape, origin, color, safety_margin));
}

void Environment::add_obstacles(nlohmann::json const& obstacles) {
    // Elements are added one at a time, so when one is refused with an exception, those before it
    // stay in the scene.
    for (auto const& element : obstacles) {
        // Skipped unread only when plainly so; anything else is for the
        // obstacle reader to read or refuse.
        bool const skipped = element.is_object() && element.contains("for_collision") &&
                             element.at("for_collision").is_boolean() && !element.at("for_collision").get<bool>();
        if (skipped) continue;
        Obstacle obstacle;
        from_json(element, obstacle);
        add_obstacle(obstacle);
    }
}

void Environment::remove_obstacle(std::shared_ptr<Obstacle> const& obstacle) {
    // The world comes first, as in add_obstacle: if this call throws, the obstacle is still
    // listed.
    collision->remove_obstacle(obstacle);
    std::erase(obstacles, obstacle);
}

void Environment::update_fixed_obstacles() { collision->update_fixed_obstacles(); }

void Environment::update_depth_map(std::shared_ptr<Obstacle> const& obstacle) { collision->update_depth_map(obstacle); }

void Environment::update_joint_position(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position) {
    // Posed nowhere, the robot would be free of everything, also for the
    // tests of another robot of the scene against it.
    robot->require_finite_joint_values(joint_position, "Joint position", "environment");
    // Both checks come before the pose is written, so a refused call leaves the robot where it
    // was.
    collision->require_ids_as_entered(*robot);
    collision->update_joint_position(robot, joint_position);
}

bool Environment::check_collision(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position) {
    // A position with a coordinate that is no number poses the links nowhere,
    // and every test of theirs would answer "free".
    robot->require_finite_joint_values(joint_position, "Joint position", "environment");
    collision->require_ids_as_entered(*robot);
    // The pose is not restored after the test, so later tests of other robots meet this robot at
    // the position asked about here.
    collision->update_joint_position(robot, joint_position);
    return collision->check_collision(robot, false);
}

bool Environment::check_collision(std::shared_ptr<Robot> const& robot, std::vector<double> const& joint_position,
                                  CollisionDetail& detail) {
    bool const colliding = check_collision(robot, joint_position);
    // The detail is written only on a collision; otherwise the caller's object keeps its former
    // content.
    if (colliding) detail = collision->last_collision;
    return colliding;
}

bool Environment::check_collision(std::vector<double> const& joint_position) {
    return check_collision(get_robot(), joint_position);
}

// Answers true unless inverse kinematics finds a valid solution that the filter accepts, so a pose
// the arm cannot reach also counts as colliding.
bool Environment::check_collision(std::shared_ptr<Robot> const& robot, Frame const& tcp,
                                  std::optional<std::vector<double>> const& reference_config) {
    auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
    // Two cases are refused: a robot that is not itself a RobotArm, and one that names a further
    // arm after its first.
    if (!arm || robot->get_next_arm(std::shared_ptr<RobotArm>(arm)) != nullptr) {
        throw VelkorError("planner", "Cartesian waypoints are currently only supported for single arm robots.");
    }
    std::vector<double> reference = reference_config ? *reference_config : arm->default_reference();
    arm->require_joint_values(reference, "Joint position", "environment");
    // As in the inverse kinematics: a reference that is no number leaves the
    // choice among the solutions, and so the answer, to chance.
    arm->require_finite_joint_values(reference, "Reference configuration", "environment");
    // A rotation that is no rotation has no joint position; a numeric solver
    // may still settle on one that matches it in position only, and that
    // one's collision state would be the answer.
    require_rigid(tcp, "environment", "TCP pose");
    // Returns true for a solution to keep. Each call poses the robot at that solution, so after
    // the query it stands at the last one tested.
    auto const filter = [&](std::vector<double> const& q, CollisionDetail& detail) {
        return !check_collision(robot, q, detail);
    };
    auto const result = arm->_inverse_kinematics(tcp, reference, filter);
    return !result.solution || !result.solution->is_valid;
}

bool Environment::check_collision(Frame const& tcp, std::optional<std::vector<double>> const& reference_config) {
    return check_collision(get_robot(), tcp, reference_config);
}

bool Environment::check_collision(std::shared_ptr<Robot> const& robot, CartesianWaypoint const& waypoint) {
    return check_collision(robot, waypoint.position, waypoint.reference_config);
}

bool Environment::check_collision(CartesianWaypoint const& waypoint) { return check_collision(get_robot(), waypoint); }

// Searches in two phases: small changes of one joint at a time until the robot is free, then a
// walk back toward the requested position as far as it stays free. An empty result means the first
// phase found nothing. Without a given robot, the only one of the scene is used.
std::optional<std::vector<double>> Environment::get_collision_free_joint_position_nearby(
    std::vector<double> const& joint_position, std::shared_ptr<Robot> const& given_robot) {
    auto const robot = given_robot ? given_robot : get_robot();
    std::vector<double> const& q = joint_position;
    std::size_t const n = q.size();
    constexpr float largest = std::numeric_limits<float>::max();

    robot->require_finite_joint_values(q, "Joint position", "environment");
    collision->enable_distance(true);
    // Switches distance mode off on every way out, including the early return below and an
    // exception from a collision test.
    struct DistanceOff {
        Collision& world;
        ~DistanceOff() { world.enable_distance(false); }
    } const switch_off{*collision};

    collision->update_joint_position(robot, q);
    float start_depth = largest;
    // A position that is already free is returned unchanged, without being clamped to the joint
    // limits.
    if (!collision->check_collision_with_distance(robot, start_depth, false)) return q;

    auto const lo = robot->get_min_position();
    auto const hi = robot->get_max_position();
    std::vector<double> best = q;
    float best_depth = start_depth;
    bool found = false;
    // Joints take turns, the step grows with i, and the sign flips after each round. With six
    // joints, i = 1 moves joint 1 by about -0.00006 and i = 7 moves it by about +0.00043; the last
    // try, i = 2047, moves by about 0.125.
    for (std::size_t i = 1; i < 2048 && !found; ++i) {
        std::size_t const j = i % n;
        std::size_t const r = i / n;
        // Steps start from the best position so far, not from q, so improvements in several joints
        // add up.
        std::vector<double> candidate = best;
        float const magnitude = static_cast<float>(i) * 6.103515625e-05f;
        candidate[j] += r % 2 == 0 ? -magnitude : magnitude;
        // The inner max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined.
        if (j < lo.size() && j < hi.size()) candidate[j] = std::clamp(candidate[j], lo[j], std::max(lo[j], hi[j]));
        collision->update_joint_position(robot, candidate);
        float depth = largest;
        if (!collision->check_collision_with_distance(robot, depth, false)) {
            found = true;
            // While still colliding, a candidate replaces the best only if its value is strictly
            // greater, so ties keep the earlier position.
            best = candidate;
        } else if (depth > best_depth) {
            best = candidate;
            best_depth = depth;
        }
    }
    // The walk back needs only yes or no answers, so distance mode ends here, before the guard's
    // turn.
    collision->enable_distance(false);
    if (!found) return std::nullopt;

    std::size_t counter = 0;
    // From here on best is free at all times: a candidate replaces it only after passing the test,
    // so stopping at any point leaves a usable result.
    for (std::size_t k = 0; k < 1024; ++k) {
        std::size_t const j = k % n;
        std::vector<double> candidate = best;
        // Moves one joint toward its requested value by at most 0.01: with q at 1.0, a best of
        // 1.05 gives 1.04, and a best of 1.004 gives exactly 1.0.
        candidate[j] = std::clamp(q[j], best[j] - 0.01, best[j] + 0.01);
        collision->update_joint_position(robot, candidate);
        if (!collision->check_collision(robot, false)) {
            best = candidate;
            counter = 0;
        }
        // Ends the walk early once a run of rejected joints fills the count; an accepted
        // candidate, even an unchanged one, restarts it.
        if (++counter >= n) break;
    }
    return best;
}

}  // namespace velkor
