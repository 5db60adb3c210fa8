/*
 * Matches element tags without regard to ASCII case, either as plain words or as key=value pairs,
 * and reads and writes name and tags as JSON.
 */
#include "velkor/element.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "ascii_case.hpp"

namespace velkor {

std::string to_lower(std::string text) { return detail::ascii_lower(std::move(text)); }

bool Element::has_tag(std::string const& tag) const {
    std::string const wanted = to_lower(tag);
    // The '=' keeps longer words out: "id" finds "ID=7" but not "ideal".
    std::string const as_key = wanted + "=";
    for (auto const& t : tags) {
        std::string const lowered = to_lower(t);
        if (lowered == wanted || lowered.starts_with(as_key)) return true;
    }
    return false;
}

std::optional<std::string> Element::get_parameter(std::string const& key) const {
    std::string const prefix = to_lower(key) + "=";
    for (auto const& t : tags) {
        // Lowering keeps the length, so the prefix size fits the original tag and the value keeps
        // its case. The first match wins.
        if (to_lower(t).starts_with(prefix)) return t.substr(prefix.size());
    }
    return std::nullopt;
}

void Element::from_json(nlohmann::json const& j, Element& element) {
    element.name = j.value("name", std::string());
    element.tags = j.value("tags", std::vector<std::string>());
}

void Element::to_json(nlohmann::json& j, Element const& element) {
    j["name"] = element.name;
    if (!element.tags.empty()) j["tags"] = element.tags;
}

}  // namespace velkor
