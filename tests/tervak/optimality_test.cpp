// Time-optimality of single-DOF results against two brute-force references.
#include <gtest/gtest.h>

#include <nlopt.hpp>

#include <cmath>
#include <random>

#include "trajectory_checker.hpp"
#include "velkor/tervak/position_step1.hpp"
#include "velkor/tervak/position_step2.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

struct OneDof {
    double p0, v0, a0, pf, vf, af, vMax, vMin, aMax, aMin, jMax;
};

OneDof random_dof(std::mt19937_64& rng, bool moving) {
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    OneDof d{};
    d.vMax = U(0.5, 3);
    d.vMin = -U(0.5, 3);
    d.aMax = U(0.5, 5);
    d.aMin = -U(0.5, 5);
    d.jMax = U(1, 20);
    d.p0 = U(-3, 3);
    d.pf = U(-3, 3);
    // States inside the limits: the start can remove its acceleration before
    // passing a velocity limit, the target can be reached without passing one
    // (sign = -1 mirrors the reserve for the arrival).
    auto state = [&](double& v, double& a, double sign) {
        a = U(d.aMin, d.aMax) * 0.8;
        const double reserve = a * a / (2 * d.jMax);
        if (d.vMin + reserve > d.vMax - reserve) {
            a = 0;
        }
        v = U(d.vMin, d.vMax);
        v = sign * a > 0 ? std::min(v, d.vMax - a * a / (2 * d.jMax)) : std::max(v, d.vMin + a * a / (2 * d.jMax));
    };
    state(d.v0, d.a0, 1.0);
    if (moving) {
        state(d.vf, d.af, -1.0);
    }
    return d;
}

InputParameter as_input(OneDof const& d) {
    InputParameter input(1);
    input.current_position = {d.p0};
    input.current_velocity = {d.v0};
    input.current_acceleration = {d.a0};
    input.target_position = {d.pf};
    input.target_velocity = {d.vf};
    input.target_acceleration = {d.af};
    input.max_velocity = {d.vMax};
    input.min_velocity = std::vector<double>{d.vMin};
    input.max_acceleration = {d.aMax};
    input.min_acceleration = std::vector<double>{d.aMin};
    input.max_jerk = {d.jMax};
    return input;
}

// A profile of exactly duration T found by the fixed-duration solver and
// accepted by the independent checker proves that T is feasible.
bool provably_feasible(OneDof const& d, double T) {
    Profile profile;
    profile.p[0] = d.p0;
    profile.v[0] = d.v0;
    profile.a[0] = d.a0;
    profile.pf = d.pf;
    profile.vf = d.vf;
    profile.af = d.af;
    PositionStep2 step(T, d.p0, d.v0, d.a0, d.pf, d.vf, d.af, d.vMax, d.vMin, d.aMax, d.aMin, d.jMax);
    if (!step.get_profile(profile)) {
        return false;
    }
    Trajectory trajectory(1);
    trajectory.profiles[0][0] = profile;
    trajectory.duration = profile.t_sum[6];
    trajectory.cumulative_times[0] = trajectory.duration;
    return std::abs(trajectory.duration - T) < 1e-9 && testing::check_trajectory(as_input(d), trajectory, 0.01).empty();
}

TEST(Optimality, NoVerifiedProfileIsShorterThanTheMinimum) {
    std::mt19937_64 rng(11);
    for (int k = 0; k < 400; ++k) {
        const OneDof d = random_dof(rng, k % 2 == 1);
        InputParameter input = as_input(d);
        Calculator calculator(1);
        Trajectory trajectory(1);
        ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), Success) << testing::describe(input);
        const double t_min = trajectory.duration;
        for (int s = 1; s <= 60; ++s) {
            const double T = t_min * (1 - std::pow(0.8, s)) - 1e-9;
            if (T > 0) {
                ASSERT_FALSE(provably_feasible(d, T))
                    << "a profile of " << T << " s exists, minimum " << t_min << "\n" << testing::describe(input);
            }
        }
        // Durations beyond the minimum are feasible unless blocked.
        PositionStep1 step(d.p0, d.v0, d.a0, d.pf, d.vf, d.af, d.vMax, d.vMin, d.aMax, d.aMin, d.jMax);
        Block block;
        Profile start = trajectory.profiles[0][0];
        ASSERT_TRUE(step.get_profile(start, block)) << testing::describe(input);
        for (double f : {1.001, 1.05, 1.3, 2.0}) {
            const double T = t_min * f;
            if (!block.is_blocked(T)) {
                EXPECT_TRUE(provably_feasible(d, T)) << T << "\n" << testing::describe(input);
            }
        }
    }
}

