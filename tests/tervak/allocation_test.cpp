// A calculation allocates nothing once the calculator and the trajectory exist.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace {
// Counts for the whole process and is never reset, so the tests compare its value before and
// after. It is atomic because operator new may be called from any thread.
std::atomic<long> allocations{0};
}

// Replaces the global operator for the entire test program, so library code is counted too. The
// default array form forwards here; direct malloc calls are not counted.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would be mistaken for exhausted memory, so at least one
    // byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc and has to go back through free, in the
// sized form below as well.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace velkor::tervak {
namespace {

TEST(Allocation, NoneDuringStateToStateCalculations) {
    std::mt19937_64 rng(3);
    testing::RandomInputOptions options;
    options.min_dofs = 7;
    options.max_dofs = 7;
    std::vector<InputParameter> inputs;
    for (int k = 0; k < 200; ++k) {
        bool discrete = false;
        inputs.push_back(testing::random_input(rng, options, discrete));
        inputs.back().max_position = std::vector<double>(7, 100.0);
    }
    Calculator calculator(7);
    Trajectory trajectory(7);
    // Sized before counting starts, so that at_time can write its results without growing them.
    std::vector<double> p(7), v(7), a(7);
    // No calculation runs beforehand, so even the calculator's first one has to manage without
    // allocating.
    const long before = allocations.load();
    for (auto const& input : inputs) {
        calculator.calculate(input, trajectory, 0.01);
        trajectory.at_time(0.5 * trajectory.duration, p, v, a);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

TEST(Allocation, NoneThroughIntermediatePositionsOfAConstantCount) {
    std::mt19937_64 rng(4);
    testing::RandomInputOptions options;
    options.min_dofs = 6;
    options.max_dofs = 6;
    options.intermediate_positions = 3;
    options.allow_velocity_control = false;
    options.allow_discrete = false;
    options.allow_minimum_duration = false;
    std::vector<InputParameter> inputs;
    for (int k = 0; k < 30; ++k) {
        bool discrete = false;
        inputs.push_back(testing::random_input(rng, options, discrete));
    }
    Calculator calculator(6, 3);
    Trajectory trajectory(6, 3);
    // With intermediate positions the first calculation may allocate; the loop then repeats this
    // input and continues with others of the same count.
    calculator.calculate(inputs[0], trajectory, 0.01);  // sizes the working storage
    const long before = allocations.load();
    for (auto const& input : inputs) {
        calculator.calculate(input, trajectory, 0.01);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace velkor::tervak
