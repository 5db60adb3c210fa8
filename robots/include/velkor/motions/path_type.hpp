#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "velkor/frame.hpp"

namespace velkor {

// A Cartesian path of the tool, sampled into one frame per control period.
class PathType {
public:
    virtual ~PathType() = default;

    // The frames of the path for a translational tool speed `velocity` [m/s]
    // and a control period `delta_time` [s], the first at the path's start.
    // Both must be positive and finite, and a path that would need more than
    // `max_frames` frames is rejected; either raises a VelkorError.
    virtual std::vector<Frame> calculate_path(double velocity, double delta_time) const = 0;

    // The frame at the path's end, for a path whose frames stop short of it
    // when its length is no whole number of a period's travel; none for a
    // path whose last frame is its end at any speed (the default).
    virtual std::optional<Frame> end_frame() const;

    // The unit normal of the plane through the positions of a, b and c
    // (oriented as (b - a) x (c - a)), or zero when they are collinear.
    static Eigen::Vector3d plane_normal(Frame const& a, Frame const& b, Frame const& c);

    // The matrix of the quaternion (cos(angle/2), -sin(angle/2) * axis): for a
    // unit axis the rotation by -angle about it. The axis is used as given.
    static Eigen::Matrix3d rotation_matrix(Eigen::Vector3d const& axis, double angle);

    static constexpr std::size_t max_frames = 10'000'000;

protected:
    // Rejects a velocity or control period that is not positive and finite.
    static void check_sampling(double velocity, double delta_time);
    // The whole number of control periods in `steps`, which must be below `max_frames`.
    static int step_count(double steps);
};

}  // namespace velkor
