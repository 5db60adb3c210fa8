#pragma once

// Typed access to the keys of a robot description. A value of the wrong type
// or size raises a VelkorError of category "robot" that names the key and the
// robot, instead of the JSON library's own exceptions.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"

namespace velkor::robot_json {

class Reader {
public:
    // `what` names the robot in messages, e.g. "robot 'left'".
    Reader(nlohmann::json const& j, std::string what);

    bool has(std::string const& key) const;
    std::string string(std::string const& key) const;
    // A list of numbers; when `size` is given, it must have exactly that many.
    std::vector<double> numbers(std::string const& key, std::size_t size) const;
    // Refuses a list of limits with a value that is not a positive finite number.
    void require_positive(std::string const& key, std::vector<double> const& values) const;
    // A base or tool frame: rigid, within Frame::max_placement_distance.
    Frame frame(std::string const& key) const;
    Obstacle obstacle(std::string const& key) const;
    // Raises the error that names the key and what it must be.
    [[noreturn]] void fail(std::string const& key, std::string const& expected) const;

private:
    nlohmann::json const& j_;
    std::string what_;
};

}  // namespace velkor::robot_json
