#include "velkor/collision/collision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "velkor/collision/sphere_filter.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// A margin that is no number would turn every test of the obstacle's pairs into "apart".
void require_finite_margin(Obstacle const& obstacle) {
    if (!std::isfinite(obstacle.safety_margin)) {
        throw VelkorError("obstacle", "The safety margin of obstacle '" + obstacle.name + "' must be a finite number.");
    }
}

// The same for every scene obstacle of the world but `leaving` (one about to
// leave it): checked before anything of the world changes, since a margin may
// have been set after its obstacle was added and the requests are made anew
// from the margins.
void require_finite_margins(std::vector<CollisionObject> const& obstacle_objects, Obstacle const* leaving = nullptr) {
    for (auto const& part : obstacle_objects) {
        if (part.obstacle() != leaving) require_finite_margin(*part.obstacle());
    }
}

// A digest of what an obstacle's parts are built from (FNV-1a over the
// shape's kind, sizes and mesh vertices; a depth map's grid and extent, not
// its depths).
std::uint64_t shape_digest(Obstacle const& obstacle) {
    std::uint64_t digest = 14695981039346656037ull;
    auto const mix = [&](auto value) {
        unsigned char bytes[sizeof(value)];
        std::memcpy(bytes, &value, sizeof(value));
        for (unsigned char const byte : bytes) digest = (digest ^ byte) * 1099511628211ull;
    };
    auto const mix_mesh = [&](Convex const& mesh) {
        mix(mesh.vertices.size());
        for (auto const& vertex : mesh.vertices) {
            for (double const value : vertex) mix(value);
        }
    };
    mix(obstacle.collision.index());
    std::visit(
        [&](auto const& shape) {
            using S = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<S, Box>) {
                mix(shape.x), mix(shape.y), mix(shape.z);
            } else if constexpr (std::is_same_v<S, Capsule> || std::is_same_v<S, Cylinder>) {
                mix(shape.radius), mix(shape.length);
            } else if constexpr (std::is_same_v<S, Sphere>) {
                mix(shape.radius);
            } else if constexpr (std::is_same_v<S, Convex>) {
                mix_mesh(shape);
            } else if constexpr (std::is_same_v<S, std::vector<Convex>>) {
                mix(shape.size());
                for (auto const& mesh : shape) mix_mesh(mesh);
            } else if constexpr (std::is_same_v<S, DepthMap>) {
                mix(shape.x), mix(shape.y), mix(shape.max_depth), mix(shape.depths.size());
                mix(shape.depths.empty() ? std::size_t{0} : shape.depths.front().size());
            }
        },
        obstacle.collision);
    return digest;
}

// The pose of a scene part: the obstacle's origin.
Frame scene_pose(Obstacle const& obstacle) { return obstacle.origin; }

// Whether two parts whose world boxes overlap are in contact: then it records
// them in `last` and lowers `depth` (when given) to their signed distance.
[[gnu::noinline]] bool narrow_contact(CollisionObject const& part, CollisionObject const& other,
                                      CollisionRequest const& request, float* depth, CollisionDetail& last) {
    if (posed_boxes_apart(part, other, request.security_margin)) return false;
    float value = std::numeric_limits<float>::max();
    if (!parts_in_contact(part, other, request, depth != nullptr ? &value : nullptr)) return false;
    last = CollisionDetail{part.obstacle(), other.obstacle()};
    if (depth != nullptr) {
        float const margin_value = static_cast<float>(request.security_margin - 1e-6);
        *depth = std::min(*depth, std::min(margin_value, value));
    }
    return true;
}

}  // namespace

Collision::Collision(float safety_margin) : safety_margin(safety_margin) {
    if (!std::isfinite(safety_margin)) {
        throw VelkorError("environment", "The safety margin of the environment must be a finite number.");
    }
    link_objects.max_load_factor(1.0f);
}

