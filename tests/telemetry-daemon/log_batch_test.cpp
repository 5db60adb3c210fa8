/*
 * Checks how make_log_batch turns raw log text into the body of one upload, with a table of logs
 * run through a single loop. Each row gives the expected body and three counts, which together
 * tell a caller what was sent, what was dropped and how much of the log is dealt with. The body is
 * then parsed again, so that it is proven to be JSON as well as equal to the expected text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <velkor/telemetry_daemon/log_batch.hpp>

using velkor::telemetry::make_log_batch;

TEST(LogBatch, BodyIsOneJsonArrayOfTheCompleteRecords) {
    struct Case {
        std::string name;
        std::string log;
        std::string body;
        std::size_t records;
        // Complete lines that are blank or no record; together with records this makes up the
        // number of line feeds in the log.
        std::size_t skipped;
        // Bytes up to and including the last line feed, skipped lines included; an unfinished last
        // line is left out, so a log without any line feed gives 0.
        std::size_t consumed;
    };
    std::string const a = R"({"a":1})";
    std::string const b = R"({"b":[2,3],"c":"x"})";
    // The sums count the bytes beside a and b: in "blank lines inside", six follow a and one
    // follows b, hence 7. Strings with a NUL inside are built with an explicit length or
    // character, as a plain literal would end at the NUL.
    std::vector<Case> const cases = {
        {"two records", a + "\n" + b + "\n", "[" + a + "," + b + "]", 2, 0, a.size() + b.size() + 2},
        {"empty log", "", "[]", 0, 0, 0},
        {"only a line feed", "\n", "[]", 0, 1, 1},
        {"blank lines inside", a + "\n\n  \t\n" + b + "\n", "[" + a + "," + b + "]", 2, 2, a.size() + b.size() + 7},
        {"carriage returns and spaces", " " + a + "\r\n" + b + " \n", "[" + a + "," + b + "]", 2, 0,
         a.size() + b.size() + 5},
        {"malformed lines", "{\"a\":\n" + a + "\nnot json\n" + b + "\n", "[" + a + "," + b + "]", 2, 2,
         a.size() + b.size() + 17},
        {"values that are no record", "42\n[1]\n\"s\"\nnull\n" + a + "\n", "[" + a + "]", 1, 4, a.size() + 17},
        {"two records on one line", a + b + "\n", "[]", 0, 1, a.size() + b.size() + 1},
        {"a NUL byte spoils only its line", std::string("{\"a\":\0}\n", 8) + b + "\n", "[" + b + "]", 1, 1,
         b.size() + 9},
        {"last line still being written", a + "\n" + R"({"b":)", "[" + a + "]", 1, 0, a.size() + 1},
        {"no complete line", a, "[]", 0, 0, 0},
        {"invalid UTF-8", "{\"a\":\"\xff\"}\n" + a + "\n", "[" + a + "]", 1, 1, a.size() + 11},
        // Only a JSON object alone on its line is a record; the valid records
        // beside anything else are all sent.
        {"a record followed by a NUL byte", a + std::string(1, '\0') + "\n" + b + "\n", "[" + b + "]", 1, 1,
         a.size() + b.size() + 3},
        {"a record preceded by a byte-order mark", "\xEF\xBB\xBF" + a + "\n" + b + "\n", "[" + b + "]", 1, 1,
         a.size() + b.size() + 5},
        {"an object nested far beyond any record", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') +
             "}\n" + a + "\n", "[{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}," + a + "]",
         2, 0, a.size() + 200008},
        {"an unclosed deep line", std::string(200000, '[') + "\n" + a + "\n", "[" + a + "]", 1, 1,
         a.size() + 200002},
    };
    for (auto const& c : cases) {
        auto const batch = make_log_batch(c.log);
        EXPECT_EQ(batch.body, c.body) << c.name;
        EXPECT_EQ(batch.records, c.records) << c.name;
        EXPECT_EQ(batch.skipped_lines, c.skipped) << c.name;
        EXPECT_EQ(batch.consumed_bytes, c.consumed) << c.name;
        // With exceptions off, a parse error yields a discarded value, which is no array and so
        // fails the next check under the row's name.
        auto const parsed = nlohmann::json::parse(batch.body, nullptr, false);
        ASSERT_TRUE(parsed.is_array()) << c.name;
        EXPECT_EQ(parsed.size(), c.records) << c.name;
    }
}
