// The main example: a UR5e on a table picks up at a pose behind a box. The
// robot starts at a joint position, moves around the box and comes down onto
// the goal pose along a straight approach of 10 cm. The program prints the
// outcome and a few samples, and saves the whole trajectory as JSON.
//
//   velkor-example [output file]
//
// Without an output file the trajectory goes into the build folder, never
// into the source tree.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/velkor.hpp>

namespace {

void print_samples(velkor::Trajectory const& trajectory, std::size_t rows) {
    std::printf("%9s", "time [s]");
    for (std::size_t j = 0; j < trajectory.degrees_of_freedom; ++j) std::printf("  %8s", ("q" + std::to_string(j + 1)).c_str());
    std::printf("\n");
    std::size_t const count = trajectory.times.size();
    for (std::size_t r = 0; r < rows && count > 0; ++r) {
        std::size_t const k = rows == 1 ? 0 : (count - 1) * r / (rows - 1);
        std::printf("%9.3f", trajectory.times[k]);
        for (double const q : trajectory.positions[k]) std::printf("  %8.4f", q);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    using velkor::Frame;
    std::filesystem::path const output =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(VELKOR_EXAMPLE_OUTPUT_DIR) / "velkor-example-trajectory.json";

    try {
        auto robot = std::make_shared<velkor::robots::UniversalUR5e>();
        auto environment = std::make_shared<velkor::Environment>(robot);
        environment->add_obstacle("table", velkor::Box{1.6f, 1.6f, 0.05f}, Frame::from_translation(0.0, 0.0, -0.03),
                                  "8b8b8b", 0.0f);
        environment->add_obstacle("box", velkor::Box{0.12f, 0.12f, 0.5f}, Frame::from_translation(0.62, 0.15, 0.25),
                                  "d04040", 0.0f);

        // Start with the tool on one side of the box; pick up on the other,
        // tool pointing down, 25 cm above the table.
        std::vector<double> const start{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
        Frame const pick = Frame::from_euler(0.35, 0.45, 0.25, 3.14159265358979, 0.0, 0.0);

        velkor::Motion motion("pick", robot, start, velkor::CartesianWaypoint(pick));
        velkor::LinearSection approach;
        approach.offset = Frame::from_translation(0.0, 0.0, -0.10);  // from 10 cm above, in the tool frame
        approach.smooth_transition = false;
        motion.linear_approach = approach;

        velkor::Planner planner(environment);
        planner.set_seed(1);
        auto const started = std::chrono::steady_clock::now();
        auto const trajectory = planner.plan(motion);
        double const elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

        std::cout << "Motion 'pick' of a UR5e around a box onto a pose with a 10 cm approach\n";
        if (!trajectory) {
            std::cout << "success:            no (no collision-free trajectory found)\n";
            return 1;
        }
        Frame const reached = robot->calculate_tcp(trajectory->positions.back());
        std::cout << "success:            yes\n";
        std::printf("planning time:      %.2f ms\n", elapsed);
        std::printf("duration:           %.3f s in %zu samples of %.3f s\n", trajectory->duration,
                    trajectory->times.size(), planner.delta_time);
        std::printf("goal pose error:    %.2e m, %.2e rad\n", reached.translational_distance(pick),
                    reached.angular_distance(pick));
        print_samples(*trajectory, 8);
        trajectory->to_json_file(output);
        std::cout << "trajectory saved to " << std::filesystem::absolute(output).string() << "\n";
        return 0;
    } catch (velkor::VelkorError const& error) {
        std::cerr << "planning failed: " << error.message << "\n";
        return 1;
    }
}