void Collision::update_robot(std::shared_ptr<Robot> const& robot) {
    require_finite_margins(obstacle_objects);
    std::vector<std::uint64_t> ids;
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        std::uint64_t const id = arm->id;
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            throw VelkorError("environment", "Two arms of robot '" + robot->name + "' share the id " +
                                                 std::to_string(id) + ".");
        }
        // One arm of a robot of several arms may be updated on its own (a
        // motion of that arm alone): the same arm object under its own id.
        auto const known = known_arms_.find(id);
        bool const same_arm = known != known_arms_.end() && known->second.object == arm.get();
        for (auto const& [other, other_ids] : robot_arms_) {
            if (!same_arm && other != robot.get() &&
                std::find(other_ids.begin(), other_ids.end(), id) != other_ids.end()) {
                throw VelkorError("environment", "An arm of robot '" + robot->name + "' has the id " +
                                                     std::to_string(id) + " of an arm of robot '" + other->name +
                                                     "'.");
            }
        }
        ids.push_back(id);
    }
    // The base (link 0) takes part where it is the base of the whole robot,
    // a robot of one arm that carries no other. The arms of a robot of two
    // share its body, which each arm's base stands for as one hull serving
    // both mounts, reaching well beyond the body either arm meets (a YuMi's
    // arms at their calibration pose would be in it); a carrier's base, a
    // gantry's frame read as one hull, holds where the carried arm works.
    auto const carries = [](RobotArm const& arm) {
        auto const* carrier = dynamic_cast<robots::CustomRobot const*>(&arm);
        return carrier != nullptr && carrier->child != nullptr;
    };
    auto const first_arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
    bool const with_base = first_arm && !robot->get_next_arm(first_arm) && !carries(*first_arm);
    std::unordered_map<std::uint64_t, std::vector<LinkObject>> built;
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        auto& list = built[arm->id];
        arm->for_link_obstacle([&](RobotArm const* owner, std::size_t index, Obstacle const& obstacle, bool is_item) {
            if (index == 0 && !with_base) return;
            // Placed by the origin on the link, as a scene obstacle is by its own.
            require_rigid(obstacle.origin, "environment", "origin of obstacle '" + obstacle.name + "'");
            for (auto& part : CollisionObject::parts_of(obstacle)) {
                // A base given no shape (the default empty box, built a
                // nanometre wide) is no part.
                if (index == 0 && !(part.local_box().sizes().maxCoeff() > 1e-6)) continue;
                LinkObject link;
                link.object = std::move(part);
                link.link_index = index;
                link.origin = obstacle.origin;
                link.at_link_frame = obstacle.origin.matrix() == Eigen::Matrix4d::Identity();
                link.is_item = is_item;
                (owner == arm.get() ? list : built[owner->id]).push_back(std::move(link));
            }
        });
    }
    // Everything is built: the arms this robot had before (possibly under
    // other ids) leave the world, the new ones take their place.
    if (auto const it = robot_arms_.find(robot.get()); it != robot_arms_.end()) {
        for (auto const id : it->second) {
            link_objects.erase(id);
            known_arms_.erase(id);
        }
    }
    for (auto& [id, list] : built) link_objects[id] = std::move(list);
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        known_arms_[arm->id] = {arm->degrees_of_freedom, arm->number_joints, arm->model, arm.get(), {}};
    }
    robot_arms_[robot.get()] = ids;
    ++version_;
    // The world is whole before the robot is posed: a stored position of
    // the wrong size is refused then, and the world stays usable.
    update_requests();
    recent_collision_count = 0;
    update_joint_position(robot, robot->get_position());
}

Collision::KnownArm* Collision::known_arm_of(RobotArm const& arm, Robot const& robot) {
    auto const known = known_arms_.find(arm.id);
    if (known == known_arms_.end()) return nullptr;
    KnownArm& own = known->second;
    if (own.degrees_of_freedom != arm.degrees_of_freedom || own.number_joints != arm.number_joints ||
        own.model != arm.model) {
        throw VelkorError("environment", "The arm '" + arm.name + "' of robot '" + robot.name +
                                             "' is not part of the collision world.");
    }
    return &own;
}

void Collision::update_joint_position(std::shared_ptr<Robot> const& robot, std::vector<double> const& q) {
    robot->require_joint_values(q, "Joint position", "environment");
    robot->forward_position(q);
    // The joints of each arm (of an arm that carries another: of both)
    // follow those of the arm before it.
    std::size_t offset = 0;
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        std::size_t const first = offset;
        std::size_t const joints = arm->get_degrees_of_freedom();
        offset += joints;
        auto const it = link_objects.find(arm->id);
        if (it == link_objects.end()) continue;
        if (KnownArm* const known = known_arm_of(*arm, *robot); known && offset <= q.size()) {
            auto const from = q.begin() + static_cast<std::ptrdiff_t>(first);
            known->posed.assign(from, from + static_cast<std::ptrdiff_t>(joints));
        }
        for (auto& link : it->second) {
            // Link geometry usually sits at the link frame itself: no product then.
            Frame const& frame = arm->get_link_frame(link.link_index);
            if (link.at_link_frame) {
                link.object.set_pose(frame);
            } else {
                link.object.set_pose(Frame(frame * link.origin));
            }
        }
    }
}

void Collision::require_ids_as_entered(Robot& robot) const {
    auto const entered = robot_arms_.find(&robot);
    if (entered == robot_arms_.end()) return;
    // Compared in place: users check positions one by one, in loops.
    auto const& ids = entered->second;
    std::size_t count = 0;
    bool same = true;
    for (auto arm = robot.get_next_arm(std::shared_ptr<RobotArm>()); arm && same; arm = robot.get_next_arm(arm)) {
        same = count < ids.size() && ids[count] == arm->id;
        ++count;
    }
    if (!same || count != ids.size()) {
        throw VelkorError("environment", "The robot '" + robot.name +
                                             "' was numbered anew by another environment (id " +
                                             std::to_string(robot.id) +
                                             "); in this one its ids would name the parts "
                                             "of another robot.");
    }
}

