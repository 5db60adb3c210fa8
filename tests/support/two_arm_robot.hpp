#pragma once

#include <memory>

#include <velkor/robots/robot.hpp>

#include "support/test_arm.hpp"

namespace velkor::testing {

// A robot of two test arms side by side (joint vectors left first), which
// numbers its arms with its own id and id + 1.
class TwoArmRobot : public Robot {
public:
    TwoArmRobot() : left(std::make_shared<TestArm>()), right(std::make_shared<TestArm>()) {
        name = "two";
        model = "two_arms";
        left->name = "two Left";
        right->name = "two Right";
        left->set_base(Frame::y(0.6), Frame::Identity());
        right->set_base(Frame::y(-0.6), Frame::Identity());
        left->id = id;
        right->id = id + 1;
    }

    std::shared_ptr<Robot> clone() const override { return std::make_shared<TwoArmRobot>(*this); }
    std::shared_ptr<RobotArm const> get_next_arm(std::shared_ptr<RobotArm const> previous) const override {
        if (!previous) return left;
        return previous == left ? right : nullptr;
    }
    std::shared_ptr<RobotArm> get_next_arm(std::shared_ptr<RobotArm> previous) override {
        if (!previous) return left;
        return previous == left ? std::shared_ptr<RobotArm>(right) : nullptr;
    }
    std::optional<double> get_control_rate() const override { return std::nullopt; }
    std::size_t get_degrees_of_freedom() const override { return 12; }
    std::vector<double> get_position() const override { return join(left->get_position(), right->get_position()); }
    std::vector<double> get_min_position() const override {
        return join(left->get_min_position(), right->get_min_position());
    }
    std::vector<double> get_max_position() const override {
        return join(left->get_max_position(), right->get_max_position());
    }
    std::vector<double> get_max_velocity() const override { return {}; }
    std::vector<double> get_max_acceleration() const override { return {}; }
    std::vector<double> get_max_jerk() const override { return {}; }
    void forward_position(std::vector<double> const& q) override {
        left->forward_position({q.begin(), q.begin() + 6});
        right->forward_position({q.begin() + 6, q.end()});
    }
    void forward_velocity(std::vector<double> const&, std::vector<double> const&) override {}
    void forward_acceleration(std::vector<double> const&, std::vector<double> const&,
                              std::vector<double> const&) override {}
    void set_speed(double) override {}
    void to_json(nlohmann::json&) const override {}
    void from_json(nlohmann::json const&) override {}

    std::shared_ptr<TestArm> left;
    std::shared_ptr<TestArm> right;

private:
    static std::vector<double> join(std::vector<double> a, std::vector<double> const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

}  // namespace velkor::testing
