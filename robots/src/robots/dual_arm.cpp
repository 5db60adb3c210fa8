/*
 * Presents two arms as one robot whose joint vectors are the left arm's values followed by the
 * right arm's. Getters join the arms' vectors in that order, and the forward functions split at
 * the left arm's degrees of freedom, so the order must stay the same throughout. The body has a
 * base of its own, which set_base passes to the arms as their parent frame. Reading JSON therefore
 * updates the arms first and places them last.
 */
#include "velkor/robots/dual_arm.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "robot_json_reader.hpp"
#include "velkor/error.hpp"

namespace velkor::robots {

namespace {

std::vector<double> joined(std::vector<double> first, std::vector<double> const& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Clamps instead of failing: {1, 2} with a count of 3 gives {1, 2}.
std::vector<double> head(std::vector<double> const& values, std::size_t count) {
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min(count, values.size()))};
}

std::vector<double> tail(std::vector<double> const& values, std::size_t from) {
    // Avoids an iterator past the end when nothing is left for the second arm.
    if (from >= values.size()) return {};
    return {values.begin() + static_cast<std::ptrdiff_t>(from), values.end()};
}

}  // namespace

DualArm::DualArm(std::shared_ptr<RobotArm> left_arm, std::shared_ptr<RobotArm> right_arm)
    : left(std::move(left_arm)), right(std::move(right_arm)) {
    if (!left || !right) throw VelkorError("robot", "A dual arm robot needs a left and a right arm.");
    // One arm on both sides would make the walk over the arms endless.
    if (left == right) throw VelkorError("robot", "A dual arm robot needs two different arms.");
    model = "dual_arm";
    // Composed before the suffixes below: two arms named "A" give "DualArm: A - A" and are
    // themselves renamed "A (Left)" and "A (Right)". The renaming and the ids change the caller's
    // arm objects, which are shared and not copied.
    name = "DualArm: " + left->name + " - " + right->name;
    left->id = id;
    right->id = id + 1;
    if (left->name == right->name) {
        left->name += " (Left)";
        right->name += " (Right)";
    }
}

std::shared_ptr<Robot> DualArm::clone() const { return std::shared_ptr<Robot>(new DualArm(*this)); }

// Steps through the arms: pass null to start, then the arm returned last. The sequence is left,
// right, null; an arm that is not part of this robot also gives null.
std::shared_ptr<RobotArm const> DualArm::get_next_arm(std::shared_ptr<RobotArm const> previous) const {
    if (!previous) return left;
    if (previous == left) return right;
    return nullptr;
}

std::shared_ptr<RobotArm> DualArm::get_next_arm(std::shared_ptr<RobotArm> previous) {
    if (!previous) return left;
    if (previous == left) return right;
    return nullptr;
}

// The left arm's rate stands for the pair.
std::optional<double> DualArm::get_control_rate() const { return left->control_rate; }

std::size_t DualArm::get_degrees_of_freedom() const {
    return left->get_degrees_of_freedom() + right->get_degrees_of_freedom();
}

std::vector<double> DualArm::get_position() const { return joined(left->get_position(), right->get_position()); }

std::vector<double> DualArm::get_min_position() const {
    return joined(left->get_min_position(), right->get_min_position());
}

std::vector<double> DualArm::get_max_position() const {
    return joined(left->get_max_position(), right->get_max_position());
}

std::vector<double> DualArm::get_max_velocity() const {
    return joined(left->get_max_velocity(), right->get_max_velocity());
}

std::vector<double> DualArm::get_max_acceleration() const {
    return joined(left->get_max_acceleration(), right->get_max_acceleration());
}

std::vector<double> DualArm::get_max_jerk() const { return joined(left->get_max_jerk(), right->get_max_jerk()); }

// Each arm gets exactly its own part of the joint vectors (left first).
void DualArm::forward_position(std::vector<double> const& q) {
    // Checked before splitting, because head and tail would quietly shorten a vector of the wrong
    // size. With two arms of 7 joints, values 0 to 6 go left and 7 to 13 right.
    require_joint_values(q, "Joint position");
    std::size_t const split = left->get_degrees_of_freedom();
    left->forward_position(head(q, split));
    right->forward_position(tail(q, split));
}

void DualArm::forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) {
    // Both vectors are checked before either arm is updated, so a refusal does not leave the arms
    // in different states.
    require_joint_values(q, "Joint position");
    require_joint_values(dq, "Joint velocity");
    std::size_t const split = left->get_degrees_of_freedom();
    left->forward_velocity(head(q, split), head(dq, split));
    right->forward_velocity(tail(q, split), tail(dq, split));
}

void DualArm::forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                                   std::vector<double> const& ddq) {
    require_joint_values(q, "Joint position");
    require_joint_values(dq, "Joint velocity");
    require_joint_values(ddq, "Joint acceleration");
    std::size_t const split = left->get_degrees_of_freedom();
    left->forward_acceleration(head(q, split), head(dq, split), head(ddq, split));
    right->forward_acceleration(tail(q, split), tail(dq, split), tail(ddq, split));
}

void DualArm::set_base(Frame const& new_base, Frame const& parent) {
    // Refused before either arm moves, as a single arm refuses its own base.
    require_rigid(new_base, "robot", "base of robot '" + name + "'");
    base = new_base;
    Frame const body = Frame(parent * base);
    // Each arm keeps its mounting and gets the body's placement as parent; RobotArm::set_base
    // multiplies the two. A body at x = 1 and an arm mounted at y = 0.5, both unrotated under an
    // identity parent, put that arm's first link frame at (1, 0.5, 0).
    for (auto const& arm : {left, right}) arm->set_base(arm->base_frame(), body);
}

void DualArm::set_speed(double speed) {
    // RobotArm::set_speed refuses a factor outside 0 to 1 before scaling, so a bad value stops at
    // the left arm with both unchanged.
    left->set_speed(speed);
    right->set_speed(speed);
}

void DualArm::to_json(nlohmann::json& j) const {
    j["model"] = model;
    j["name"] = name;
    j["base"] = base;
    // Same frame under both keys; from_json prefers "origin" when both are present.
    j["origin"] = base;
    nlohmann::json children = nlohmann::json::array();
    // Left first: from_json assigns the children by position.
    for (auto const& arm : {left, right}) {
        nlohmann::json child;
        arm->to_json(child);
        children.push_back(std::move(child));
    }
    j["children"] = std::move(children);
}

void DualArm::from_json(nlohmann::json const& j) {
    if (!j.is_object()) return;
    // The label uses the name held before reading, since the new one is not known yet.
    robot_json::Reader const read(j, "robot '" + name + "'");
    if (read.has("model")) model = read.string("model");
    if (read.has("name")) name = read.string("name");
    if (j.contains("children")) {
        auto const& children = j.at("children");
        // Anything but a list of exactly two children leaves both arms as they are.
        if (children.is_array() && children.size() == 2) {
            left->from_json(children.at(0));
            right->from_json(children.at(1));
        }
    }
    // The arms read their mounting with an identity parent; the body's base
    // places them again.
    if (read.has("origin")) {
        set_base(read.frame("origin"), Frame::Identity());
    } else if (read.has("base")) {
        set_base(read.frame("base"), Frame::Identity());
    } else {
        // Needed even though the base is unchanged: it restores the body as parent of arms that
        // have just been read.
        set_base(base, Frame::Identity());
    }
}

}  // namespace velkor::robots
