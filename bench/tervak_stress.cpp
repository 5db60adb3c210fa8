// Stress run of the trajectory generator: random inputs, each result checked
// independently. Prints every failure with its input; exit status 1 when
// there was any. With intermediate positions every section must also take
// as long as the state-to-state calculation between its boundary states.
//
//   velkor-tervak-stress [count] [seed] [intermediate positions] [first input]
//
// With a first input, the inputs before it are drawn but not calculated, so
// that a failure reported as input k of a seed is reproduced at once with
// `velkor-tervak-stress k+1 seed 0 k`.
//
// The closing line carries a digest of every calculated result (status,
// duration and the phase times and jerks of every profile), so that a change
// meant to keep the results bit for bit can be compared before and after.
// Above it stand the boundary inputs calculated per kind; a run long enough
// to draw every kind four times fails when some kind was never calculated.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

using namespace velkor::tervak;

namespace {
// FNV-1a over the bytes of the values fed to it.
struct Digest {
    std::uint64_t value{14695981039346656037ull};

    template <typename T>
    void add(T const& x) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &x, sizeof(T));
        for (unsigned char b : bytes) {
            value = (value ^ b) * 1099511628211ull;
        }
    }

    void add(int status, Trajectory const& trajectory) {
        add(status);
        add(trajectory.duration);
        for (auto const& section : trajectory.profiles) {
            for (Profile const& profile : section) {
                add(profile.t);
                add(profile.j);
                add(profile.brake.t);
            }
        }
    }
};

// Results and failures of one stream of inputs.
struct Tally {
    long long inputs{0};
    long long invalid{0};
    long long too_long{0};
    long long failures{0};
    Digest digest;
};

// Every section of a result with intermediate positions takes as long as
// the state-to-state calculation between its boundary states with its
// limits (to 1e-6 relative): a section whose profile family the state to
// state misses, or the other way round, shows as a difference.
void check_sections(InputParameter const& input, Trajectory const& trajectory, std::vector<std::string>& faults) {
    const std::size_t n = input.degrees_of_freedom;
    Calculator calculator(n);
    Trajectory single(n);
    double start = 0.0;
    for (std::size_t k = 0; k < trajectory.profiles.size(); ++k) {
        const double duration = trajectory.cumulative_times[k] - start;
        start = trajectory.cumulative_times[k];
        const InputParameter section = testing::section_as_state_to_state(input, trajectory, k);
        // Sections have no longest duration; a state to state beyond it
        // still reports its duration.
        const int status = calculator.calculate(section, single, 0.0);
        if ((status != Success && status != DurationTooLong) ||
            std::abs(single.duration - duration) > 1e-6 * duration + 1e-9) {
            std::ostringstream text;
            text << std::setprecision(12) << "section " << k << " lasts " << duration
                 << " s, state to state between its boundary states: status " << status << ", " << single.duration
                 << " s\n"
                 << testing::describe(section);
            faults.push_back(text.str());
        }
    }
}

// Calculates one input, checks the result and reports a failure.
void run(InputParameter const& input, std::size_t waypoints, double delta_time, char const* label, long long k,
         Tally& tally, long long& printed) {
    ++tally.inputs;
    const std::size_t n = input.degrees_of_freedom;
    Tervak tervak{Calculator(n, waypoints), waypoints, n, delta_time};
    if (!tervak.is_input_valid(input, false, true)) {
        ++tally.invalid;
        return;
    }
    Trajectory trajectory(n, waypoints);
    const int status = tervak.calculator.calculate(input, trajectory, delta_time);
    tally.digest.add(status, trajectory);
    if (status == DurationTooLong) {
        ++tally.too_long;
        return;
    }
    std::vector<std::string> faults;
    if (status != Success) {
        faults.push_back("status " + std::to_string(status));
    } else {
        faults = testing::check_trajectory(input, trajectory, delta_time);
        if (waypoints > 0) {
            check_sections(input, trajectory, faults);
        }
    }
    if (!faults.empty()) {
        ++tally.failures;
        if (++printed <= 200) {
            std::cout << "FAILURE " << printed << " (" << label << k << ")\n";
            for (auto const& f : faults) {
                std::cout << "  " << f << "\n";
            }
            std::cout << testing::describe(input) << "\n";
        }
    }
}

char const* kind_name(testing::BoundaryKind kind) {
    switch (kind) {
        case testing::BoundaryKind::OvershootBoundary:
            return "overshoot-boundary";
        case testing::BoundaryKind::LongMinimumDuration:
            return "long-minimum-duration";
        case testing::BoundaryKind::JustAboveMinimum:
            return "just-above-minimum";
        case testing::BoundaryKind::RepeatedPosition:
            return "repeated-position";
        case testing::BoundaryKind::BrakeWithDiscreteDurations:
            return "brake-discrete";
        case testing::BoundaryKind::CruiseOverTinyDistance:
            return "cruise-tiny-distance";
        case testing::BoundaryKind::TargetBeforeOvershoot:
            return "target-before-overshoot";
        case testing::BoundaryKind::ShortReversal:
            return "short-reversal";
        case testing::BoundaryKind::AccelerationOnTheLimit:
            return "acceleration-on-the-limit";
    }
    return "?";
}

