/*
 * Checks the polynomial solvers against polynomials with known roots, from closed cubic and
 * quartic solvers to searches in an interval for degrees five and six. Coefficients run from the
 * highest power down, and the quartic functions take a, b, c, d without the leading 1. Most
 * expected values come from chosen roots: the tests multiply the factors out, solve, and compare
 * by index. Each comparison first asserts the number of roots, because the loops after it index
 * both lists. Tolerances differ by test, with looser ones where roots coincide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "velkor/tervak/roots.hpp"

namespace velkor::tervak {
namespace {

// Copies the roots into ascending order so that they can be compared by index; the cubic solver,
// for one, returns 3, 1, 2 for the roots 1, 2, 3.
std::vector<double> sorted(RootSet const& roots) {
    std::vector<double> values(roots.begin(), roots.end());
    std::sort(values.begin(), values.end());
    return values;
}

struct PolynomialCase {
    char const* name;
    // For the quartic these are x^4 + ax^3 + bx^2 + cx + d, with the leading 1 implied; for the
    // cubic, ax^3 + bx^2 + cx + d, where a may be 0.
    double a, b, c, d;
    std::vector<double> expected;  // sorted, with multiplicity as returned
};

class QuarticTest : public ::testing::TestWithParam<PolynomialCase> {};

TEST_P(QuarticTest, ReturnsTheNonNegativeRealRoots) {
    auto const& p = GetParam();
    const auto roots = sorted(solve_quartic_nonnegative(p.a, p.b, p.c, p.d));
    ASSERT_EQ(roots.size(), p.expected.size()) << p.name;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // A coefficient error e moves a double root by about the square root of e, so 1e-16
        // becomes 1e-8. The bound of 1e-6 leaves room for that, which simple roots do not need.
        EXPECT_NEAR(roots[i], p.expected[i], 1e-6) << p.name;
    }
}

// The table also pins how repeated roots are reported: (x - 1)^4 gives 1 twice, while x^2 (x -
// 1)^2 gives 0 and 1 once each. Negative roots are dropped, so x^4 + x^3 - 7x^2 - x + 6 with roots
// -3, -1, 1, 2 yields 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuarticTest,
    ::testing::Values(PolynomialCase{"four simple roots", -10, 35, -50, 24, {1, 2, 3, 4}},
                      PolynomialCase{"x^4 - 1", 0, 0, 0, -1, {1}}, PolynomialCase{"x^4 + 1", 0, 0, 0, 1, {}},
                      PolynomialCase{"(x + 1)^4", 4, 6, 4, 1, {}}, PolynomialCase{"(x - 1)^4", -4, 6, -4, 1, {1, 1}},
                      PolynomialCase{"double root at zero", -2, 1, 0, 0, {0, 1}},
                      PolynomialCase{"x^4 - 8x", 0, 0, -8, 0, {0, 2}}, PolynomialCase{"x^4 + 8x", 0, 0, 8, 0, {0}},
                      PolynomialCase{"all zero", 0, 0, 0, 0, {}},
                      PolynomialCase{"mixed signs", 1, -7, -1, 6, {1, 2}}));

TEST(Quartic, RootsSatisfyRandomPolynomials) {
    // Roots of (x - r1)(x - r2)(x - r3)(x - r4) for spread-out roots.
    const double cases[][4] = {{0.5, 1.5, -2, 3}, {0.1, 0.2, 0.3, 7}, {-1, -2, 5, 0.25}, {2, 2.5, 9, -9}};
    for (auto const& r : cases) {
        // The coefficients are the signed sums of products of the roots. For 0.5, 1.5, -2, 3 they
        // are a = -3, b = -3.25, c = 11.25, d = -4.5.
        const double a = -(r[0] + r[1] + r[2] + r[3]);
        const double b = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
        const double c = -(r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3]);
        const double d = r[0] * r[1] * r[2] * r[3];
        std::vector<double> expected;
        for (double x : r) {
            // The solver reports non-negative roots, so -2 in the first case must not be expected.
            if (x >= 0) {
                expected.push_back(x);
            }
        }
        std::sort(expected.begin(), expected.end());
        const auto roots = sorted(solve_quartic_nonnegative(a, b, c, d));
        ASSERT_EQ(roots.size(), expected.size());
        for (std::size_t i = 0; i < roots.size(); ++i) {
            EXPECT_NEAR(roots[i], expected[i], 1e-8);
        }
    }
}

// A fixture of its own, because parameter tables are bound to the fixture class: sharing
// QuarticTest would run the quartic's cases through the cubic solver too.
class CubicTest : public ::testing::TestWithParam<PolynomialCase> {};

// The range test may err in one direction: true where there is no root is tolerable, false where
// there is one is not. The table adds ranges clear enough that false is required.
TEST(Quartic, RangeTestNeverHidesARootAndRulesOutClearRanges) {
    // (x - r1)(x - r2)(x - r3)(x - r4) with the roots 0.5, 1.5, 3 and -2.
    const double a = -3, b = -3.25, c = 11.25, d = -4.5;
    struct Case {
        double lo, hi;
        bool may_have_root;
    };
    const Case cases[] = {
        {0.4, 0.6, true},    // around a root
        {-1, 0.5, true},     // a root at the upper end; the negative part does not count
        {1.5, 1.5, true},    // a single point that is a root
        {5, 9, false},       // far beyond every root
        {0.7, 0.9, false},   // between two roots, away from both
        {-3, -1, false},     // only negative numbers: no root counts there
        {2, 1, false},       // empty
    };
    for (Case const& k : cases) {
        EXPECT_EQ(quartic_may_have_root_in(a, b, c, d, k.lo, k.hi), k.may_have_root) << k.lo << " " << k.hi;
    }
    // With an unknown bound nothing can be ruled out, so the answer must be true.
    EXPECT_TRUE(quartic_may_have_root_in(a, b, c, d, std::nan(""), 1));
    // Whatever the range, it never hides a root inside it.
    for (double lo = -0.5; lo < 3.5; lo += 0.125) {
        // Steps of 0.125 are exact in binary, so lo hits 0.5, 1.5 and 3.0 exactly and the roots
        // are also tried at the lower end. The widths grow from 0.01 to about 3.4.
        for (double width = 0.01; width < 4; width *= 1.7) {
            for (double r : {0.5, 1.5, 3.0}) {
                if (r >= lo && r <= lo + width) {
                    EXPECT_TRUE(quartic_may_have_root_in(a, b, c, d, lo, lo + width)) << lo << " " << width;
                }
            }
        }
    }
}

TEST_P(CubicTest, ReturnsTheNonNegativeRealRoots) {
    auto const& p = GetParam();
    const auto roots = sorted(solve_cubic_nonnegative(p.a, p.b, p.c, p.d));
    ASSERT_EQ(roots.size(), p.expected.size()) << p.name;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_NEAR(roots[i], p.expected[i], 1e-9) << p.name;
    }
}

// Leading zeros lower the degree: 0, 1, -3, 2 is x^2 - 3x + 2, and a lone constant has no roots.
// In (x - 1)(x - 2)^2 the double root 2 is expected once.
INSTANTIATE_TEST_SUITE_P(Cases, CubicTest,
                         ::testing::Values(PolynomialCase{"three roots", 1, -6, 11, -6, {1, 2, 3}},
                                           PolynomialCase{"x^3 - 8", 1, 0, 0, -8, {2}},
                                           PolynomialCase{"x^3 + 8", 1, 0, 0, 8, {}},
                                           PolynomialCase{"x^3 - x", 1, 0, -1, 0, {0, 1}},
                                           PolynomialCase{"quadratic", 0, 1, -3, 2, {1, 2}},
                                           PolynomialCase{"line", 0, 0, 2, -4, {2}},
                                           PolynomialCase{"constant", 0, 0, 0, 1, {}},
                                           PolynomialCase{"double root", 1, -5, 8, -4, {1, 2}}));

// Pins the unsorted order, so this test reads the result directly. The offsets from the mean root
// 2 are 2/sqrt(3) times the cosines of 30, 150 and 270 degrees, that is 1, -1 and 0, which gives
// 3, 1, 2.
TEST(Cubic, ThreeRootsComeInTrigonometricOrder) {
    const RootSet roots = solve_cubic_nonnegative(1, -6, 11, -6);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_NEAR(roots[0], 3, 1e-12);
    EXPECT_NEAR(roots[1], 1, 1e-12);
    EXPECT_NEAR(roots[2], 2, 1e-12);
}

TEST(RefineRootInBracket, FindsTheRootInEitherOrientation) {
    const std::array<double, 6> p{1, 0, 0, 0, 0, -1};  // x^5 - 1
    EXPECT_NEAR(refine_root_in_bracket(p, 0.0, 2.0), 1.0, 1e-14);
    // With the ends swapped p goes from 31 to -1 instead of from -1 to 31, so the refinement may
    // not assume which end is negative.
    EXPECT_NEAR(refine_root_in_bracket(p, 2.0, 0.0), 1.0, 1e-14);
    // A bracket whose midpoint is far from the root: bisection must move on.
    EXPECT_NEAR(refine_root_in_bracket(p, 0.1, 1.05), 1.0, 1e-14);
}

// Multiplies out (x - r) over the given roots, highest power first. The result's degree is the
// number of roots, at most 6, and the slots behind it stay 0.
std::array<double, 7> expand(std::vector<double> const& roots, std::size_t degree) {
    std::array<double, 7> c{};
    c[0] = 1;
    std::size_t current = 0;
    for (double r : roots) {
        // Runs downwards so that c[i - 1] still holds the value from before this factor. For the
        // roots 3 and -1: {1}, then {1, -3}, then {1, -2, -3}.
        for (std::size_t i = current + 1; i > 0; --i) {
            c[i] -= r * c[i - 1];
        }
        ++current;
    }
    (void)degree;
    return c;
}

TEST(RootsInInterval, QuinticWithTouchingRoot) {
    // (x - 1)^2 (x - 3)(x^2 + 1) = x^5 - 5x^4 + 8x^3 - 8x^2 + 7x - 3
    const std::array<double, 6> p{1, -5, 8, -8, 7, -3};
    const auto roots = roots_in_interval(p, 0.0, 4.0);
    ASSERT_EQ(roots.size(), 2u);
    // At 1 the polynomial touches zero without changing sign, so a search for sign changes alone
    // would miss it. It is expected once, and with less accuracy than the simple root 3.
    EXPECT_NEAR(roots[0], 1.0, 1e-6);
    EXPECT_NEAR(roots[1], 3.0, 1e-12);
}

TEST(RootsInInterval, FindsEverySimpleRootInTheInterval) {
    const std::vector<std::vector<double>> cases{{0.3, 0.7, 1.1, 2.5, -1.0, 4.0}, {0.05, 0.4, 0.45, 3.0, -2.0, -3.0}};
    for (auto const& r : cases) {
        const auto c6 = expand(r, 6);
        const std::array<double, 7> sextic{c6[0], c6[1], c6[2], c6[3], c6[4], c6[5], c6[6]};
        const auto roots6 = roots_in_interval(sextic, 0.0, 2.0);
        std::vector<double> expected;
        for (double x : r) {
            // No root in the cases equals 2.0, so these tests do not depend on how the upper end
            // is treated.
            if (x >= 0 && x < 2.0) {
                expected.push_back(x);
            }
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(roots6.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(roots6[i], expected[i], 1e-9);
        }

        // The dropped sixth root, 4.0 or -3.0, lies outside the interval, so the quintic has the
        // same expected roots as the sextic.
        std::vector<double> five(r.begin(), r.begin() + 5);
        const auto c5 = expand(five, 5);
        const std::array<double, 6> quintic{c5[0], c5[1], c5[2], c5[3], c5[4], c5[5]};
        const auto roots5 = roots_in_interval(quintic, 0.0, 2.0);
        expected.clear();
        for (double x : five) {
            if (x >= 0 && x < 2.0) {
                expected.push_back(x);
            }
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(roots5.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(roots5[i], expected[i], 1e-9);
        }
    }
}

TEST(RootsInInterval, EndTestOnlyInDegreeFive) {
    // (x - 2)(x + 1)^4 on [0, 2]: the root lies exactly at the upper end.
    const std::array<double, 6> quintic{1, 2, -2, -8, -7, -2};
    // p is -2 at 0 and stays negative right up to 2, so there is no sign change to find before the
    // end; the end itself has to be tested.
    const auto roots = roots_in_interval(quintic, 0.0, 2.0);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_DOUBLE_EQ(roots[0], 2.0);
}

// A root of the derivative below lb once started the walk: with p changing
// sign between it and lb, the bracket's root (below lb) was returned.
TEST(RootsInInterval, NoRootBelowTheLowerEnd) {
    struct Case {
        std::vector<double> roots;
        double lb;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {{0.2, 0.6, 3.0}, 0.7, {3.0}},          // root 0.6 lies between an extremum near 0.4 and lb
        {{0.2, 0.6, 3.0, 4.0}, 0.7, {3.0, 4.0}},
        {{0.2, 0.6, 3.0, 4.0}, 0.5, {0.6, 3.0, 4.0}},
    };
    for (auto const& c : cases) {
        std::vector<double> found;
        if (c.roots.size() == 3) {  // times x^2 + 1: degree 5
            auto e = expand(c.roots, 3);
            // Multiplying by x^2 + 1 adds each coefficient again two places further on. It raises
            // the degree without adding a real root, so the expected list is unaffected.
            const std::array<double, 6> quintic{e[0], e[1], e[2] + e[0], e[3] + e[1], e[2], e[3]};
            for (double x : roots_in_interval(quintic, c.lb, 5.0)) {
                found.push_back(x);
            }
        } else {  // times x^2 + 1: degree 6
            auto e = expand(c.roots, 4);
            const std::array<double, 7> sextic{e[0], e[1], e[2] + e[0], e[3] + e[1], e[4] + e[2], e[3], e[4]};
            for (double x : roots_in_interval(sextic, c.lb, 5.0)) {
                found.push_back(x);
            }
        }
        ASSERT_EQ(found.size(), c.expected.size()) << "lb " << c.lb << ", first " << (found.empty() ? -1 : found[0]);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i], c.expected[i], 1e-9);
        }
    }
}

// A pair of roots at 1 pushed into the complex plane (as rounding of the
// coefficients does to a near double root): no root is left there, but an
// extremum is, where Newton on the underlying miss can start.
TEST(ExtremaInInterval, MarksTheLostPairOfRoots) {
    // c (degree n, leading coefficients) times (x - 1)^2 + 1e-8
    auto times_pair = [](std::array<double, 7> const& c, std::size_t n) {
        // Each coefficient feeds three neighbours, for x^2, -2x and 1 + 1e-8, so the product has n
        // + 3 coefficients. The added pair of roots is 1 ± 1e-4 i.
        std::vector<double> r(n + 3, 0.0);
        for (std::size_t i = 0; i <= n; ++i) {
            r[i] += c[i];
            r[i + 1] += -2 * c[i];
            r[i + 2] += (1 + 1e-8) * c[i];
        }
        return r;
    };
    const auto c6 = times_pair(expand({3.0, -1.0, -2.0, -4.0}, 4), 4);
    const std::array<double, 7> sextic{c6[0], c6[1], c6[2], c6[3], c6[4], c6[5], c6[6]};
    const auto c5 = times_pair(expand({3.0, -1.0, -2.0}, 3), 3);
    const std::array<double, 6> quintic{c5[0], c5[1], c5[2], c5[3], c5[4], c5[5]};

    EXPECT_EQ(roots_in_interval(sextic, 0.5, 2.0).size(), 0u);
    const auto e6 = extrema_in_interval(sextic, 0.5, 2.0);
    ASSERT_EQ(e6.size(), 1u);
    // At 1 the other four factors give -60, so the sextic peaks near -6e-7: close to zero, yet
    // without a root.
    EXPECT_NEAR(e6[0], 1.0, 1e-6);

    EXPECT_EQ(roots_in_interval(quintic, 0.5, 2.0).size(), 0u);
    const auto e5 = extrema_in_interval(quintic, 0.5, 2.0);
    ASSERT_EQ(e5.size(), 1u);
    EXPECT_NEAR(e5[0], 1.0, 1e-6);
}

}  // namespace
}  // namespace velkor::tervak
