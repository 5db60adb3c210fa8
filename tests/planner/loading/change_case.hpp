#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velkor::testing {

// One row of a table of refused documents: what is broken, how a good
// document is changed to break it and the message expected.
struct ChangeCase {
    std::string what;
    std::function<void(nlohmann::json&)> change;
    std::string message;
};

}  // namespace velkor::testing
