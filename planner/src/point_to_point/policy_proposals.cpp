// The third stage of the point-to-point pipeline: intermediate positions
// proposed by the stored policies.
#include <algorithm>
#include <variant>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"
#include "velkor/policy.hpp"

namespace velkor::point_to_point {

namespace {

// Rounds of the waypoints calculator's optimisation of a proposal.
constexpr std::size_t policy_budget = 8;

Eigen::VectorXf to_float(std::vector<double> const& values) {
    Eigen::VectorXf result(static_cast<Eigen::Index>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j) result[static_cast<Eigen::Index>(j)] = static_cast<float>(values[j]);
    return result;
}

// The policy's intermediate positions from start to goal. A proposal beyond
// the limits is pulled in onto them, as the generator takes no position
// beyond them.
std::vector<std::vector<double>> proposal(Policy& policy, Search const& search) {
    std::size_t const dof = search.degrees_of_freedom;
    tervak::InputParameter const& input = search.input;
    std::vector<std::vector<double>> positions;
    if (policy.policy_type != 0) return positions;
    auto const proposed = policy.forwardDefault(to_float(search.start->position), to_float(search.goal->position));
    for (auto const& position : proposed) {
        std::vector<double> values(dof, 0.0);
        for (std::size_t j = 0; j < dof && j < static_cast<std::size_t>(position.size()); ++j) {
            values[j] = std::clamp(static_cast<double>(position[static_cast<Eigen::Index>(j)]),
                                   (*input.min_position)[j], (*input.max_position)[j]);
        }
        positions.push_back(std::move(values));
    }
    return positions;
}

// Whether a free proposal may be returned without the search: unless the
// caller asks for at least 5 ms of calculation without also capping it below.
bool shortcut_allowed(Planner const& planner) {
    if (!(planner.min_calculation_duration && *planner.min_calculation_duration >= 5.0f)) return true;
    return (planner.max_calculation_duration ? *planner.max_calculation_duration : 10000.0f) < 5.0f;
}

}  // namespace

std::optional<Solution> policy_proposals(Planner const& planner, Search& search) {
    std::size_t const dof = search.degrees_of_freedom;
    tervak::InputParameter& input = search.input;
    for (auto const& [name, policy] : planner.policies) {
        auto const* stored = std::get_if<Motion>(&planner.motions.at(name));
        if (!stored) throw VelkorError(module, "Motion is not a regular point-to-point motion.");
        if (!stored->waypoints.empty() || !stored->is_within(search.robot, *search.start, *search.goal)) continue;
        // The waypoints a request must pass are never replaced by a proposal.
        if (!search.motion->waypoints.empty()) continue;

        input.intermediate_positions = proposal(*policy, search);
        hold_idle_entries(search, input.intermediate_positions);
        std::size_t const n = input.intermediate_positions.size();
        auto generator = motion::make_generator(dof, n, planner.delta_time);
        motion::set_waypoint_budget(generator, policy_budget);
        tervak::Trajectory trajectory(dof, n);
        bool const usable = motion::generate(generator, input, trajectory, planner.delta_time) >= 0;
        bool proven = false;
        if (usable && !collides_as_sent(planner, search, input, trajectory, &proven) && shortcut_allowed(planner)) {
            if (auto sampled = sampled_if_free(planner, search, trajectory, *stored, true, proven)) {
                return Solution{std::move(*sampled), trajectory.duration, "NN", log::info,
                                "Time-optimized solution in "};
            }
        }
        search.fixed.assign(n, false);
        log::info(module, "Init path from policy.");
        search.from_policy = true;
    }
    return std::nullopt;
}

}  // namespace velkor::point_to_point