// Duration of the input's result without a minimum duration, if it has one.
std::optional<double> unconstrained_duration(InputParameter input, std::size_t waypoints, double delta_time) {
    input.minimum_duration.reset();
    const std::size_t n = input.degrees_of_freedom;
    Tervak tervak{Calculator(n, waypoints), waypoints, n, delta_time};
    if (!tervak.is_input_valid(input, false, true)) {
        return std::nullopt;
    }
    Trajectory trajectory(n, waypoints);
    if (tervak.calculator.calculate(input, trajectory, delta_time) != Success) {
        return std::nullopt;
    }
    return trajectory.duration;
}
}  // namespace

int main(int argc, char** argv) {
    const long long count = argc > 1 ? std::atoll(argv[1]) : 100000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 42;
    const std::size_t waypoints = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const long long first = argc > 4 ? std::atoll(argv[4]) : 0;
    std::mt19937_64 rng(seed);
    // The boundary inputs come from a stream of their own, so that the
    // ordinary inputs (and their digest) stay what they were.
    std::mt19937_64 boundary_rng(seed ^ 0x9E3779B97F4A7C15ull);
    const double delta_time = 0.01;

    testing::RandomInputOptions options;
    options.intermediate_positions = waypoints;
    if (waypoints > 0) {
        options.allow_velocity_control = false;
        options.allow_discrete = false;
        options.allow_minimum_duration = false;
    }
    using testing::BoundaryKind;
    const std::vector<BoundaryKind> kinds =
        waypoints > 0
            ? std::vector<BoundaryKind>{BoundaryKind::OvershootBoundary, BoundaryKind::RepeatedPosition,
                                        BoundaryKind::ShortReversal, BoundaryKind::CruiseOverTinyDistance,
                                        BoundaryKind::AccelerationOnTheLimit}
            : std::vector<BoundaryKind>{BoundaryKind::OvershootBoundary,      BoundaryKind::LongMinimumDuration,
                                        BoundaryKind::JustAboveMinimum,       BoundaryKind::BrakeWithDiscreteDurations,
                                        BoundaryKind::CruiseOverTinyDistance, BoundaryKind::TargetBeforeOvershoot,
                                        BoundaryKind::AccelerationOnTheLimit};
    // One boundary input after every `boundary_every` ordinary ones.
    const long long boundary_every = waypoints > 0 ? 2 : 4;

    Tally ordinary;
    Tally boundary;
    // Boundary inputs calculated per kind (index: position in `kinds`).
    std::vector<long long> per_kind(kinds.size(), 0);
    long long printed = 0;
    for (long long k = 0; k < count; ++k) {
        bool discrete = false;
        const InputParameter input = testing::random_input(rng, options, discrete);
        std::optional<InputParameter> edge;
        double above = 0.0;
        BoundaryKind kind{};
        const std::size_t kind_index = (k / boundary_every) % kinds.size();
        if (k % boundary_every == 0) {
            kind = kinds[kind_index];
            edge = testing::random_boundary_input(boundary_rng, options, kind, discrete);
            above = testing::minimum_duration_above_result(boundary_rng);
        }
        if (k < first) {
            continue;
        }
        run(input, waypoints, delta_time, "input ", k, ordinary, printed);
        if (edge) {
            if (kind == BoundaryKind::JustAboveMinimum) {
                const auto duration = unconstrained_duration(*edge, waypoints, delta_time);
                if (!duration) {
                    continue;  // the unconstrained input fails already: counted with its own kind
                }
                edge->minimum_duration = *duration + above;
            }
            const long long before = boundary.inputs - boundary.invalid;
            run(*edge, waypoints, delta_time, "boundary input ", k, boundary, printed);
            per_kind[kind_index] += boundary.inputs - boundary.invalid - before;
        }
    }
    // A run long enough to draw every kind must have calculated each of
    // them, so that the short run of the tests keeps covering them all.
    bool every_kind = true;
    const bool all_drawn = count - first >= boundary_every * static_cast<long long>(4 * kinds.size());
    std::cout << "boundary inputs calculated per kind:";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        std::cout << " " << kind_name(kinds[i]) << " " << per_kind[i];
        every_kind = every_kind && (!all_drawn || per_kind[i] > 0);
    }
    std::cout << "\n";
    if (!every_kind) {
        std::cout << "FAILURE: a kind of boundary input was never calculated\n";
    }
    std::cout << "boundary inputs " << boundary.inputs << ", invalid " << boundary.invalid << ", too long "
              << boundary.too_long << ", failures " << boundary.failures << ", digest " << std::hex
              << boundary.digest.value << std::dec << "\n";
    std::cout << "inputs " << ordinary.inputs << ", invalid " << ordinary.invalid << ", too long " << ordinary.too_long
              << ", failures " << ordinary.failures << ", digest " << std::hex << ordinary.digest.value << std::dec
              << std::endl;
    return ordinary.failures + boundary.failures == 0 && every_kind ? 0 : 1;
}