std::vector<double> Collision::posed_position(Robot& robot) const {
    std::vector<double> q;
    for (auto arm = robot.get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot.get_next_arm(arm)) {
        auto const known = known_arms_.find(arm->id);
        bool const posed = known != known_arms_.end() && known->second.posed.size() == arm->get_degrees_of_freedom();
        auto const own = posed ? known->second.posed : arm->get_position();
        q.insert(q.end(), own.begin(), own.end());
    }
    return q;
}

void Collision::update_requests() {
    // A margin may lower another one (an obstacle's below the environment's),
    // but what is left below zero counts as zero: parts that overlap are in
    // contact whatever the margins.
    auto const pair_margin = [](float margin) { return std::max(margin, 0.0f); };
    ++version_;
    for (auto& [id, list] : link_objects) {
        for (auto& link : list) {
            link.obstacle_requests.resize(obstacle_objects.size());
            for (std::size_t i = 0; i < obstacle_objects.size(); ++i) {
                float const margin = pair_margin(obstacle_objects[i].obstacle()->safety_margin + safety_margin);
                link.obstacle_requests[i].security_margin = margin;
                link.obstacle_requests[i].distance_upper_bound = margin;
            }
            link.link_requests.resize(list.size());
            // Requests toward arms that left the world go with them.
            for (auto it = link.arm_requests.begin(); it != link.arm_requests.end();) {
                it = (it->first == id || !link_objects.contains(it->first)) ? link.arm_requests.erase(it) : std::next(it);
            }
            for (auto const& [other_id, other_list] : link_objects) {
                if (other_id == id) continue;
                auto& requests = link.arm_requests[other_id];
                requests.resize(other_list.size());
                for (auto& request : requests) {
                    request.security_margin = pair_margin(safety_margin);
                    request.distance_upper_bound = pair_margin(safety_margin);
                }
            }
        }
    }
}

void Collision::enable_distance(bool enable) {
    for (auto& [id, list] : link_objects) {
        for (auto& link : list) {
            for (auto& r : link.obstacle_requests) r.enable_contact = enable;
            for (auto& r : link.link_requests) r.enable_contact = enable;
            for (auto& [other, requests] : link.arm_requests) {
                for (auto& r : requests) r.enable_contact = enable;
            }
        }
    }
}

void Collision::add_obstacle(std::shared_ptr<Obstacle> const& obstacle) {
    // Every obstacle enters the world, also one not for collision: the tests
    // read its flag when they run, so that switching it on later counts.
    // The collision tests place the parts with the origin; a matrix that is
    // no rigid transform (or lies absurdly far away) can keep them from
    // converging.
    require_rigid(obstacle->origin, "environment", "origin of obstacle '" + obstacle->name + "'");
    require_finite_margin(*obstacle);
    require_finite_margins(obstacle_objects);
    auto parts = CollisionObject::parts_of(*obstacle);
    for (auto& part : parts) part.set_pose(scene_pose(*obstacle));
    obstacle_objects.insert(obstacle_objects.end(), std::make_move_iterator(parts.begin()),
                            std::make_move_iterator(parts.end()));
    built_shapes_[obstacle.get()] = shape_digest(*obstacle);
    update_requests();
}

void Collision::remove_obstacle(std::shared_ptr<Obstacle> const& obstacle) {
    require_finite_margins(obstacle_objects, obstacle.get());
    std::erase_if(obstacle_objects, [&](CollisionObject const& part) { return part.obstacle() == obstacle.get(); });
    built_shapes_.erase(obstacle.get());
    update_requests();
}

