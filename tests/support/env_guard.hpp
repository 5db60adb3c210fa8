#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velkor::testing {

// Sets (or, with no value, removes) an environment variable for the lifetime
// of the object and restores the previous state afterwards.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> const& value) : name(std::move(name)) {
        if (char const* old = std::getenv(this->name.c_str())) previous = old;
        if (value) {
            ::setenv(this->name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(this->name.c_str());
        }
    }
    EnvGuard(EnvGuard const&) = delete;
    EnvGuard& operator=(EnvGuard const&) = delete;
    ~EnvGuard() {
        if (previous) {
            ::setenv(name.c_str(), previous->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::string name;
    std::optional<std::string> previous;
};

}  // namespace velkor::testing
