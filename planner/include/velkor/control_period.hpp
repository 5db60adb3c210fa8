#pragma once

#include <map>
#include <memory>
#include <string>

namespace velkor {

class Robot;

// The control period that suits the fastest of the robots: 1 / the highest
// control rate, a robot without a rate counting as 100 Hz. Infinite when
// there is no robot.
double delta_time_from_robots(std::map<std::string, std::shared_ptr<Robot>> const& robots);

}  // namespace velkor
