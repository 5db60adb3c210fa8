#include "velkor/motions/linear_path.hpp"

#include "velkor/error.hpp"

namespace velkor {

LinearPath::LinearPath(Frame const& start, Frame const& goal) : start(start), goal(goal) {}

std::vector<Frame> LinearPath::calculate_path(double velocity, double delta_time) const {
    check_sampling(velocity, delta_time);
    // Interpolation reads the orientations as rotations: one that is no
    // rotation would be replaced by some other orientation along the way.
    require_rigid(start, "planner", "start of a linear path");
    require_rigid(goal, "planner", "goal of a linear path");
    double const distance = (goal.translation() - start.translation()).norm();
    if (distance == 0.0) {
        throw VelkorError("planner", "Cannot sample a linear path whose start and goal share one position.");
    }
    double const duration = distance / velocity;
    int const n = step_count(duration / delta_time);

    std::vector<Frame> frames;
    frames.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) frames.push_back(start.interpolate(i * delta_time / duration, goal));
    return frames;
}

std::optional<Frame> LinearPath::end_frame() const { return goal; }

}  // namespace velkor
