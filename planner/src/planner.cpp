#include "velkor/planner.hpp"

#include <cstdlib>
#include <utility>

#include "velkor/control_period.hpp"
#include "velkor/error.hpp"
#include "velkor/log.hpp"
#include "velkor/parallelization.hpp"
#include "velkor/telemetry/settings.hpp"

namespace velkor {

namespace {

std::string const invalid_robot = "Please pass a valid 'robot' to the planner.";

std::shared_ptr<Environment> environment_of(std::shared_ptr<Robot> robot) {
    if (!robot) throw VelkorError("planner", invalid_robot);
    return std::make_shared<Environment>(std::move(robot), 0.0f);
}

double delta_time_of(std::shared_ptr<Environment> const& environment) {
    if (!environment) throw VelkorError("planner", invalid_robot);
    return delta_time_from_robots(environment->robots);
}

}  // namespace

Planner::Planner(std::shared_ptr<Environment> environment_, double delta_time_)
    : environment(std::move(environment_)), delta_time(delta_time_) {
    logger = std::make_shared<telemetry::PlanLogger>();
    if (char const* text = std::getenv("VELKOR_PARALLELIZATION")) {
        if (auto const value = parse_parallelization(text)) {
            parallelization = *value;
        } else {
            log::warn("planner", "Could not read parallization variable, going to ignore it.");
        }
    }
    logger->configure(telemetry::enabled_from_environment());

    // Written so that NaN is rejected too.
    if (!(delta_time >= 1e-9 && delta_time <= 1000.0)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    if (!environment || environment->robots.empty()) throw VelkorError("planner", invalid_robot);
}

Planner::Planner(std::shared_ptr<Environment> environment_) : Planner(environment_, delta_time_of(environment_)) {}

Planner::Planner(std::shared_ptr<Robot> robot, double delta_time_) : Planner(environment_of(std::move(robot)), delta_time_) {}

Planner::Planner(std::shared_ptr<Robot> robot) : Planner(environment_of(std::move(robot))) {}

void Planner::set_seed(std::optional<std::uint32_t> seed) {
    std::uint32_t const value = seed ? *seed : std::random_device("/dev/urandom")();
    // The engine takes the value modulo 2^31 - 1 and turns 0 into 1.
    random_engine.seed(value);
}

double Planner::random_uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_engine);
}

}  // namespace velkor
