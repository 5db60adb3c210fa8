#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots {

// The file and links a custom robot was read with.
struct URDFSource {
    std::filesystem::path file_path;
    std::string base_link;
    std::string end_link;
};

// A serial arm whose kinematic chain is data, usually read from a URDF file.
// The configuration holds one entry per moving joint of the description; the
// chain holds the joints from the base link to the end link, fixed ones
// included; two index maps connect them. An optional child arm mounted on the
// end link (an arm on a linear axis) extends the configuration after the
// robot's own entries.
class CustomRobot : public RobotArm {
public:
    // The kinds of joints of the chain.
    enum class JointType : std::int32_t {
        Revolute = 0,
        Continuous = 1,
        Prismatic = 2,
        Fixed = 3,
    };

    std::optional<URDFSource> urdf_source;
    std::shared_ptr<kinematics::NumericIK> ik_solver;
    std::shared_ptr<RobotArm> child;
    std::vector<Frame> link_translations;  // joint j's origin relative to the link it hangs from
    std::vector<Eigen::Vector3d> joint_axes;  // joint j's axis in its own frame
    std::vector<JointType> joint_types;
    std::vector<std::string> joint_names;
    std::vector<std::string> config_joint_names;  // the joint each configuration entry drives
    std::vector<std::int32_t> map_joints_to_dofs;  // chain joint -> configuration index, or -1
    std::vector<std::int32_t> map_dofs_to_joints;  // configuration index -> chain joint, or -1

    explicit CustomRobot(std::size_t degrees_of_freedom);
    CustomRobot(std::size_t degrees_of_freedom, std::size_t number_joints);

    // The chain from `base_link` to `end_link` of a URDF file.
    static std::shared_ptr<CustomRobot> load_from_urdf_file(std::filesystem::path const& file,
                                                            std::string const& base_link, std::string const& end_link);

    // The chain's joint values for a configuration (0 for undriven joints).
    std::vector<double> filter_relevant_config(std::vector<double> const& q) const;

    std::shared_ptr<Robot> clone() const override;
    std::size_t get_degrees_of_freedom() const override;
    std::vector<double> get_position() const override;
    void set_position(std::vector<double> const& q) override;
    std::vector<double> get_min_position() const override;
    std::vector<double> get_max_position() const override;
    std::vector<double> get_max_velocity() const override;
    std::vector<double> get_max_acceleration() const override;
    std::vector<double> get_max_jerk() const override;

    void forward_position(std::vector<double> const& q) override;
    // Not available for custom robots: throw.
    void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) override;
    void forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                              std::vector<double> const& ddq) override;

    // The arm's JSON form, with the URDF source ("file_path", "base_link_name",
    // "end_link_names") and a child as "type" "linear_axis" with "children".
    void to_json(nlohmann::json& j) const override;
    // The arm's reader; the first element of "children" goes to the child.
    void from_json(nlohmann::json const& j) override;

    // Scales the robot's own limits and the child's.
    void set_speed(double speed) override;

    // Links 0 to number_joints, then the end effector (flange) and the item
    // (TCP); with a child, the child's obstacles follow with their indices
    // shifted past the chain, all reported with this robot as their arm.
    void for_link_obstacle(LinkObstacleFunction const& fn) const override;
    Frame const& get_link_frame(std::size_t index) const override;
    Frame tcp_position() const override;
    Twist tcp_velocity() const override;
    Twist tcp_acceleration() const override;
    Eigen::MatrixXd calculate_jacobian() const override;

    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override;
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override;

protected:
    CustomRobot(CustomRobot const&) = default;
};

// The joint kinds under the namespace-level name that the URDF reader and
// older callers use.
using JointType = CustomRobot::JointType;

}  // namespace velkor::robots
