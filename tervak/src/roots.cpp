/*
 * Finds the real roots of quartic and cubic polynomials and collects them in a RootSet. Both
 * solvers peel off degenerate coefficient patterns first, because the general formulas would
 * divide by values near zero there. The general quartic goes through a resolvent cubic to two
 * quadratic factors, and the cubic is shifted to a form without a square term. Roots of either
 * sign are mostly handed to insert without a sign test here.
 */
#include "velkor/tervak/roots.hpp"

#include <bit>
#include <cstdint>

namespace velkor::tervak {

namespace {
constexpr double eps = 2.220446049250313e-16;
constexpr double sqrt3 = 1.7320508075688772;
constexpr double half_sqrt3 = 0.8660254037844386;
constexpr double pi = 3.141592653589793;
constexpr double half_pi = 1.5707963267948966;

// Cube root of a non-negative number, within an ulp or so like the library's,
// but inline and several times faster (the library splits and rebuilds the
// exponent through calls). A first guess from a third of the exponent bits,
// two Halley steps and a Newton step. Zero, tiny, huge and non-finite
// arguments go to the library.
double cube_root(double x) {
    if (!(x >= 0x1p-1000 && x <= 0x1p1000)) {
        return std::cbrt(x);
    }
    double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) / 3 + 0x2A9F7893782DA1CEull);
    double y3 = y * y * y;
    // Halley's step for y cubed = x: with x = 8 and y = 1.5 it gives 1.5 * 19.375 / 14.75, about
    // 1.97.
    y = y * (y3 + 2 * x) / (2 * y3 + x);
    y3 = y * y * y;
    y = y * (y3 + 2 * x) / (2 * y3 + x);
    return y - (y * y * y - x) / (3 * y * y);
}

void solve_quadratic(double A, double B, double C, RootSet& roots) {
    // With A near zero the equation is linear; if B vanishes too, no root is reported, whatever C
    // is.
    if (std::abs(A) < eps) {
        if (std::abs(B) > eps) {
            roots.insert(-C / B);
        }
        return;
    }
    const double D = B * B - 4 * A * C;
    // The negated test also turns away a NaN discriminant.
    if (!(D >= 0)) {
        return;
    }
    const double sqrt_D = std::sqrt(D);
    roots.insert((sqrt_D - B) / (2 * A));
    roots.insert((-B - sqrt_D) / (2 * A));
}
}  // namespace

// The leading coefficient is taken as 1, so callers must divide by theirs first: x^4 + a x^3 + b
// x^2 + c x + d.
RootSet solve_quartic_nonnegative(double a, double b, double c, double d) {
    constexpr double sigma = 1.483e-8;
    constexpr double delta = 3.552713678800501e-15;
    RootSet roots;

    if (std::abs(a) < eps && std::abs(b) < sigma && std::abs(c) < sigma && std::abs(d) < eps) {
        const double k = std::cbrt(c * c);
        // The quartic splits into factors with linear terms -r and +r, whose discriminants are o -
        // s and o + s; r squared comes from an expansion led by cbrt(c * c). For c = -1e-9 and the
        // rest zero, k = 1e-6, r = 1e-3 and s = -2e-6, so t = 1e-3 and the roots are 1e-3 and 0.
        const double o = -4 * b / 3 - k + (b * b + 12 * d) / (-9 * k);
        const double r = std::sqrt(-2 * b - o);
        const double s = 2 * c / r;
        if (o - s > 0) {
            const double t = std::sqrt(o - s);
            roots.insert((r + t) / 2);
            roots.insert((r - t) / 2);
        }
        if (o + s > 0) {
            const double u = std::sqrt(o + s);
            roots.insert((u - r) / 2);
            roots.insert((-r - u) / 2);
        }
        return roots;
    }

    if (std::abs(c) < eps && std::abs(d) < eps) {
        roots.push(0.0);
        const double D = a * a - 4 * b;
        if (std::abs(D) < eps) {
            roots.insert(-a / 2);
        } else if (D > 0) {
            const double sqrt_D = std::sqrt(D);
            roots.insert((-a - sqrt_D) / 2);
            roots.insert((sqrt_D - a) / 2);
        }
        return roots;
    }

    if (std::abs(a) < eps && std::abs(b) < eps && std::abs(d) < eps) {
        roots.push(0.0);
        // What remains is x (x^3 + c), and c is not tiny here because the first branch took those
        // cases. With c = -8, k is -2 and the second root is 2.
        const double k = std::cbrt(c);
        if (k <= 0) {
            roots.insert(-k);
        }
        return roots;
    }

    const double r = -b / 3;
    const double ac4d = a * c - 4 * d;
    const double Q = r * r - ac4d / 3;
    const double R = ((2 * r * r - ac4d) * r + 4 * b * d - a * a * d - c * c) / 2;
    const double Q3 = Q * Q * Q;
    const double R2 = R * R;

    double y;
    if (Q3 > R2) {
        // Q is positive in this branch; the clamp keeps rounding from pushing the argument outside
        // the domain of acos.
        const double rho = std::clamp(R / (Q * std::sqrt(Q)), -1.0, 1.0);
        const double theta = std::acos(rho) / 3;
        const double m = -2 * std::sqrt(Q);
        const double cos_theta = std::cos(theta);
        const double sin_theta = std::sin(theta);
        const double y1 = m * cos_theta - r;
        const double y2 = -m * cos_theta / 2 + m * sin_theta * half_sqrt3 - r;
        const double y3 = -m * cos_theta / 2 - m * sin_theta * half_sqrt3 - r;
        y = y1;
        // Any real root of the resolvent would do in theory; the one largest in size is taken,
        // which helps keep y * y - 4 * d away from zero.
        if (std::abs(y3) > std::abs(y)) {
            y = y3;
        }
        if (std::abs(y2) > std::abs(y)) {
            y = y2;
        }
    } else {
        // Adding the magnitude of R avoids cancellation, and the sign is put back in A. B is zero
        // when A is, which avoids 0 / 0.
        const double u = cube_root(std::sqrt(R2 - Q3) + std::abs(R));
        const double A = R < 0 ? u : -u;
        const double B = A != 0.0 ? Q / A : 0.0;
        y = A + B - r;
        // A vanishing imaginary part means that the complex pair is really a double real root, so
        // it competes for y as well.
        if (std::abs((A - B) * half_sqrt3) < eps) {
            const double y2 = -(A + B) / 2 - r;
            if (std::abs(y) < std::abs(y2)) {
                y = y2;
            }
        }
    }

    double p1;
    double p2;
    double q1;
    double q2;
    // The factors x^2 + p x + q satisfy q1 + q2 = y and q1 * q2 = d. For a = 0, b = -5, c = 0, d =
    // 4 the chosen y is -5, y_disc is 9, q1 = -1, q2 = -4 and both p are 0, giving the roots 1,
    // -1, 2 and -2.
    const double y_disc = y * y - 4 * d;
    if (std::abs(y_disc) >= eps) {
        const double s = std::sqrt(y_disc);
        q1 = (y + s) / 2;
        q2 = (y - s) / 2;
        p1 = (a * q1 - c) / (q1 - q2);
        p2 = (c - a * q2) / (q1 - q2);
    } else {
        q1 = q2 = y / 2;
        // With equal q the formulas above would divide by zero, so p1 and p2 come from their sum a
        // and product b - y.
        const double E = a * a - 4 * (b - y);
        if (std::abs(E) >= eps) {
            const double sqrt_E = std::sqrt(E);
            p1 = (a + sqrt_E) / 2;
            p2 = (a - sqrt_E) / 2;
        } else {
            p1 = p2 = a / 2;
        }
    }

    auto quadratic = [&](double p, double q) {
        const double D = p * p - 4 * q;
        // A discriminant that rounding has pushed slightly below zero still counts as a double
        // root, so a touching root is not lost.
        if (std::abs(D) < delta) {
            roots.insert(-p / 2);
        } else if (D > 0) {
            const double sqrt_D = std::sqrt(D);
            roots.insert((sqrt_D - p) / 2);
            roots.insert((-p - sqrt_D) / 2);
        }
    };
    quadratic(p1, q1);
    quadratic(p2, q2);
    (void)sqrt3;
    return roots;
}

