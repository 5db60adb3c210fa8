#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/frame.hpp"

namespace velkor {

class RobotArm;

// What every part of the system sees of a robot. Robots are always owned by
// std::shared_ptr; their arms are walked with get_next_arm.
class Robot : public std::enable_shared_from_this<Robot> {
public:
    Frame base = Frame::Identity();  // mounting relative to the parent frame
    std::size_t id = 1024;           // number within the environment
    std::string model;
    std::string name;

    virtual ~Robot() = default;

    virtual std::shared_ptr<Robot> clone() const = 0;

    // The arm after `previous`; the first arm for an empty pointer, empty after the last.
    virtual std::shared_ptr<RobotArm const> get_next_arm(std::shared_ptr<RobotArm const> previous) const = 0;
    virtual std::shared_ptr<RobotArm> get_next_arm(std::shared_ptr<RobotArm> previous) = 0;

    virtual std::optional<double> get_control_rate() const = 0;
    virtual std::size_t get_degrees_of_freedom() const = 0;
    virtual std::vector<double> get_position() const = 0;
    virtual std::vector<double> get_min_position() const = 0;
    virtual std::vector<double> get_max_position() const = 0;
    virtual std::vector<double> get_max_velocity() const = 0;
    virtual std::vector<double> get_max_acceleration() const = 0;
    virtual std::vector<double> get_max_jerk() const = 0;

    virtual void forward_position(std::vector<double> const& q) = 0;
    virtual void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) = 0;
    virtual void forward_acceleration(std::vector<double> const& q, std::vector<double> const& dq,
                                      std::vector<double> const& ddq) = 0;

    // Stores `base`; the parent frame matters only to arms.
    virtual void set_base(Frame const& base, Frame const& parent);
    // Scales the nominal velocity, acceleration and jerk limits by a factor in [0, 1].
    virtual void set_speed(double speed) = 0;

    virtual void to_json(nlohmann::json& j) const = 0;
    virtual void from_json(nlohmann::json const& j) = 0;

    Frame base_frame() const { return base; }

    // Every joint-space entry point checks its vectors with this before
    // reading them: a VelkorError unless `values` holds exactly one value per
    // degree of freedom. `what` names the vector in the message ("Joint
    // position", ...); `category` is the caller's, "robot" for the robot's own
    // entry points. Inline, as forward kinematics runs it on every pose.
    void require_joint_values(std::vector<double> const& values, char const* what,
                              char const* category = "robot") const {
        if (values.size() != get_degrees_of_freedom()) refuse_joint_values(values.size(), what, category);
    }
    // The same, and then a VelkorError "<what> [...] is not finite." unless
    // every value is a number: for a state handed in from outside, in which no
    // later comparison would see a NaN.
    void require_finite_joint_values(std::vector<double> const& values, char const* what,
                                     char const* category = "robot") const;

    // A new robot of the catalogue by its model key: a catalogue robot of
    // several arms, or any serial arm of the catalogue (RobotArm::from_model).
    // An unknown key raises a VelkorLoadProjectError.
    static std::shared_ptr<Robot> from_model(std::string const& model);
    // A new robot from its JSON description (its "model" decides the kind:
    // a catalogue model, "dual_arm" or "custom"), with every key of the
    // description applied. A custom robot's relative "file_path" is resolved
    // against `base_directory`. Failures raise a VelkorLoadProjectError or the
    // error of the reader that failed.
    static std::shared_ptr<Robot> load_from_json(nlohmann::json const& j, std::filesystem::path const& base_directory);

protected:
    Robot() = default;
    Robot(Robot const&) = default;
    Robot& operator=(Robot const&) = default;

private:
    [[noreturn]] void refuse_joint_values(std::size_t size, char const* what, char const* category) const;
};

}  // namespace velkor
