/*
 * Pins the text that library errors carry and the way lists of numbers are printed in it. The
 * error tests compare the composed what() text with the category and message kept as separate
 * members, and the formatting tests fix the notation, the separator and the independence from the
 * global locale.
 */
#include <gtest/gtest.h>

#include <locale>

#include <velkor/error.hpp>

using velkor::format_vector;
using velkor::VelkorError;
using velkor::VelkorLoadProjectError;

TEST(VelkorError, ComposedTextAndMembers) {
    struct Case {
        std::string category, message, text;
    };
    // The message is inserted as it stands: the tab precedes its first line only, and empty parts
    // leave the frame around them unchanged.
    for (auto const& c : std::vector<Case>{
             {"planner", "Could not find a Cartesian trajectory.",
              "\n[velkor.exception.planner]\n\tCould not find a Cartesian trajectory.\n"},
             {"", "", "\n[velkor.exception.]\n\t\n"},
             {"urdf", "line one\nline two", "\n[velkor.exception.urdf]\n\tline one\nline two\n"},
         }) {
        VelkorError const e(c.category, c.message);
        EXPECT_EQ(e.what(), c.text);
        EXPECT_EQ(e.category, c.category);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(VelkorError, LoadProjectErrorIsCaughtAsVelkorError) {
    try {
        throw VelkorLoadProjectError("Unknown robot model 'x'.");
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "project");
        EXPECT_EQ(std::string(e.what()), "\n[velkor.exception.project]\n\tUnknown robot model 'x'.\n");
        return;
    }
    FAIL() << "not caught";
}

TEST(FormatVector, GeneralNotationAtPrecisionFour) {
    EXPECT_EQ(format_vector({}, 4), "");
    EXPECT_EQ(format_vector({1.0, 0.5, 3.14159265}, 4), "1, 0.5, 3.142");
    // General notation turns to an exponent once it reaches the precision or falls below -4:
    // 123456 has exponent 5, and -0.00001234 has -5.
    EXPECT_EQ(format_vector({123456.0, -0.00001234}, 4), "1.235e+05, -1.234e-05");
    EXPECT_EQ(format_vector({-2.0}, 4), "-2");
}

TEST(FormatVector, IgnoresTheGlobalLocale) {
    // Under this facet a stream would print 1.5 as "1,5" and 1234 as "1.234".
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it with its last reference, so no delete is needed
    // here.
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string const text = format_vector({1.5, 1234.0, -0.25}, 4);
    // Restored before the check, so that later tests in the process do not inherit the comma.
    std::locale::global(previous);
    EXPECT_EQ(text, "1.5, 1234, -0.25");
}
