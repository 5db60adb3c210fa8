// A program of one's own: the umbrella header, a catalogue model, and the
// installed library. Plans one joint motion and prints its duration.
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/velkor.hpp>

#include <iostream>
#include <memory>

int main() {
    auto robot = std::make_shared<velkor::robots::UniversalUR5e>();
    auto environment = std::make_shared<velkor::Environment>(robot);
    velkor::Planner planner(environment);
    auto const trajectory = planner.plan({-1.0, -1.2, 1.5, -1.9, -1.57, 0.0}, {1.0, -1.2, 1.5, -1.9, -1.57, 0.0});
    if (!trajectory) {
        std::cerr << "velkor " << velkor::version_string() << ": no trajectory\n";
        return 1;
    }
    std::cout << "velkor " << velkor::version_string() << ": a trajectory of " << trajectory->duration << " s\n";
    return 0;
}
