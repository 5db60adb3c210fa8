#include "velkor/motions/circular_path.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "velkor/error.hpp"

namespace velkor {

namespace {

Eigen::Vector3d as_point(std::vector<double> const& values, char const* name) {
    if (values.size() != 3) {
        throw VelkorError("planner", std::string("The ") + name + " of a circular path needs three values, got '" +
                                         std::to_string(values.size()) + "'.");
    }
    return {values[0], values[1], values[2]};
}

Eigen::Vector3d unit_or_same(Eigen::Vector3d const& v) {
    double const length = v.norm();
    return length == 0.0 ? v : Eigen::Vector3d(v / length);
}

}  // namespace

CircularPath::CircularPath(Frame const& start, double theta, std::vector<double> const& center,
                           std::vector<double> const& normal, bool keep_tool_to_surface_orientation)
    : start(start),
      theta(theta),
      center(center),
      normal(normal),
      keep_tool_to_surface_orientation(keep_tool_to_surface_orientation) {}

CircularPath::CircularPath(Frame const& start, Frame const& goal, std::vector<double> const& center,
                           bool keep_tool_to_surface_orientation)
    : start(start), center(center), keep_tool_to_surface_orientation(keep_tool_to_surface_orientation) {
    Eigen::Vector3d const c = as_point(center, "center");
    Eigen::Vector3d const a = unit_or_same(start.translation() - c);
    Eigen::Vector3d const b = unit_or_same(goal.translation() - c);
    // The angle from both its sine and cosine: from the cosine alone it is
    // off by 1e-8 rad near zero, which an arc about a far centre (a blend at
    // a corner that nearly turns back) turns into millimetres off its end.
    theta = std::atan2(a.cross(b).norm(), a.dot(b));
    Frame const middle = Frame::from_translation(c.x(), c.y(), c.z());
    Eigen::Vector3d const n = plane_normal(start, middle, goal);
    normal = {n.x(), n.y(), n.z()};
}

std::vector<Frame> CircularPath::calculate_path(double velocity, double delta_time) const {
    check_sampling(velocity, delta_time);
    // The tool's orientation is carried along as a quaternion of the start's rotation.
    require_rigid(start, "planner", "start of a circular path");
    Eigen::Vector3d const c = as_point(center, "center");
    Eigen::Vector3d const axis = as_point(normal, "normal");
    if (!std::isfinite(theta)) throw VelkorError("planner", "The angle of a circular path must be finite.");
    Eigen::Vector3d const offset = start.translation() - c;
    double const radius = offset.norm();
    if (!(radius > 0.0)) throw VelkorError("planner", "The start of a circular path must not lie on its center.");
    if (theta == 0.0) return {start};
    double const axis_length = axis.norm();
    if (!(axis_length > 0.0)) {
        throw VelkorError("planner", "A circular path needs a normal to turn about, but its normal is zero.");
    }

    // An arc shorter than one control period still takes one step, so that the
    // path always ends at its end.
    int const n = std::max(1, step_count(std::abs(theta) * radius / velocity / delta_time));
    double const step = theta / n;
    Eigen::Vector3d const unit_axis = axis / axis_length;
    Eigen::Vector3d const direction = offset / radius;
    Eigen::Quaterniond const q0 = Eigen::Quaterniond(start.linear()).normalized();

    std::vector<Frame> frames;
    frames.reserve(std::size_t(n) + 1);
    for (int k = 0; k <= n; ++k) {
        Eigen::Matrix3d const r = rotation_matrix(unit_axis, k * step);
        Eigen::Vector3d const p = c + radius * (r * direction);
        Eigen::Quaterniond const q = keep_tool_to_surface_orientation ? (Eigen::Quaterniond(r) * q0).normalized() : q0;
        frames.push_back(Frame::from_quaternion(p.x(), p.y(), p.z(), q.w(), q.x(), q.y(), q.z()));
    }
    return frames;
}

}  // namespace velkor
