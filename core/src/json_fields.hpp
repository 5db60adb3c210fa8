#pragma once

// Typed access to the keys of a JSON object for the obstacle and convex
// readers (internal header). A value of the wrong type raises a VelkorError
// that names the key and what is being read, e.g. "The key 'z' of obstacle
// 'table' must be a number.", instead of the JSON library's own exceptions.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::detail {

class JsonFields {
public:
    // `what` names the object in messages, e.g. "obstacle 'table'". A value
    // that is not an object is refused here.
    JsonFields(nlohmann::json const& j, std::string category, std::string what);

    bool has(std::string const& key) const;
    // The value of a key that must be there (require_key's message when it is not).
    nlohmann::json const& at(std::string const& key) const;
    double number(std::string const& key) const;
    double number_or(std::string const& key, double fallback) const;
    bool boolean_or(std::string const& key, bool fallback) const;
    std::string string(std::string const& key) const;
    std::string string_or(std::string const& key, std::string const& fallback) const;
    // Checks that an optional key holds an array of strings.
    void require_strings(std::string const& key) const;

    [[noreturn]] void fail(std::string const& key, std::string const& expected) const;

private:
    nlohmann::json const& j_;
    std::string category_;
    std::string what_;
};

// A number as the float it is kept in. Beyond the float range it is
// infinite (a plain conversion of such a value is undefined), so that a
// check of the float refuses it.
inline float as_float(double value) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (std::abs(value) > std::numeric_limits<float>::max()) return value > 0.0 ? infinity : -infinity;
    return static_cast<float>(value);
}

}  // namespace velkor::detail
