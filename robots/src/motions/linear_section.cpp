/*
 * Converts linear sections to and from JSON, keeping the approximation as a word. Converting a
 * section reaches the word table through the enumeration's own to_json and from_json, which
 * nlohmann finds by argument-dependent lookup; without them it would store the bare number.
 */
#include "velkor/motions/linear_section.hpp"

#include <nlohmann/json.hpp>

#include "enum_words.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

using nlohmann::json;

detail::EnumWords<LinearSection::Approximation, 2> const& approximation_words() {
    // The 2 must match the number of pairs: a larger size would still compile and leave an entry
    // with a null word.
    static detail::EnumWords<LinearSection::Approximation, 2> const words{
        "approximation", "linear section", {{{LinearSection::Never, "never"}, {LinearSection::Always, "always"}}}};
    return words;
}

}  // namespace

void to_json(json& j, LinearSection::Approximation const& approximation) {
    approximation_words().write(j, approximation);
}

void from_json(json const& j, LinearSection::Approximation& approximation) {
    approximation_words().read(j, approximation);
}

void to_json(json& j, LinearSection const& section) {
    j = json{{"offset", section.offset},
             {"speed", section.speed},
             {"approximation", section.approximation},
             {"smooth_transition", section.smooth_transition}};
}

void from_json(json const& j, LinearSection& section) {
    section.offset = require_key(j, "offset", "planner", "linear section").get<Frame>();
    // The keys from here on are optional; an absent one leaves its member unchanged.
    if (j.contains("speed")) section.speed = j.at("speed").get<double>();
    if (j.contains("approximation")) section.approximation = j.at("approximation").get<LinearSection::Approximation>();
    if (j.contains("smooth_transition")) section.smooth_transition = j.at("smooth_transition").get<bool>();
}

}  // namespace velkor
