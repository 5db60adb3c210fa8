#pragma once

// The JSON words of the small enumerations of motion requests. Each table
// holds its (value, word) pairs, the JSON key the enumeration is kept under
// and the record that holds it; a value or word outside the table is an
// error naming that key and the value.

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor::detail {

template <class Enum, std::size_t N>
struct EnumWords {
    char const* key;
    char const* what;
    std::array<std::pair<Enum, char const*>, N> pairs;

    void write(nlohmann::json& j, Enum value) const {
        for (auto const& [v, word] : pairs) {
            if (v == value) {
                j = word;
                return;
            }
        }
        fail(std::to_string(static_cast<unsigned long long>(value)));
    }

    void read(nlohmann::json const& j, Enum& value) const {
        for (auto const& [v, word] : pairs) {
            if (j == word) {
                value = v;
                return;
            }
        }
        fail(json_excerpt(j));
    }

    [[noreturn]] void fail(std::string const& text) const {
        throw VelkorError("planner", "Invalid value '" + text + "' of key '" + key + "' in " + what + ".");
    }
};

}  // namespace velkor::detail
