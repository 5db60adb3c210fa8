// Time-optimality of single-DOF results against two brute-force references.
#include <gtest/gtest.h>

#include <nlopt.hpp>

#include <cmath>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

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
    explicit DiscretisedReference(OneDof const& d, std::size_t intervals = 24) : d_(d), intervals_(intervals) {}

    bool feasible(double T) {
        const std::size_t N = intervals_;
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
    std::size_t intervals_;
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


// Valid inputs that failed or came out far slower than optimal, as an
// independent check over random inputs reported them (their exact inputs,
// fields as reported; minimum limits written out where they were implied).
struct ReportedCase {
    char const* name;
    Synchronization synchronization;
    DurationDiscretization discretization;
    double delta_time;
    std::vector<double> p0, v0, a0, pf, vf, af, v_max, v_min, a_max, a_min, j_max;
    std::vector<std::vector<double>> intermediate_positions;
    std::vector<std::vector<double>> per_section_max_velocity;
    std::vector<std::vector<double>> per_section_max_jerk;
};

void PrintTo(ReportedCase const& c, std::ostream* os) {
    *os << c.name;
}

InputParameter input_of(ReportedCase const& c) {
    InputParameter input(c.p0.size(), c.intermediate_positions.size());
    input.synchronization = c.synchronization;
    input.duration_discretization = c.discretization;
    input.current_position = c.p0;
    input.current_velocity = c.v0;
    input.current_acceleration = c.a0;
    input.target_position = c.pf;
    input.target_velocity = c.vf;
    input.target_acceleration = c.af;
    input.max_velocity = c.v_max;
    input.min_velocity = c.v_min;
    input.max_acceleration = c.a_max;
    input.min_acceleration = c.a_min;
    input.max_jerk = c.j_max;
    input.intermediate_positions = c.intermediate_positions;
    if (!c.per_section_max_velocity.empty()) {
        input.per_section_max_velocity = c.per_section_max_velocity;
    }
    if (!c.per_section_max_jerk.empty()) {
        input.per_section_max_jerk = c.per_section_max_jerk;
    }
    return input;
}

const ReportedCase reported_cases[] = {
    // A start beyond the acceleration limit of DOF 2 (a brake of 24 s), with
    // durations rounded up to 4 ms: the braked DOF, on the overshoot boundary,
    // is stretched by microseconds and no profile of that duration was found.
    {"BrakeBeyondTheAccelerationLimitWithDiscreteDurations", Synchronization::Phase, DurationDiscretization::Discrete, 0.004,
     {-0.46924514660554273, 0.5816505413570177, 1.563225568405639, 0.8802313610060342},
     {-0.11578630452361835, -0.28320193714161623, -2.0292094424428333, 0.2902179334957728},
     {-0.6994339689803001, -6.411038379926122, -33.84351309806814, 0.161494256249199},
     {2.2805779095389225, 4.555103814087824, 1.5633134156272357, 4.067293776691171},
     {0.2765762661333856, -0.27197857067540354, 0.0, 0.0},
     {0.0, -3.6102057135800014, 0.0, 0.0},
     {0.31139549060028904, 0.4417902802746485, 1.804138052569168, 0.3578611505645664},
     {-0.31139549060028904, -0.4417902802746485, -1.804138052569168, -0.3578611505645664},
     {0.7450357052443467, 18.911266646082268, 28.77882568208607, 1.6376393882408184},
     {-0.7450357052443467, -18.911266646082268, -28.77882568208607, -1.6376393882408184},
     {16.23029227132869, 9.219296092157597, 2.4059450587491122, 591.7206265568831},
     {},
     {},
     {}},
    // Section 1 starts inside the limits but past the overshoot boundary of
    // its minimum velocity and reaches its end before the velocity turns; the
    // state to state between its boundary states braked first (1.86 s, not
    // 0.29 s).
    {"SectionReachedBeforeTheVelocityTurns", Synchronization::TimeIfNecessary, DurationDiscretization::Continuous, 0.01,
     {-2.9390480459066053},
     {0.5991582618080117},
     {-7.170333350724325},
     {-0.389885987116811},
     {0.0},
     {0.0},
     {1.2304832538333006},
     {-1.2304832538333006},
     {7.170333350724325},
     {-7.170333350724325},
     {15.057881136683177},
     {{-0.25396323890169814}, {-0.45393138085938567}, {-2.095129804765584}, {-3.3064496460277244}},
     {{1.1620037608785458}, {1.108775931126135}, {1.2292375353173466}, {1.5364885203234881}, {0.8300235344934487}},
     {{21.0862388831116}, {14.266449595953059}, {19.5476370964502}, {10.971124479706763}, {10.217809118575252}}},
    // DOF 5 moves at its velocity limit and covers 7.4e-7 rad at it: three
    // cases find the same duration and the block was not formed (-110).
    {"CruiseAtTheVelocityLimitOverATinyDistance", Synchronization::None, DurationDiscretization::Continuous, 0.01,
     {1.908674767453637, -2.773458919996915, -2.189874510535561, -0.8952380575288021, -2.435053561610678, 2.1656547951523937},
     {0.0, 0.5158619176034084, -3.137097141491318, -1.9747734935709804, -1.9153279169971789, 1.0737168219614104},
     {0.0, -7.298351302532877, 5.012801482936393, 0.6615169458233094, -0.9581301606131765, 0.0},
     {1.669392349704995, 0.9541773521100119, -2.189874510535561, 0.24572259492009518, -3.0894801033479045, 2.1656555399841126},
     {-0.27214792065510796, 0.0, 0.40085499073343556, 0.0, -0.22170252622830677, 1.0737168219614104},
     {0.0, 0.0, -1.3664342947135033, 0.0, -0.6160975499107857, 0.0},
     {0.4771548971820116, 0.6119248004589258, 2.8147767324627737, 2.598435891640253, 2.3081691367985644, 1.0737168219614104},
     {-0.4771548971820116, -0.6119248004589258, -4.194452131453404, -2.598435891640253, -2.3081691367985644, -1.5641668044578743},
     {14.13576524174011, 18.47948721152007, 24.99577641968667, 0.6681327990612489, 0.7088374767380755, 4.744280596216946},
     {-8.908996491726555, -18.47948721152007, -24.99577641968667, -0.35860341576105254, -1.0280640051537233, -4.183881786768372},
     {2.1215106850389795, 58.73827789942629, 2.240633313163938, 1350.063467649131, 12.473111865203169, 6.440353707078619},
     {},
     {},
     {}},
    // As the second, through section 1 (0.45 s, not 3.74 s).
    {"SectionReachedBeforeTheVelocityTurnsLowerJerk", Synchronization::Time, DurationDiscretization::Continuous, 0.01,
     {2.288467307922293},
     {-0.4372308935413116},
     {1.2316520681043928},
     {2.7613865011296284},
     {-0.6704288810286312},
     {-2.3726925838228654},
     {1.7783730417055261},
     {-1.7783730417055261},
     {5.963640771686345},
     {-5.963640771686345},
     {8.299402269781972},
     {{3.3746797350342126}, {2.9741601836978564}, {1.7281868910408704}, {-0.1702228025013719}},
     {},
     {{9.34287709476231}, {5.258047597094141}, {8.935278346781597}, {11.409859418774486}, {9.893587670581848}}},
};

class ReportedInputs : public ::testing::TestWithParam<ReportedCase> {};

// Each input succeeds within every limit. Every section of a result with
// intermediate positions takes as long as the state to state between its
// boundary states, and for one DOF no profile on a fine grid (piecewise
// constant jerk) reaches that section's end sooner.
TEST_P(ReportedInputs, SucceedInTheShortestTime) {
    const ReportedCase& c = GetParam();
    const InputParameter input = input_of(c);
    const std::size_t n = input.degrees_of_freedom;
    const std::size_t waypoints = input.intermediate_positions.size();
    Tervak tervak{Calculator(n, waypoints), waypoints, n, c.delta_time};
    ASSERT_TRUE(tervak.is_input_valid(input, false, true));
    Trajectory trajectory(n, waypoints);
    ASSERT_EQ(tervak.calculator.calculate(input, trajectory, c.delta_time), Success) << testing::describe(input);
    const auto faults = testing::check_trajectory(input, trajectory, c.delta_time, {20000});
    EXPECT_TRUE(faults.empty()) << faults.front();
    if (waypoints == 0) {
        return;
    }

    double start = 0.0;
    for (std::size_t k = 0; k <= waypoints; ++k) {
        const double duration = trajectory.cumulative_times[k] - start;
        start = trajectory.cumulative_times[k];
        const InputParameter section = testing::section_as_state_to_state(input, trajectory, k);
        Calculator calculator(n);
        Trajectory single(n);
        ASSERT_EQ(calculator.calculate(section, single, 0.01), Success) << testing::describe(section);
        EXPECT_TRUE(testing::check_trajectory(section, single, 0.01).empty()) << testing::describe(section);
        EXPECT_NEAR(single.duration, duration, 1e-6 * duration) << "section " << k << "\n" << testing::describe(section);
        if (n != 1) {
            continue;
        }
        const OneDof d{section.current_position[0], section.current_velocity[0], section.current_acceleration[0],
                       section.target_position[0],  section.target_velocity[0],  section.target_acceleration[0],
                       section.max_velocity[0],     (*section.min_velocity)[0],  section.max_acceleration[0],
                       (*section.min_acceleration)[0], section.max_jerk[0]};
        // The grid only restricts when the jerk may switch, so the shortest
        // grid duration, found by bisection, is an upper bound of the
        // optimum: the generator must not be slower, and the grid converges
        // onto it from above.
        // The reversed motion (start and end swapped, velocities negated,
        // velocity limits swapped) has the same shortest duration, and its
        // start needs no brake where the forward one seemed to.
        const OneDof reversed{d.pf, -d.vf, d.af, d.p0, -d.v0, d.a0, -d.vMin, -d.vMax, d.aMax, d.aMin, d.jMax};
        Trajectory reverse_trajectory(1);
        ASSERT_EQ(calculator.calculate(as_input(reversed), reverse_trajectory, 0.01), Success);
        EXPECT_NEAR(reverse_trajectory.duration, single.duration, 1e-7 * single.duration) << "section " << k;
        // A section that starts past the overshoot boundary may have a
        // window of feasible durations narrower than the grid resolves (its
        // end state on the jerk-limit envelope that turns at the velocity
        // limit): the grid then finds none and the section is left to the
        // comparisons above.
        DiscretisedReference reference(d, 32);
        double lo = 0.5 * single.duration;
        double hi = 0.0;
        for (double f : {1.002, 1.01, 1.05, 1.2}) {
            if (reference.feasible(f * single.duration)) {
                hi = f * single.duration;
                break;
            }
        }
        if (hi == 0.0) {
            std::cout << "section " << k << " of " << c.name << ": no grid duration up to 1.2 times "
                      << single.duration << " s\n";
            continue;
        }
        for (int i = 0; i < 10; ++i) {
            const double mid = (lo + hi) / 2;
            (reference.feasible(mid) ? hi : lo) = mid;
        }
        EXPECT_LE(single.duration, hi * (1 + 1e-6)) << "section " << k << "\n" << testing::describe(section);
    }
}

INSTANTIATE_TEST_SUITE_P(Reported, ReportedInputs, ::testing::ValuesIn(reported_cases),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::tervak
