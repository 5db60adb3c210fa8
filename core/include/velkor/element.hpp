#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/frame.hpp"

namespace velkor {

// A copy of `text` with its ASCII capitals lowered (other bytes as they are,
// whatever the C locale).
std::string to_lower(std::string text);

// The common part of every named scene thing: a name, a pose relative to its
// parent and free-form tags (compared ignoring case; "key=value" is a parameter).
struct Element {
    std::string name;
    Frame origin = Frame::Identity();
    std::vector<std::string> tags;

    bool has_tag(std::string const& tag) const;
    std::optional<std::string> get_parameter(std::string const& key) const;

    // Reads "name" and "tags"; the origin is left to the derived type's reader.
    static void from_json(nlohmann::json const& j, Element& element);
    // Writes "name", and "tags" when there are any, into an object; the
    // origin is left to the derived type's writer.
    static void to_json(nlohmann::json& j, Element const& element);
};

}  // namespace velkor
