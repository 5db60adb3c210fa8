#pragma once

#include <memory>

#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots {

// Two serial arms planned as one robot: joint vectors hold the left arm's
// entries, then the right arm's. The arms are shared, also with clones.
class DualArm : public Robot {
public:
    std::shared_ptr<RobotArm> left;
    std::shared_ptr<RobotArm> right;

    // Names the robot after its arms and numbers them id and id + 1; arms of
    // equal names get the suffixes " (Left)" and " (Right)".
    DualArm(std::shared_ptr<RobotArm> left, std::shared_ptr<RobotArm> right);

    std::shared_ptr<Robot> clone() const override;
    std::shared_ptr<RobotArm const> get_next_arm(std::shared_ptr<RobotArm const> previous) const override;
    std::shared_ptr<RobotArm> get_next_arm(std::shared_ptr<RobotArm> previous) override;

    std::optional<double> get_control_rate() const override;  // the left arm's
    std::size_t get_degrees_of_freedom() const override;
    std::vector<double> get_position() const override;
    std::vector<double> get_min_position() const override;
    std::vector<double> get_max_position() const override;
    std::vector<double> get_max_velocity() const override;
    std::vector<double> get_max_acceleration() const override;
    std::vector<double> get_max_jerk() const override;

    void forward_position(std::vector<double> const& q) override;
    void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) override;
    void forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                              std::vector<double> const& ddq) override;

    // Moves the body; each arm keeps its mounting relative to the body.
    void set_base(Frame const& base, Frame const& parent) override;
    void set_speed(double speed) override;

    // "model", "name" and "children" (the left arm's JSON, then the right arm's).
    void to_json(nlohmann::json& j) const override;
    void from_json(nlohmann::json const& j) override;

protected:
    DualArm(DualArm const&) = default;
};

}  // namespace velkor::robots
