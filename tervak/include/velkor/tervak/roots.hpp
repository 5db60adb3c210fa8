#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velkor::tervak {

// A fixed-capacity list of non-negative roots in the order they were found.
// Candidates that are negative or NaN are dropped; candidates beyond the
// capacity are dropped as well (never written past the end).
template <std::size_t Capacity>
class Roots {
public:
    void insert(double x) {
        if (x >= 0.0 && count < Capacity) {
            data[count++] = x;
        }
    }
    void push(double x) {
        if (count < Capacity) {
            data[count++] = x;
        }
    }
    void sort() {  // insertion sort: at most a handful of roots
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t k = i; k > 0 && data[k] < data[k - 1]; --k) {
                std::swap(data[k], data[k - 1]);
            }
        }
    }
    std::size_t size() const { return count; }
    double operator[](std::size_t i) const { return data[i]; }
    double const* begin() const { return data.data(); }
    double const* end() const { return data.data() + count; }

private:
    std::array<double, Capacity> data{};
    std::size_t count{0};
};

using RootSet = Roots<4>;

// Real roots x >= 0 of x^4 + a x^3 + b x^2 + c x + d.
RootSet solve_quartic_nonnegative(double a, double b, double c, double d);

// False only when x^4 + a x^3 + b x^2 + c x + d certainly has no root x >= 0
// within [lo, hi]: its Taylor expansion at the lower end, evaluated by Horner
// over the whole interval at once (interval arithmetic), stays away from zero
// by a wide margin over rounding. A cheap test before
// solve_quartic_nonnegative when only the roots in a range count.
inline bool quartic_may_have_root_in(double a, double b, double c, double d, double lo, double hi) {
    const double L = std::max(lo, 0.0);
    if (!(L <= hi)) {
        return !(hi < L);  // an empty range has no root; NaN decides nothing
    }
    const double w = hi - L;
    // Taylor coefficients at L: f(L + s) = f0 + f1 s + f2 s^2 + f3 s^3 + s^4.
    const double f3 = 4 * L + a;
    const double f2 = (6 * L + 3 * a) * L + b;
    const double f1 = ((4 * L + 3 * a) * L + 2 * b) * L + c;
    const double f0 = (((L + a) * L + b) * L + c) * L + d;
    // Horner with s anywhere in [0, w]: [l, u] * s lies in [min(0, l w), max(0, u w)].
    double l = f3;
    double u = w + f3;
    l = std::min(0.0, l * w) + f2;
    u = std::max(0.0, u * w) + f2;
    l = std::min(0.0, l * w) + f1;
    u = std::max(0.0, u * w) + f1;
    l = std::min(0.0, l * w) + f0;
    u = std::max(0.0, u * w) + f0;
    // An enclosure around zero decides without the margin (which is never
    // negative, so it could only widen the enclosure).
    if (l <= 0 && u >= 0) {
        return true;
    }
    // Far above the rounding of the coefficients and of the expansion.
    const double L2 = L * L;
    const double w2 = w * w;
    const double size = L2 * L2 + std::abs(a) * L2 * L + std::abs(b) * L2 + std::abs(c) * L + std::abs(d) +
                        std::abs(f1) * w + std::abs(f2) * w2 + std::abs(f3) * w2 * w + w2 * w2;
    const double margin = 1e-9 * size;
    return !(l > margin || u < -margin);
}

// Real roots x >= 0 of a x^3 + b x^2 + c x + d (a may be zero).
RootSet solve_cubic_nonnegative(double a, double b, double c, double d);