RootSet solve_cubic_nonnegative(double a, double b, double c, double d) {
    RootSet roots;
    if (std::abs(d) < eps) {
        roots.push(0.0);
        solve_quadratic(a, b, c, roots);
        return roots;
    }
    if (std::abs(a) < eps) {
        solve_quadratic(b, c, d, roots);
        return roots;
    }

    const double p = (a * c - b * b / 3) / (a * a);
    // q is half the constant term of the shifted cubic z^3 + p z + 2q, where x = z - shift.
    const double q = (27 * a * a * d + 2 * b * b * b - 9 * a * b * c) / (54 * a * a * a);
    const double discriminant = p * p * p / 27 + q * q;
    const double shift = b / (3 * a);

    if (discriminant > eps) {
        const double sqrt_D = std::sqrt(discriminant);
        const double m = -q - sqrt_D;
        const double n = sqrt_D - q;
        // The larger of the two radicands is used so that cancellation cannot spoil u, which also
        // divides. For x^3 - 8, q = -4, m = 0 and n = 8, so u = 2 and the root is 2.
        const double u = std::cbrt(std::abs(m) < std::abs(n) ? n : m);
        roots.insert(u - p / (3 * u) - shift);
    } else if (discriminant < -eps) {
        double theta;
        double rho;
        if (std::abs(q) > eps) {
            theta = std::atan(std::sqrt(-discriminant) / (-q));
            // atan only covers the right half plane; a positive q needs the angle moved into the
            // second quadrant.
            if (q >= 0) {
                theta += pi;
            }
            rho = std::sqrt(q * q - discriminant);
        } else {
            // For x^3 - 3x^2 + 2, q is 0 and rho is 1, and with shift = -1 the roots are about
            // 2.732, -0.732 and 1.
            theta = half_pi;
            rho = std::sqrt(-discriminant);
        }
        const double k = std::cbrt(rho);
        const double cos_third = std::cos(theta / 3);
        const double sin_third = std::sin(theta / 3);
        roots.insert(2 * k * cos_third - shift);
        roots.insert(-k * cos_third - 2 * k * sin_third * half_sqrt3 - shift);
        roots.insert(-k * cos_third + 2 * k * sin_third * half_sqrt3 - shift);
    } else {
        // A discriminant near zero means a double root at -u: x^3 - 3x + 2 has q = 1 and u = -1,
        // so the roots are -2 and 1.
        const double u = std::cbrt(-q);
        roots.insert(2 * u - shift);
        roots.insert(-u - shift);
    }
    return roots;
}

}  // namespace velkor::tervak
