#include "json_fields.hpp"

#include <algorithm>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor::detail {

JsonFields::JsonFields(nlohmann::json const& j, std::string category, std::string what)
    : j_(j), category_(std::move(category)), what_(std::move(what)) {
    if (!j_.is_object()) {
        throw VelkorError(category_, "Expected a JSON object for " + what_ + ", got " + j_.type_name() + ".");
    }
}

bool JsonFields::has(std::string const& key) const { return j_.contains(key); }

nlohmann::json const& JsonFields::at(std::string const& key) const { return require_key(j_, key, category_, what_); }

void JsonFields::fail(std::string const& key, std::string const& expected) const {
    throw VelkorError(category_, "The key '" + key + "' of " + what_ + " must be " + expected + ".");
}

// The JSON library would read true as 1 and false as 0: only numbers count.
double JsonFields::number(std::string const& key) const {
    auto const& value = at(key);
    if (!value.is_number()) fail(key, "a number");
    return value.get<double>();
}

double JsonFields::number_or(std::string const& key, double fallback) const {
    return has(key) ? number(key) : fallback;
}

bool JsonFields::boolean_or(std::string const& key, bool fallback) const {
    if (!has(key)) return fallback;
    auto const& value = at(key);
    if (!value.is_boolean()) fail(key, "true or false");
    return value.get<bool>();
}

std::string JsonFields::string(std::string const& key) const {
    auto const& value = at(key);
    if (!value.is_string()) fail(key, "a string");
    return value.get<std::string>();
}

std::string JsonFields::string_or(std::string const& key, std::string const& fallback) const {
    return has(key) ? string(key) : fallback;
}

void JsonFields::require_strings(std::string const& key) const {
    if (!has(key)) return;
    auto const& value = at(key);
    bool const ok =
        value.is_array() && std::all_of(value.begin(), value.end(), [](auto const& v) { return v.is_string(); });
    if (!ok) fail(key, "an array of strings");
}

}  // namespace velkor::detail
