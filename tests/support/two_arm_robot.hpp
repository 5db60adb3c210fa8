/*
 * Joins two arms into one robot for tests. The per-joint getters ask both arms and concatenate the
 * answers, and forward_position cuts a joint vector at the same place to hand each arm its part.
 * Code that works arm by arm reaches them through get_next_arm; both ways lead to the same shared
 * arm objects, so moving an arm directly shows in the robot's values too.
 */
#pragma once

// A robot of two arms, walked left then right, whose joint vectors put the
// left arm's entries first.

#include <memory>
#include <vector>

#include <velkor/robots/robot.hpp>

#include "support/test_arm.hpp"

namespace velkor::testing {

class TwoArmRobot : public Robot {
public:
    // Two six-axis test arms side by side, 0.6 m either side of the base,
    // numbered with the robot's own id and id + 1.
    TwoArmRobot() : TwoArmRobot(std::make_shared<TestArm>(), std::make_shared<TestArm>()) {
        // The delegated constructor has already run and set the name to "pair"; this replaces it.
        name = "two";
        model = "two_arms";
        left->name = "two Left";
        right->name = "two Right";
        left->set_base(Frame::y(0.6), Frame::Identity());
        right->set_base(Frame::y(-0.6), Frame::Identity());
        left->id = id;
        right->id = id + 1;
    }

    // The given arms as they are.
    TwoArmRobot(std::shared_ptr<RobotArm> left, std::shared_ptr<RobotArm> right)
        : left(std::move(left)), right(std::move(right)) {
        // The parameters hide the members of the same name and are empty after the moves, so code
        // added here must say this->left.
        name = "pair";
    }

    std::shared_ptr<Robot> clone() const override { return std::make_shared<TwoArmRobot>(*this); }

    std::shared_ptr<RobotArm const> get_next_arm(std::shared_ptr<RobotArm const> previous) const override {
        // Arms are told apart by pointer, so the two must be different objects: the same arm given
        // twice would make the walk go round forever.
        if (!previous) return left;
        return previous == left ? right : nullptr;
    }
    std::shared_ptr<RobotArm> get_next_arm(std::shared_ptr<RobotArm> previous) override {
        if (!previous) return left;
        return previous == left ? right : nullptr;
    }

    std::optional<double> get_control_rate() const override { return std::nullopt; }
    std::size_t get_degrees_of_freedom() const override {
        return left->get_degrees_of_freedom() + right->get_degrees_of_freedom();
    }
    std::vector<double> get_position() const override { return both(&Robot::get_position); }
    std::vector<double> get_min_position() const override { return both(&Robot::get_min_position); }
    std::vector<double> get_max_position() const override { return both(&Robot::get_max_position); }
    std::vector<double> get_max_velocity() const override { return both(&Robot::get_max_velocity); }
    std::vector<double> get_max_acceleration() const override { return both(&Robot::get_max_acceleration); }
    std::vector<double> get_max_jerk() const override { return both(&Robot::get_max_jerk); }

    void forward_position(std::vector<double> const& q) override {
        // With two six-axis arms, entries 0 to 5 go left and 6 to 11 go right; q must be long
        // enough for the cut to lie inside it.
        auto const split = q.begin() + std::ptrdiff_t(left->get_degrees_of_freedom());
        left->forward_position({q.begin(), split});
        right->forward_position({split, q.end()});
    }
    void forward_velocity(std::vector<double> const&, std::vector<double> const&) override {}
    void forward_acceleration(std::vector<double> const&, std::vector<double> const&,
                              std::vector<double> const&) override {}
    void set_speed(double) override {}
    void to_json(nlohmann::json&) const override {}
    void from_json(nlohmann::json const&) override {}

    std::shared_ptr<RobotArm> left;
    std::shared_ptr<RobotArm> right;

private:
    std::vector<double> both(std::vector<double> (Robot::*get)() const) const {
        // The call through the member pointer is virtual, so each arm's own override answers.
        std::vector<double> values = ((*left).*get)();
        std::vector<double> const second = ((*right).*get)();
        values.insert(values.end(), second.begin(), second.end());
        return values;
    }
};

}  // namespace velkor::testing
