#pragma once

// A small serial arm for tests and benchmarks: revolute joints about the x, y
// or z axis of their frame, each after a fixed offset, with a capsule or a
// convex hull around every link, and a simple damped least-squares inverse
// kinematics.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include <velkor/convex.hpp>
#include <velkor/robots/robot_arm.hpp>

namespace velkor::testing {

struct JointSpec {
    Eigen::Vector3d offset;  // from the previous link frame to this joint
    int axis;                // 0 x, 1 y, 2 z
};

class TestArm : public RobotArm {
public:
    enum class LinkShape { Capsule, Hull, None };

    // The default chain: a six-axis arm standing upright at zero.
    static std::vector<JointSpec> six_axis() {
        return {{{0, 0, 0.3}, 2}, {{0, 0, 0.1}, 1}, {{0, 0, 0.5}, 1},
                {{0, 0, 0.4}, 2}, {{0, 0, 0.1}, 1}, {{0, 0, 0.1}, 2}};
    }

    explicit TestArm(std::vector<JointSpec> joints = six_axis(), LinkShape shape = LinkShape::Capsule,
                     double radius = 0.05, Eigen::Vector3d flange = Eigen::Vector3d(0, 0, 0.05))
        : RobotArm(joints.size(), std::vector<double>(joints.size(), 0.0)), joints_(std::move(joints)),
          flange_(flange) {
        model = "test_arm";
        name = "test";
        ik_type = velkor::IKType::numeric;
        min_position.assign(degrees_of_freedom, -3.0);
        max_position.assign(degrees_of_freedom, 3.0);
        default_max_velocity.assign(degrees_of_freedom, 2.0);
        default_max_acceleration.assign(degrees_of_freedom, 10.0);
        default_max_jerk.assign(degrees_of_freedom, 100.0);
        set_speed(1.0);
        for (std::size_t i = 1; i <= degrees_of_freedom; ++i) {
            Eigen::Vector3d const span = i < degrees_of_freedom ? joints_[i].offset : flange_;
            link_obstacles[i] = link_obstacle(span, shape, radius, "link" + std::to_string(i));
            link_obstacles[i].robot = this;
        }
    }

    // An obstacle around the segment from the link frame's origin to `span`.
    static Obstacle link_obstacle(Eigen::Vector3d const& span, LinkShape shape, double radius, std::string const& name) {
        Eigen::Vector3d const centre = span / 2.0;
        double const length = span.norm();
        Eigen::Quaterniond const turn = Eigen::Quaterniond::FromTwoVectors(
            Eigen::Vector3d::UnitZ(), length > 0 ? Eigen::Vector3d(span / length) : Eigen::Vector3d::UnitZ());
        Frame origin;
        origin.linear() = turn.toRotationMatrix();
        origin.translation() = centre;
        if (shape == LinkShape::Capsule) {
            return Obstacle(name, Capsule{float(radius), float(length)}, origin, "000000", 0.0f);
        }
        Convex hull;
        for (int k = 0; k < 8; ++k) {  // an octagonal prism around the segment
            double const a = k * M_PI / 4;
            for (double z : {-length / 2 - radius, length / 2 + radius}) {
                hull.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z});
            }
        }
        convexify(hull);
        Obstacle o(name, hull, origin, "000000", 0.0f);
        if (shape == LinkShape::None) o.collision = std::vector<Convex>{};
        return o;
    }

    std::shared_ptr<Robot> clone() const override { return std::shared_ptr<Robot>(new TestArm(*this)); }

    void forward_position(std::vector<double> const& q) override {
        ++forward_calls;
        for (std::size_t i = 0; i < number_joints; ++i) {
            Frame joint = link_frames[i];
            joint.translate(joints_[i].offset);
            joint_frames[i] = joint;
            joint.rotate(rotation(joints_[i].axis, q[i]));
            link_frames[i + 1] = joint;
        }
        Frame flange = link_frames[number_joints];
        flange.translate(flange_);
        link_frames[number_joints + 1] = flange;
        link_frames[number_joints + 2] = Frame(flange * flange_to_tcp);
    }

    void forward_velocity(std::vector<double> const& q, std::vector<double> const& dq) override {
        forward_position(q);
        Eigen::VectorXd const v = calculate_jacobian() * Eigen::Map<Eigen::VectorXd const>(dq.data(), dq.size());
        link_velocities.back() = Twist(v(0), v(1), v(2), v(3), v(4), v(5));
    }

    void forward_acceleration(std::vector<double> const&, std::vector<double> const&,
                              std::vector<double> const&) override {}

    void to_json(nlohmann::json&) const override {}
    void from_json(nlohmann::json const&) override {}

    Eigen::MatrixXd calculate_jacobian() const override {
        Eigen::MatrixXd jacobian(6, degrees_of_freedom);
        Eigen::Vector3d const tcp = link_frames.back().translation();
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
            Eigen::Vector3d const axis = joint_frames[i].linear().col(joints_[i].axis);
            jacobian.col(i).head<3>() = axis.cross(tcp - joint_frames[i].translation());
            jacobian.col(i).tail<3>() = axis;
        }
        return jacobian;
    }

    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) override {
        return _inverse_kinematics(tcp, reference, [](std::vector<double> const&, CollisionDetail&) { return true; });
    }

    // Damped least squares from the reference and from a few fixed seeds
    // around it; the first converged answer the filter accepts wins.
    kinematics::IKResult _inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                             kinematics::IKFilter filter) override {
        last_reference = reference;
        kinematics::IKResult result;
        std::vector<std::vector<double>> seeds{reference};
        for (int s = 1; s <= 6; ++s) {
            std::vector<double> seed = reference;
            for (std::size_t i = 0; i < seed.size(); ++i) seed[i] += 0.7 * std::sin(1.3 * s * (i + 1));
            seeds.push_back(seed);
        }
        for (auto q : seeds) {
            if (!solve(tcp, q)) continue;
            kinematics::IKSolution solution{q, true, {}};
            if (!filter(q, solution.collision)) {
                solution.is_valid = false;
                if (!result.solution) result.solution = solution;
                continue;
            }
            result.solution = solution;
            return result;
        }
        return result;
    }

    std::vector<double> last_reference;
    int forward_calls = 0;