// Each case reaches its target in the minimum time, which time reversal
// confirms: the reversed motion (start and target swapped, velocities
// negated, velocity limits swapped) takes exactly as long, and no verified
// profile is shorter.
template <std::size_t N>
void expect_minimum_by_time_reversal(OneDof const (&cases)[N]) {
    for (OneDof const& d : cases) {
        const InputParameter input = as_input(d);
        Calculator calculator(1);
        Trajectory trajectory(1);
        ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), Success) << testing::describe(input);
        EXPECT_TRUE(testing::check_trajectory(input, trajectory, 0.01).empty()) << testing::describe(input);

        const OneDof reversed{d.pf, -d.vf, d.af, d.p0, -d.v0, d.a0, -d.vMin, -d.vMax, d.aMax, d.aMin, d.jMax};
        Trajectory reverse_trajectory(1);
        ASSERT_EQ(calculator.calculate(as_input(reversed), reverse_trajectory, 0.01), Success);
        EXPECT_NEAR(trajectory.duration, reverse_trajectory.duration, 1e-7 * reverse_trajectory.duration)
            << testing::describe(input);
        EXPECT_FALSE(provably_feasible(d, trajectory.duration * (1 - 1e-6))) << testing::describe(input);
    }
}

// Profiles whose free phase time is a root that the quartics give only
// roughly (two nearly equal roots, or a pair lost to rounding): long plateaus
// at a tiny acceleration limit magnify the error into a missed final
// position, and no minimum-duration profile was found at all. The reversed
// motions are solved by other cases.
TEST(Optimality, RootsOfNearlyEqualPairsAreFound) {
    const OneDof cases[] = {
        // Rest to a fast target, a plateau of 253 s at the deceleration limit.
        {0.68792834475629139, 0, 0, -1.8110035012069088, 277.55775453201642, 74.160299614411329,
         298.89545964196111, -67.328678754219027, 692.83906156562489, -0.015393727554230926, 22.748412807179172},
        // The same kind of motion where the solver returned neither root.
        {-2.5313829162071437, 0, 0, 3.7587491716440304, 45.698032541430294, 53.832833282886455,
         149.58823939196591, -0.7122796614157072, 103.70663759492767, -0.0013289220289897218, 89.064905381122287},
        // Fast start to rest, the plateau at the small limit in phase 5.
        {-2.3888524634817268, -685.77911305553528, 153.28965572662699, -4.8619011885222498, 0, 0,
         16.007082073403833, -961.77618020986347, 631.8070454561722, -0.0019770965185761189, 42.780391823035657},
    };
    expect_minimum_by_time_reversal(cases);
}

// A cruise after a plateau of hundreds of seconds at an acceleration limit
// far smaller than the start acceleration: the plateau as integrated differs
// from the limit by the rounding of the start acceleration, and the cruise
// velocity came out 1e-12 beyond its limit, so no profile was accepted (-110).
TEST(Optimality, LongPlateausAtASmallLimitReachTheCruise) {
    const OneDof cases[] = {
        // Acc0Vel downwards: 378 s at -0.0026 after starting at +65.7.
        {-1.4641016649484695, -0.15765178639187477, 65.693492514306087, 1.6947643565187764, 0.5434589683595884,
         23.636612730996788, 3.0310540747435866, -0.4077550261236238, 314.55750986333948, -0.0026290448511727114,
         2901.8468396548492},
        // Acc0Acc1Vel downwards, from +173 to a plateau at -0.25.
        {0.34757484344272527, 11.975533158408398, 173.08912648599465, -0.092110935024394713, 134.9100695994766,
         187.57558686208571, 359.69733662776963, -1.9481373277890239, 349.11649295095657, -0.24757123772137488,
         229.88281741548289},
    };
    expect_minimum_by_time_reversal(cases);
}

// Reference: piecewise-constant jerk on a uniform grid of N intervals over T,
// velocity and acceleration limits at the grid points; the smallest T for
// which a feasible jerk sequence exists, found by bisection. Restricting the
// switching times to the grid can only lengthen the optimum, so the reference
// is an upper bound of the true minimum.
class DiscretisedReference {
public:
    explicit DiscretisedReference(OneDof const& d) : d_(d) {}