namespace detail {

template <std::size_t N>
inline double evaluate(std::array<double, N> const& p, double x) {
    double result = p[0];
#pragma GCC unroll 8
    for (std::size_t i = 1; i < N; ++i) {
        result = result * x + p[i];
    }
    return result;
}

template <std::size_t N>
inline double evaluate_derivative(std::array<double, N> const& p, double x) {
    constexpr std::size_t degree = N - 1;
    double result = static_cast<double>(degree) * p[0];
#pragma GCC unroll 8
    for (std::size_t i = 1; i < degree; ++i) {
        result = result * x + static_cast<double>(degree - i) * p[i];
    }
    return result;
}

// Both of the above in one pass, with the same operations (so the same
// values).
template <std::size_t N>
inline void evaluate_with_derivative(std::array<double, N> const& p, double x, double& value, double& derivative) {
    constexpr std::size_t degree = N - 1;
    double f = p[0];
    double d = static_cast<double>(degree) * p[0];
#pragma GCC unroll 8
    for (std::size_t i = 1; i < degree; ++i) {
        f = f * x + p[i];
        d = d * x + static_cast<double>(degree - i) * p[i];
    }
    value = f * x + p[degree];
    derivative = d;
}

// The derivative divided by the degree: monic when p is monic.
template <std::size_t N>
inline std::array<double, N - 1> monic_derivative(std::array<double, N> const& p) {
    constexpr std::size_t degree = N - 1;
    std::array<double, N - 1> result{};
    for (std::size_t i = 0; i < degree; ++i) {
        result[i] = p[i] * static_cast<double>(degree - i) / static_cast<double>(degree);
    }
    return result;
}

}  // namespace detail

// One root of the polynomial p (coefficients highest power first) inside the
// bracket [lo, hi] (either order) where p changes sign: safeguarded Newton
// steps with bisection fallback, at most 128 iterations.
template <std::size_t N>
double refine_root_in_bracket(std::array<double, N> const& p, double lo, double hi) {
    const double f_lo = detail::evaluate(p, lo);
    const double f_hi = detail::evaluate(p, hi);
    if (f_lo == 0.0) {
        return lo;
    }
    if (f_hi == 0.0) {
        return hi;
    }
    double xl = lo;
    double xh = hi;
    if (f_lo > 0.0) {
        xl = hi;
        xh = lo;
    }
    double x = (lo + hi) / 2;
    double step_old = std::abs(hi - lo);
    double step = step_old;
    double f;
    double df;
    detail::evaluate_with_derivative(p, x, f, df);
    for (int iteration = 0; iteration < 128; ++iteration) {
        if (((x - xh) * df - f) * ((x - xl) * df - f) > 0.0 || std::abs(2 * f) > std::abs(step_old * df)) {
            step_old = step;
            step = (xh - xl) / 2;
            x = xl + step;
            if (x == xl) {  // the bracket cannot shrink any further
                break;
            }
        } else {
            step_old = step;
            step = f / df;
            const double previous = x;
            x -= step;
            if (x == previous) {
                break;
            }
        }
        if (std::abs(step) < 1e-14) {
            break;
        }
        detail::evaluate_with_derivative(p, x, f, df);
        if (f < 0.0) {
            xl = x;
        } else {
            xh = x;
        }
    }
    return x;
}

