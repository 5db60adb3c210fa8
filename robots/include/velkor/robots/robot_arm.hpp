#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/collision_detail.hpp"
#include "velkor/robots/ik_result.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/twist.hpp"

namespace velkor {

// A target of the arm; defined with the other targets, which build on the arm.
struct CartesianWaypoint;

// The values of `RobotArm::ik_type`: which inverse kinematics an arm has. The
// planner treats the numeric kind and the ortho-parallel closed form in ways of their own.
struct IKType {
    static constexpr std::int32_t analytic = 0;     // closed form of an ortho-parallel arm (kinematics::AnalyticIK)
    static constexpr std::int32_t numeric = 1;      // kinematics::NumericIK
    static constexpr std::int32_t ur_analytic = 2;  // closed form of the UR family (kinematics::URAnalyticIK)
};

// A serial arm. Concrete classes set model, name, ik_type, limits and link
// obstacles in their constructor and supply kinematics; the arm keeps the
// result of the last forward computation (link frames, joint frames, twists).
class RobotArm : public Robot {
public:
    using LinkObstacleFunction =
        std::function<void(RobotArm const* arm, std::size_t index, Obstacle const& obstacle, bool is_item)>;

    std::int32_t ik_type = IKType::analytic;  // one of IKType's values
    Frame flange_to_tcp = Frame::Identity();
    std::vector<double> default_max_velocity;
    std::vector<double> default_max_acceleration;
    std::vector<double> default_max_jerk;
    std::size_t degrees_of_freedom;
    std::size_t number_joints;
    std::vector<double> default_position;
    std::vector<double> joint_position;
    std::optional<double> control_rate;
    // Entry 0 the base link (never collision-checked), entry i the link moved by joint i.
    std::vector<Obstacle> link_obstacles;
    std::optional<Obstacle> end_effector_obstacle;  // rides on the flange
    std::optional<Obstacle> item_obstacle;          // rides on the TCP
    // Lives exactly as long as this arm (a copy gets its own): the obstacles
    // that name this arm as their `robot` keep a weak reference to it.
    struct Lifetime {
        std::shared_ptr<void const> token = std::make_shared<char>();
        Lifetime() = default;
        Lifetime(Lifetime const&) : Lifetime() {}
        Lifetime& operator=(Lifetime const&) { return *this; }
    } lifetime;
    std::vector<double> min_position;
    std::vector<double> max_position;
    std::vector<double> max_velocity;
    std::vector<double> max_acceleration;
    std::vector<double> max_jerk;
    std::vector<Frame> joint_frames;  // world frame of each joint before its own motion
    // 0 base (parent · base), 1..n links, n + 1 flange, n + 2 TCP; world frames.
    std::vector<Frame> link_frames;
    std::vector<Twist> link_velocities;
    std::vector<Twist> link_accelerations;

    RobotArm(std::size_t degrees_of_freedom, std::vector<double> const& default_position);
    RobotArm(std::size_t degrees_of_freedom, std::size_t number_joints, std::vector<double> const& default_position);

    std::shared_ptr<RobotArm const> get_next_arm(std::shared_ptr<RobotArm const> previous) const override;
    std::shared_ptr<RobotArm> get_next_arm(std::shared_ptr<RobotArm> previous) override;

    std::optional<double> get_control_rate() const override { return control_rate; }
    std::size_t get_degrees_of_freedom() const override { return degrees_of_freedom; }
    std::vector<double> get_position() const override { return joint_position; }
    // Stores a whole position in get_position's order: in `joint_position`,
    // or, for an arm that carries another one, its own entries there and the
    // rest in the arm it carries.
    virtual void set_position(std::vector<double> const& q) { joint_position = q; }
    std::vector<double> get_min_position() const override { return min_position; }
    std::vector<double> get_max_position() const override { return max_position; }
    std::vector<double> get_max_velocity() const override { return max_velocity; }
    std::vector<double> get_max_acceleration() const override { return max_acceleration; }
    std::vector<double> get_max_jerk() const override { return max_jerk; }

    // Stores `base` and sets link_frames[0] = parent · base; nothing else moves
    // until the next forward_position.
    void set_base(Frame const& base, Frame const& parent) override;
    // Current limits = nominal limits · speed; a factor outside [0, 1] is rejected.
    void set_speed(double speed) override;

    // The arm's JSON form: model, name, current limits, joint position, base,
    // flange-to-TCP frame and the optional end-effector and item obstacles.
    void to_json(nlohmann::json& j) const override;
    // Applies the keys present; limit and position arrays must hold one value
    // per degree of freedom.
    void from_json(nlohmann::json const& j) override;

    // A new serial arm of the catalogue by its model key; an unknown key
    // raises a VelkorLoadProjectError.
    static std::shared_ptr<RobotArm> from_model(std::string const& model);

    // Calls fn for links 0..dof, then the end effector (dof + 1) and the item (dof + 2) when set.
    virtual void for_link_obstacle(LinkObstacleFunction const& fn) const;
    virtual Frame const& get_link_frame(std::size_t index) const { return link_frames[index]; }
    virtual Frame flange_position() const { return link_frames[number_joints + 1]; }
    virtual Frame tcp_position() const { return link_frames.back(); }
    virtual Twist tcp_velocity() const { return link_velocities.back(); }
    virtual Twist tcp_acceleration() const { return link_accelerations.back(); }
    // 6 × dof TCP Jacobian in world coordinates (linear rows first) at the last forward_position.
    virtual Eigen::MatrixXd calculate_jacobian() const = 0;
    virtual kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) = 0;
    virtual kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                     kinematics::IKFilter filter) = 0;

    Frame calculate_tcp(std::vector<double> const& q);
    // Translational TCP speed in m/s.
    double calculate_tcp_speed(std::vector<double> const& q, std::vector<double> const& dq);

    // A joint vector reaching the TCP pose (world frame), near `reference`
    // (mid-range of finite limits by default); empty when there is none.
    std::optional<std::vector<double>> inverse_kinematics(Frame const& tcp,
                                                          std::optional<std::vector<double>> const& reference);
    std::optional<std::vector<double>> inverse_kinematics(Frame const& tcp, std::vector<double> const& reference);
    // The waypoint's position, from its reference configuration when it has one.
    std::optional<std::vector<double>> inverse_kinematics(CartesianWaypoint const& waypoint);

    // Mid-range of each joint whose both limits are finite, otherwise 0.
    std::vector<double> default_reference() const;

protected:
    RobotArm(RobotArm const&) = default;
    RobotArm& operator=(RobotArm const&) = default;
};

}  // namespace velkor
