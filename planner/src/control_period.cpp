/*
 * Derives the common control period from the fastest robot: rates of 500 and 125 give 0.002. A
 * robot without a rate counts as 100.
 */
#include "velkor/control_period.hpp"

#include "velkor/robots/robot.hpp"

namespace velkor {

double delta_time_from_robots(std::map<std::string, std::shared_ptr<Robot>> const& robots) {
    double highest = 0.0;
    for (auto const& [name, robot] : robots) {
        double const rate = robot->get_control_rate().value_or(100.0);
        highest = highest > rate ? highest : rate;
    }
    return 1.0 / highest;
}

}  // namespace velkor