void Collision::update_fixed_obstacles() {
    // A moved obstacle must be placed as an added one is (see add_obstacle):
    // all origins, margins and new shapes are checked before any part moves,
    // so a refused one leaves the world as it was.
    for (auto const& part : obstacle_objects) {
        require_rigid(part.obstacle()->origin, "environment", "origin of obstacle '" + part.obstacle()->name + "'");
    }
    require_finite_margins(obstacle_objects);
    // A shape changed in place (a new size, another kind of shape, other
    // meshes) gets new parts: the old ones answered for the shape the
    // obstacle had when it was added.
    std::unordered_map<Obstacle const*, std::pair<std::uint64_t, std::vector<CollisionObject>>> rebuilt;
    Obstacle const* previous = nullptr;  // the parts of one obstacle follow each other
    for (auto const& part : obstacle_objects) {
        Obstacle const* const obstacle = part.obstacle();
        if (obstacle == previous) continue;
        previous = obstacle;
        std::uint64_t const digest = shape_digest(*obstacle);
        auto const built = built_shapes_.find(obstacle);
        if (built != built_shapes_.end() && built->second == digest) continue;
        rebuilt.emplace(obstacle, std::pair{digest, CollisionObject::parts_of(*obstacle)});
    }
    if (!rebuilt.empty()) {
        std::vector<CollisionObject> parts;
        parts.reserve(obstacle_objects.size());
        for (auto& part : obstacle_objects) {
            auto const found = rebuilt.find(part.obstacle());
            if (found == rebuilt.end()) {
                parts.push_back(std::move(part));
                continue;
            }
            // The new parts take the place of the first old one.
            auto& fresh = found->second.second;
            parts.insert(parts.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
            fresh.clear();
        }
        obstacle_objects = std::move(parts);
        for (auto const& [obstacle, entry] : rebuilt) built_shapes_[obstacle] = entry.first;
    }
    for (auto& part : obstacle_objects) part.set_pose(scene_pose(*part.obstacle()));
    // The margins as the obstacles have them now; this counts the change too.
    update_requests();
}

void Collision::update_depth_map(std::shared_ptr<Obstacle> const& obstacle) {
    auto const* depth_map = std::get_if<DepthMap>(&obstacle->collision);
    if (depth_map == nullptr) return;
    auto const it = std::find_if(obstacle_objects.begin(), obstacle_objects.end(),
                                 [&](CollisionObject const& part) { return part.obstacle() == obstacle.get(); });
    if (it == obstacle_objects.end() || !it->is_height_field()) return;
    it->height_field()->update_depths(depth_map->depths, obstacle->name);
    it->refresh_aabb();
    ++version_;
}

std::shared_ptr<SphereFilter const> Collision::sphere_filter(std::shared_ptr<Robot> const& robot) {
    // The filter poses the world's parts by the robot's own chain.
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        (void)known_arm_of(*arm, *robot);
    }
    bool const current = filter_.built && filter_.robot == robot.get() && filter_.version == version_ &&
                         filter_.self_collision_gap == self_collision_gap;
    if (current && (!filter_.filter || filter_.filter->fits(*robot))) return filter_.filter;
    filter_.filter = SphereFilter::build(*this, robot);
    filter_.robot = robot.get();
    filter_.version = version_;
    filter_.self_collision_gap = self_collision_gap;
    filter_.built = true;
    return filter_.filter;
}

template <typename OnContact>
bool Collision::visit_pairs(Robot& robot, bool skip_item, float* depth, OnContact on_contact) {
    bool found = false;
    // Most pairs end at the world boxes; that test stays in the loops, the
    // narrow tests behind it are a call.
    auto const test = [&](LinkObject const& link, CollisionObject const& other, CollisionRequest const& request) {
        if (!boxes_overlap(link.object.aabb(), other.aabb(), request.security_margin)) return false;
        if (!other.obstacle()->for_collision) return false;
        if (!narrow_contact(link.object, other, request, depth, last_collision)) return false;
        found = true;
        return on_contact();
    };

    for (auto arm = robot.get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot.get_next_arm(arm)) {
        auto const own = link_objects.find(arm->id);
        if (own == link_objects.end()) {
            throw VelkorError("environment", "The arm '" + arm->name + "' of robot '" + robot.name +
                                                 "' is not part of the collision world.");
        }
        auto& list = own->second;
        for (std::size_t k = list.size(); k-- > 0;) {
            LinkObject const& link = list[k];
            if (skip_item && link.is_item) continue;
            if (link.is_base() || !link.object.obstacle()->for_collision) continue;
            for (std::size_t i = 0; i < obstacle_objects.size(); ++i) {
                if (test(link, obstacle_objects[i], link.obstacle_requests[i])) return true;
            }
            for (std::size_t i = 0; i < k; ++i) {
                if (own_pair(list, k, i) && test(link, list[i].object, link.link_requests[i])) return true;
            }
            for (auto& [other_id, other_list] : link_objects) {
                if (other_id == own->first) continue;
                auto const requests = link.arm_requests.find(other_id);
                if (requests == link.arm_requests.end()) continue;
                for (std::size_t i = other_list.size(); i-- > 0;) {
                    if (other_list[i].is_base()) continue;
                    if (test(link, other_list[i].object, requests->second[i])) return true;
                }
            }
        }
    }
    return found;
}

bool Collision::check_collision(std::shared_ptr<Robot> const& robot, bool skip_item) {
    return visit_pairs(*robot, skip_item, nullptr, [] { return true; });
}

bool Collision::check_collision_with_distance(std::shared_ptr<Robot> const& robot, float& depth, bool skip_item) {
    return visit_pairs(*robot, skip_item, &depth, [] { return false; });
}

}  // namespace velkor
