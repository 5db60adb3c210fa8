#include "velkor/motions/blended_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <Eigen/Geometry>

#include "velkor/error.hpp"
#include "velkor/motions/circular_path.hpp"
#include "velkor/motions/linear_path.hpp"

namespace velkor {

namespace {

Frame moved(Frame frame, Eigen::Vector3d const& by) {
    frame.translation() += by;
    return frame;
}

Eigen::Vector3d unit_or_same(Eigen::Vector3d const& v, double length) {
    return length == 0.0 ? v : Eigen::Vector3d(v / length);
}

void append(std::vector<Frame>& frames, std::vector<Frame> const& more) {
    frames.insert(frames.end(), more.begin(), more.end());
}

}  // namespace

BlendedPath::BlendedPath(std::vector<Frame> const& waypoints, double blend_radius,
                         bool keep_tool_to_surface_orientation)
    : waypoints(waypoints),
      blend_radius(blend_radius),
      keep_tool_to_surface_orientation(keep_tool_to_surface_orientation) {}

BlendedPath::BlendedPath(std::vector<Frame> const& waypoints, bool keep_tool_to_surface_orientation)
    : waypoints(waypoints), keep_tool_to_surface_orientation(keep_tool_to_surface_orientation) {
    if (waypoints.size() < 2) {
        throw VelkorError(
            "planner", "A blended path needs at least two waypoints, got '" + std::to_string(waypoints.size()) + "'.");
    }
    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
        shortest = std::min(shortest, waypoints[i].translational_distance(waypoints[i + 1]));
    }
    blend_radius = 0.2 * shortest;
}

std::vector<Frame> BlendedPath::calculate_path(double velocity, double delta_time) const {
    check_sampling(velocity, delta_time);
    std::size_t const m = waypoints.size();
    if (m < 2) return {};
    for (std::size_t i = 0; i < m; ++i) {
        require_rigid(waypoints[i], "planner", "waypoint '" + std::to_string(i) + "' of a blended path");
    }
    if (!(blend_radius >= 0.0) || !std::isfinite(blend_radius)) {
        throw VelkorError("planner", "The blend radius of a blended path must be finite and not negative, got '" +
                                         format_vector({blend_radius}, 6) + "'.");
    }
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        double const d = waypoints[i].translational_distance(waypoints[i + 1]);
        if (d == 0.0) {
            throw VelkorError("planner", "Waypoints '" + std::to_string(i) + "' and '" + std::to_string(i + 1) +
                                             "' of a blended path share one position.");
        }
        length += d;
    }
    // The blends only shorten the polyline, so its length bounds the frame count.
    step_count(length / velocity / delta_time);

    if (m == 2) return LinearPath(waypoints[0], waypoints[1]).calculate_path(velocity, delta_time);

    double const radius = blend_radius;
    bool const keep = keep_tool_to_surface_orientation;
    std::vector<Frame> frames;
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();  // start of the next straight piece, from its waypoint
    // A piece that runs to a waypoint of its own orientation (the last one,
    // or one through a waypoint where the path runs straight on) starts
    // where the path is: with the tool kept to the surface, in the
    // orientation the blends before it turned the tool to, and turns it to
    // its waypoint's along its length (from the waypoint's own orientation
    // the tool turned back at once, by the blends' whole turn).
    auto const piece_start = [&](Frame const& waypoint, Eigen::Vector3d const& by) {
        Frame start = moved(waypoint, by);
        if (keep && !frames.empty()) start.linear() = frames.back().linear();
        return start;
    };
    for (std::size_t i = 0; i + 2 < m; ++i) {
        Frame const& from = waypoints[i];
        Frame const& corner = waypoints[i + 1];
        Eigen::Vector3d const d_in = corner.translation() - from.translation();
        Eigen::Vector3d const d_out = waypoints[i + 2].translation() - corner.translation();
        double const l_in = d_in.norm();
        double const l_out = d_out.norm();
        Eigen::Vector3d const u = unit_or_same(d_in, l_in);
        Eigen::Vector3d const g = unit_or_same(d_out, l_out);

        // Straight on, straight back, or no radius to blend with: a sharp corner.
        if (u.cross(g).norm() < 1e-6 || radius == 0.0) {
            append(frames, LinearPath(piece_start(from, shift), corner).calculate_path(velocity, delta_time));
            shift.setZero();
            continue;
        }

        double const alpha = std::acos(std::clamp(u.dot(g), -1.0, 1.0));
        double const p = std::min({0.5 * l_out, 0.5 * l_in, radius * std::tan(alpha / 2.0)});
        Frame a = moved(from, shift);
        Frame b = moved(corner, -p * u);
        Frame const e = moved(corner, p * g);
        if (keep) {
            Eigen::Matrix3d const orientation = (i == 0 || frames.empty()) ? Eigen::Matrix3d(waypoints[0].linear())
                                                                           : Eigen::Matrix3d(frames.back().linear());
            if (i > 0) a.linear() = orientation;
            b.linear() = orientation;
        }

        if (a.translation() != b.translation()) {
            // The blend starts at B: a last frame of the line there is left
            // out, one short of it is kept (leaving it out made the step onto
            // the blend up to two steps long, the tool twice as fast).
            auto line = LinearPath(a, b).calculate_path(velocity, delta_time);
            if (line.back().translational_distance(b) <= 1e-6 * velocity * delta_time) line.pop_back();
            append(frames, line);
        }

        Eigen::Vector3d const bisector = g - u;
        double const bisector_length = bisector.norm();
        Eigen::Vector3d const c =
            corner.translation() +
            (radius / std::cos(alpha / 2.0)) * (bisector / (bisector_length == 0.0 ? 1.0 : bisector_length));
        append(frames, CircularPath(b, e, {c.x(), c.y(), c.z()}, keep).calculate_path(velocity, delta_time));
        shift = p * g;
    }
    append(frames,
           LinearPath(piece_start(waypoints[m - 2], shift), waypoints[m - 1]).calculate_path(velocity, delta_time));
    return frames;
}

std::optional<Frame> BlendedPath::end_frame() const {
    if (waypoints.size() < 2) return std::nullopt;
    return waypoints.back();
}

}  // namespace velkor
