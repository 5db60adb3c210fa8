// Stress run of the trajectory generator: random inputs, each result checked
// independently. Prints every failure with its input; exit status 1 when
// there was any.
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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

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
}  // namespace

int main(int argc, char** argv) {
    const long long count = argc > 1 ? std::atoll(argv[1]) : 100000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 42;
    const std::size_t waypoints = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const long long first = argc > 4 ? std::atoll(argv[4]) : 0;
    std::mt19937_64 rng(seed);
    const double delta_time = 0.01;

    long long failures = 0;
    long long invalid = 0;
    long long too_long = 0;
    Digest digest;
    testing::RandomInputOptions options;
    options.intermediate_positions = waypoints;
    if (waypoints > 0) {
        options.allow_velocity_control = false;
        options.allow_discrete = false;
        options.allow_minimum_duration = false;
    }
    for (long long k = 0; k < count; ++k) {
        bool discrete = false;
        InputParameter input = testing::random_input(rng, options, discrete);
        if (k < first) {
            continue;
        }
        const std::size_t n = input.degrees_of_freedom;
        Tervak tervak{Calculator(n, waypoints), waypoints, n, delta_time};
        if (!tervak.is_input_valid(input, false, true)) {
            ++invalid;
            continue;
        }
        Trajectory trajectory(n, waypoints);
        const int status = tervak.calculator.calculate(input, trajectory, delta_time);
        digest.add(status, trajectory);
        std::vector<std::string> faults;
        if (status == DurationTooLong) {
            ++too_long;
            continue;
        }
        if (status != Success) {
            faults.push_back("status " + std::to_string(status));
        } else {
            faults = testing::check_trajectory(input, trajectory, delta_time);
        }
        if (!faults.empty()) {
            ++failures;
            if (failures <= 200) {
                std::cout << "FAILURE " << failures << " (input " << k << ")\n";
                for (auto const& f : faults) {
                    std::cout << "  " << f << "\n";
                }
                std::cout << testing::describe(input) << "\n";
            }
        }
    }
    std::cout << "inputs " << (count > first ? count - first : 0) << ", invalid " << invalid << ", too long " << too_long << ", failures "
              << failures << ", digest " << std::hex << digest.value << std::dec << std::endl;
    return failures == 0 ? 0 : 1;
}
