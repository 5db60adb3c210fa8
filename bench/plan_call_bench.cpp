// Time of one C++ plan call on the README's UR5e motion (around a box, joint
// position to joint position): the baseline of bench/plan_call_overhead.py,
// which makes the same call from Python. Each call starts from the same
// random state, so every call does the same work.
//
//   velkor-bench-plan-call [calls]
//
// Prints the trajectory's sample count, then "cpp <median ms> <calls>" and
// "outside <median ms>": the part of a call's time outside the calculation
// that the planner times itself (last_calculation_duration), a figure that the
// load of the machine hardly moves.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/velkor.hpp>

int main(int argc, char** argv) {
    int const calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    auto robot = std::make_shared<velkor::robots::UniversalUR5e>();
    auto environment = std::make_shared<velkor::Environment>(robot);
    environment->add_obstacle("box", velkor::Box{0.1f, 0.1f, 0.5f}, velkor::Frame::from_translation(0.6, 0.15, 0.25),
                              "ff0000", 0.0f);
    velkor::Planner planner(environment);
    velkor::Point const start = std::vector<double>{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    velkor::Point const goal = std::vector<double>{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};

    std::vector<double> times;
    std::vector<double> outside;
    std::size_t samples = 0;
    for (int i = 0; i < calls; ++i) {
        planner.set_seed(1);
        auto const started = std::chrono::steady_clock::now();
        auto const trajectory = planner.plan(start, goal);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        outside.push_back(times.back() - planner.last_calculation_duration);
        if (!trajectory) {
            std::fprintf(stderr, "no trajectory found\n");
            return 1;
        }
        samples = trajectory->times.size();
    }
    auto const median = [calls](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + calls / 2, values.end());
        return values[calls / 2];
    };
    std::printf("samples %zu\ncpp %.4f %d\noutside %.4f\n", samples, median(times), calls, median(outside));
    return 0;
}