    bool feasible(double T) {
        const std::size_t N = 24;
        dt_ = T / N;
        nlopt::opt opt(nlopt::LD_SLSQP, N);
        opt.set_lower_bounds(std::vector<double>(N, -d_.jMax));
        opt.set_upper_bounds(std::vector<double>(N, d_.jMax));
        opt.set_min_objective(
            [](unsigned n, double const* u, double* grad, void* data) -> double {
                auto* self = static_cast<DiscretisedReference*>(data);
                double p, v, a;
                self->simulate(n, u, p, v, a, nullptr);
                const double ep = p - self->d_.pf, ev = v - self->d_.vf, ea = a - self->d_.af;
                if (grad) {
                    // The final state is linear in u: derivatives by unit impulses.
                    for (unsigned k = 0; k < n; ++k) {
                        const double tau = self->dt_ * (n - k - 1);
                        const double h = self->dt_;
                        const double da = h;
                        const double dv = h * h / 2 + h * tau;
                        const double dp = h * h * h / 6 + h * h / 2 * tau + h * tau * tau / 2;
                        grad[k] = 2 * (ep * dp + ev * dv + ea * da);
                    }
                }
                return ep * ep + ev * ev + ea * ea;
            },
            this);
        opt.add_inequality_mconstraint(
            [](unsigned m, double* result, unsigned n, double const* u, double* grad, void* data) {
                auto* self = static_cast<DiscretisedReference*>(data);
                double p, v, a;
                self->simulate(n, u, p, v, a, result);
                if (grad) {
                    for (unsigned i = 0; i < m * n; ++i) {
                        grad[i] = 0;
                    }
                    const double h = self->dt_;
                    for (unsigned g = 0; g < n; ++g) {      // grid point after interval g
                        for (unsigned k = 0; k <= g; ++k) {  // jerk of interval k
                            const double tau = h * (g - k);
                            const double da = h;
                            const double dv = h * h / 2 + h * tau;
                            grad[(4 * g + 0) * n + k] = dv;
                            grad[(4 * g + 1) * n + k] = -dv;
                            grad[(4 * g + 2) * n + k] = da;
                            grad[(4 * g + 3) * n + k] = -da;
                        }
                    }
                }
                (void)m;
            },
            this, std::vector<double>(4 * N, 1e-10));
        opt.set_xtol_rel(1e-12);
        opt.set_ftol_abs(1e-20);
        opt.set_maxeval(200);
        std::vector<double> u(N, 0.0);
        double value = 0;
        try {
            opt.optimize(u, value);
        } catch (std::exception const&) {
        }
        // Verify the result independently of the optimiser's own tolerance.
        std::vector<double> limits(4 * N);
        double p, v, a;
        simulate(N, u.data(), p, v, a, limits.data());
        for (double l : limits) {
            if (l > 1e-9) {
                return false;
            }
        }
        return std::abs(p - d_.pf) < 1e-6 && std::abs(v - d_.vf) < 1e-6 && std::abs(a - d_.af) < 1e-6;
    }

private:
    OneDof d_;
    double dt_{0};

    void simulate(unsigned n, double const* u, double& p, double& v, double& a, double* limits) const {
        p = d_.p0;
        v = d_.v0;
        a = d_.a0;
        const double h = dt_;
        for (unsigned k = 0; k < n; ++k) {
            p += v * h + a * h * h / 2 + u[k] * h * h * h / 6;
            v += a * h + u[k] * h * h / 2;
            a += u[k] * h;
            if (limits) {
                limits[4 * k + 0] = v - d_.vMax;
                limits[4 * k + 1] = d_.vMin - v;
                limits[4 * k + 2] = a - d_.aMax;
                limits[4 * k + 3] = d_.aMin - a;
            }
        }
    }
};

TEST(Optimality, NeverLongerThanADiscretisedReference) {
    std::mt19937_64 rng(5);
    double worst_gap = 0;
    for (int k = 0; k < 6; ++k) {
        const OneDof d = random_dof(rng, k % 2 == 1);
        InputParameter input = as_input(d);
        Calculator calculator(1);
        Trajectory trajectory(1);
        ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), Success);
        const double t_min = trajectory.duration;

        DiscretisedReference reference(d);
        double lo = t_min * (1 - 1e-3);
        double hi = 1.5 * t_min;
        if (!reference.feasible(hi)) {
            continue;  // the grid is too coarse for this case; nothing to compare
        }
        ASSERT_FALSE(reference.feasible(lo)) << testing::describe(input);
        for (int i = 0; i < 10; ++i) {
            const double mid = (lo + hi) / 2;
            (reference.feasible(mid) ? hi : lo) = mid;
        }
        EXPECT_LE(t_min, hi + 1e-6) << testing::describe(input);
        worst_gap = std::max(worst_gap, (hi - t_min) / t_min);
    }
    // The grid restriction costs a few percent at most.
    EXPECT_LT(worst_gap, 0.2);
}

}  // namespace
}  // namespace velkor::tervak