private:
    static Eigen::Matrix3d rotation(int axis, double angle) {
        return Eigen::AngleAxisd(angle, axis == 0   ? Eigen::Vector3d::UnitX()
                                        : axis == 1 ? Eigen::Vector3d::UnitY()
                                                    : Eigen::Vector3d::UnitZ())
            .toRotationMatrix();
    }

    bool solve(Frame const& goal, std::vector<double>& q) {
        for (int iteration = 0; iteration < 200; ++iteration) {
            forward_position(q);
            Frame const current = link_frames.back();
            Eigen::Matrix<double, 6, 1> error;
            error.head<3>() = goal.translation() - current.translation();
            Eigen::AngleAxisd const turn(goal.linear() * current.linear().transpose());
            error.tail<3>() = turn.angle() * turn.axis();
            if (error.norm() < 1e-9) {
                for (std::size_t i = 0; i < q.size(); ++i) {
                    if (q[i] < min_position[i] || q[i] > max_position[i]) return false;
                }
                return true;
            }
            Eigen::MatrixXd const j = calculate_jacobian();
            Eigen::MatrixXd const jjt = j * j.transpose() + 1e-6 * Eigen::MatrixXd::Identity(6, 6);
            Eigen::VectorXd const step = j.transpose() * jjt.ldlt().solve(error);
            for (std::size_t i = 0; i < q.size(); ++i) q[i] += step(i);
        }
        return false;
    }

    std::vector<JointSpec> joints_;
    Eigen::Vector3d flange_;
};

// The test arm with the serial arm's own JSON form (name, base, limits).
class JsonTestArm : public TestArm {
public:
    using TestArm::TestArm;
    void to_json(nlohmann::json& j) const override { RobotArm::to_json(j); }
    void from_json(nlohmann::json const& j) override { RobotArm::from_json(j); }
};

// A test arm of this name and, when given, control rate in Hz.
inline std::shared_ptr<TestArm> test_arm(std::string name = "test", std::optional<double> rate = std::nullopt) {
    auto robot = std::make_shared<TestArm>();
    robot->name = std::move(name);
    robot->control_rate = rate;
    return robot;
}

// A configuration of the test arm away from its singularities.
inline std::vector<double> const bent{0.3, 0.5, 0.8, 0.4, 0.7, -0.2};

}  // namespace velkor::testing
