/*
 * Checks two guards around JSON from outside: a nesting limit enforced while text is parsed, and
 * short excerpts for quoting a value. Both are tried with ordinary input and with input large or
 * deep enough to show that the work stops early.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/json_util.hpp>

#include "support/error_of.hpp"

using nlohmann::json;
using velkor::VelkorError;
using velkor::testing::expect_error;

namespace {

std::string repeated(std::string const& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The innermost array is empty and counts as a level: depth 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonDocuments, NestingIsLimitedWhileParsing) {
    std::string const refused = "The trajectory document is nested deeper than the limit of 128 levels.";
    struct Case {
        char const* name;
        std::string text;
        std::string error;  // of the category "trajectory"; empty: the text is read
    };
    // The pairs straddle the limit: one object around 127 arrays makes 128 levels and is read,
    // around 128 arrays it makes 129. The unclosed text has 2097152 brackets; reading it to the
    // end would report a syntax error instead of the nesting.
    std::vector<Case> const cases{
        {"128 levels of arrays are read", nested_arrays(128), ""},
        {"129 levels are refused", nested_arrays(129), refused},
        {"objects count as levels", std::string(R"({"a":)") + nested_arrays(127) + "}", ""},
        {"objects count as levels, one more", std::string(R"({"a":)") + nested_arrays(128) + "}", refused},
        {"an unclosed document is refused at the limit, before its end", std::string(2u << 20, '['), refused},
        {"many shallow values are no nesting", "[1" + repeated(",1", 100000) + "]", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in a lambda so that either check below can make the call and catch what it
        // throws.
        auto const parse = [&] { velkor::parse_json(c.text, "trajectory", "trajectory document"); };
        if (c.error.empty()) {
            EXPECT_NO_THROW(parse());
        } else {
            expect_error(parse, "trajectory", c.error);
        }
    }

    // The overload that reads from a stream keeps the same limit.
    std::istringstream stream(nested_arrays(129));
    EXPECT_THROW(velkor::parse_json(stream, "trajectory", "trajectory document"), VelkorError);
    // Malformed text stays the JSON library's parse error.
    EXPECT_THROW(velkor::parse_json("[1,", "trajectory", "trajectory document"), json::parse_error);
}

TEST(JsonDocuments, ExcerptsQuoteAShortPrefix) {
    struct Case {
        char const* name;
        json value;
        std::string excerpt;
    };
    // Strings are quoted without their quotation marks, other values as JSON. The cut comes after
    // 40 characters: "[7" and nineteen times ",7" make 2 + 38 = 40.
    std::vector<Case> const cases{
        {"a short string is its text", "Waypoint", "Waypoint"},
        {"a number is its JSON form", 3, "3"},
        {"a short array is its JSON form", json::array({1, "a"}), R"([1,"a"])"},
        {"a long string is cut", std::string(100, 'x'), std::string(40, 'x') + "..."},
        {"a long array is cut", json(std::vector<int>(1000, 7)), "[7" + repeated(",7", 19) + "..."},
    };
    for (auto const& c : cases) EXPECT_EQ(velkor::json_excerpt(c.value), c.excerpt) << c.name;

    // A deep array is cut without walking all its levels (kept out of the
    // table: copying it would recurse through them).
    json deep = 1;
    // Moving the value into its new outer array avoids copying the levels already built.
    for (int level = 0; level < 120000; ++level) deep = json::array({std::move(deep)});
    EXPECT_EQ(velkor::json_excerpt(deep), std::string(40, '[') + "...");
}