// All real roots of a monic polynomial of degree 5 or 6 (N = 6 or 7
// coefficients) inside [lb, ub], sorted ascending, found by bracketing between
// the roots of its derivatives.
template <std::size_t N>
Roots<6> roots_in_interval(std::array<double, N> const& p, double lb, double ub) {
    static_assert(N == 6 || N == 7, "degree 5 or 6");
    Roots<6> roots;
    // The walk may start a bracket at an extremum below lb (the solvers
    // return every non-negative root of the derivative): p is monotone from
    // there to the next extremum, so that bracket holds the only root of its
    // piece, but the root may lie below lb, and so may a touching root at
    // such an extremum. Only roots inside [lb, ub] are recorded.
    auto record = [&](double x) {
        if (x >= lb && x <= ub) {
            roots.push(x);
        }
    };
    if constexpr (N == 6) {
        const auto q = detail::monic_derivative(p);
        RootSet derivative_roots = solve_quartic_nonnegative(q[1], q[2], q[3], q[4]);
        derivative_roots.sort();
        double prev = lb;
        double p_prev = detail::evaluate(p, prev);
        for (double r : derivative_roots) {
            if (r >= ub) {
                continue;
            }
            const double q_r = detail::evaluate(q, r);
            if (std::abs(q_r) > 1e-14) {
                r -= q_r / detail::evaluate_derivative(q, r);
            }
            const double p_r = detail::evaluate(p, r);
            if (std::abs(p_r) < 64 * 1e-14 * std::abs(detail::evaluate_derivative(q, r))) {
                record(r);
            } else if (p_prev * p_r < 0) {
                record(refine_root_in_bracket(p, prev, r));
            }
            prev = r;
            p_prev = p_r;
        }
        const double p_ub = detail::evaluate(p, ub);
        if (p_prev * p_ub < 0) {
            record(refine_root_in_bracket(p, prev, ub));
        } else if (std::abs(p_ub) < 1.7763568394002505e-15) {
            record(ub);
        }
    } else {
        const auto d1 = detail::monic_derivative(p);   // quintic
        const auto q = detail::monic_derivative(d1);   // quartic
        RootSet derivative_roots = solve_quartic_nonnegative(q[1], q[2], q[3], q[4]);
        derivative_roots.sort();
        std::array<std::array<double, 2>, 5> brackets{};
        std::size_t bracket_count = 0;
        double prev = lb;
        double d1_prev = detail::evaluate(d1, prev);
        for (double r : derivative_roots) {
            if (r >= ub) {
                continue;
            }
            const double q_r = detail::evaluate(q, r);
            if (std::abs(q_r) > 1e-14) {
                r -= q_r / detail::evaluate_derivative(q, r);
            }
            const double d1_r = detail::evaluate(d1, r);
            if (d1_prev * d1_r < 0 && bracket_count < brackets.size()) {
                brackets[bracket_count++] = {prev, r};
            }
            prev = r;
            d1_prev = d1_r;
        }
        if (d1_prev * detail::evaluate(d1, ub) < 0 && bracket_count < brackets.size()) {
            brackets[bracket_count++] = {prev, ub};
        }
        for (std::size_t i = 1; i < bracket_count; ++i) {  // insertion sort of at most five brackets
            for (std::size_t k = i; k > 0 && brackets[k] < brackets[k - 1]; --k) {
                std::swap(brackets[k], brackets[k - 1]);
            }
        }

        prev = lb;
        double p_prev = detail::evaluate(p, prev);
        for (std::size_t i = 0; i < bracket_count; ++i) {
            const double e = refine_root_in_bracket(d1, brackets[i][0], brackets[i][1]);
            if (e >= ub) {
                continue;
            }
            const double p_e = detail::evaluate(p, e);
            if (std::abs(p_e) < 64 * 1e-14 * std::abs(detail::evaluate(q, e))) {
                record(e);
            } else if (p_prev * p_e < 0) {
                record(refine_root_in_bracket(p, prev, e));
            }
            prev = e;
            p_prev = p_e;
        }
        if (p_prev * detail::evaluate(p, ub) < 0) {
            record(refine_root_in_bracket(p, prev, ub));
        }
    }
    roots.sort();
    return roots;
}

// Extrema of a monic polynomial of degree 5 or 6 inside [lb, ub], sorted
// ascending: where a pair of roots lies so close together that rounding of
// the coefficients may turn it complex, the pair sits at one of them.
template <std::size_t N>
Roots<6> extrema_in_interval(std::array<double, N> const& p, double lb, double ub) {
    static_assert(N == 6 || N == 7, "degree 5 or 6");
    const auto d = detail::monic_derivative(p);
    if constexpr (N == 7) {
        return roots_in_interval(d, lb, ub);
    } else {
        Roots<6> extrema;
        RootSet candidates = solve_quartic_nonnegative(d[1], d[2], d[3], d[4]);
        candidates.sort();
        for (double x : candidates) {
            if (x >= lb && x <= ub) {
                extrema.push(x);
            }
        }
        return extrema;
    }
}

}  // namespace velkor::tervak
