/*
 * Sets up a planner for an environment and its control period, keeps motions by name and routes
 * planning requests to the matching internal overload. The constructors funnel into one, which
 * reads the environment variables and rejects an unusable setup. Public plan calls compute no
 * trajectory here: they forward to _plan, where a name is first looked up among the stored
 * motions. Random numbers come from one shared engine, so the order of draws matters for
 * repeatable results.
 */
#include "velkor/planner.hpp"

#include <cstdlib>
#include <type_traits>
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

// Checks for null itself, because it runs while the arguments of the delegated constructor are
// formed, before that constructor's own check.
double delta_time_of(std::shared_ptr<Environment> const& environment) {
    if (!environment) throw VelkorError("planner", invalid_robot);
    return delta_time_from_robots(environment->robots);
}

}  // namespace

// The other constructors end here, so these checks hold for each of them. A parallelization text
// that cannot be parsed costs only a warning and leaves the member as it was.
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

// The pointer is copied, not moved: the order in which arguments are evaluated is not fixed, and a
// move could empty it before delta_time_of reads it.
Planner::Planner(std::shared_ptr<Environment> environment_) : Planner(environment_, delta_time_of(environment_)) {}

Planner::Planner(std::shared_ptr<Robot> robot, double delta_time_) : Planner(environment_of(std::move(robot)), delta_time_) {}

Planner::Planner(std::shared_ptr<Robot> robot) : Planner(environment_of(std::move(robot))) {}

void Planner::set_seed(std::optional<std::uint32_t> seed) {
    // Without a seed the value comes from the system's random source, so runs differ. Seeds 0, 1
    // and 2147483647 all start the same sequence.
    std::uint32_t const value = seed ? *seed : std::random_device("/dev/urandom")();
    // The engine takes the value modulo 2^31 - 1 and turns 0 into 1.
    random_engine.seed(value);
}

std::uint32_t Planner::random_draw() { return static_cast<std::uint32_t>(random_engine()); }

// Joins two draws, each shifted to start at 0, as the digits of one number in base span, for finer
// steps than a single draw gives. With low 2, high 4, first 0 and second 1073741823, the fraction
// is 0.5 and the result 3. Each call advances the engine twice.
double Planner::random_uniform(double low, double high) {
    constexpr double span = 2147483646.0;
    double const first = random_draw() - 1.0;
    double const second = random_draw() - 1.0;
    return low + (high - low) * ((first + second * span) / (span * span));
}

void Planner::add_motion(Motion const& motion) {
    auto const found = motions.find(motion.name);
    if (found != motions.end()) {
        // get_if yields null when the name holds another kind of motion, so only a differing
        // Motion warns; adding an equal one again stays silent.
        if (auto const* stored = std::get_if<Motion>(&found->second); stored && *stored != motion) {
            log::warn("planner", "A __different__ motion with the name '" + motion.name +
                                     "' and is already loaded and will be overwritten.");
        }
    }
    motions.insert_or_assign(motion.name, AnyMotion{motion});
}

AnyMotion Planner::get_motion(std::string const& name) const {
    auto const found = motions.find(name);
    if (found == motions.end()) throw VelkorError("planner", "Could not find motion with name '" + name + "'.");
    return found->second;
}

std::optional<Trajectory> Planner::plan(std::vector<double> const& start, std::vector<double> const& goal) {
    return plan(Point{start}, Point{goal});
}

std::optional<Trajectory> Planner::plan(Point const& start, Point const& goal) {
    // The motion has an empty name and is not stored; start and goal travel inside it, so no exact
    // points are passed.
    return _plan(Motion("", nullptr, start, goal), std::nullopt, std::nullopt);
}

std::optional<Trajectory> Planner::plan(Motion const& motion, std::optional<ExactPoint> const& start,
                                        std::optional<ExactPoint> const& goal) {
    return _plan(motion, start, goal);
}

std::optional<Trajectory> Planner::plan(LinearMotion const& motion) { return _plan(motion); }

std::optional<Trajectory> Planner::plan(LowLevelMotion const& motion) { return _plan(motion); }

std::optional<Trajectory> Planner::plan(PathFollowingMotion const& motion) { return _plan(motion); }

std::optional<std::vector<Trajectory>> Planner::plan(std::vector<AnyMotion> const& motions) { return _plan(motions); }

std::optional<Trajectory> Planner::plan(std::string const& name, std::optional<ExactPoint> const& start,
                                        std::optional<ExactPoint> const& goal) {
    return _plan(name, start, goal);
}

std::optional<Trajectory> Planner::_plan(std::string const& name, std::optional<ExactPoint> const& start,
                                         std::optional<ExactPoint> const& goal) {
    auto const found = motions.find(name);
    if (found == motions.end()) throw VelkorError("planner", "Couln't find motion with name: '" + name + "'.");
    // Copied: planning may store motions (a sequence) and so move the entry.
    AnyMotion const motion = found->second;
    // Only a point-to-point motion takes the given start and goal.
    return std::visit(
        [&](auto const& stored) -> std::optional<Trajectory> {
            // Chosen at compile time for each stored type, so the other kinds need no overload
            // that takes a start and goal.
            if constexpr (std::is_same_v<std::decay_t<decltype(stored)>, Motion>) {
                return _plan(stored, start, goal);
            } else {
                return _plan(stored);
            }
        },
        motion);
}

}  // namespace velkor
