#include "bindings.hpp"

#include "velkor/version.hpp"

namespace velkor::python {

// Signatures are generated when a function is registered: a class shows up
// under its Python name only in functions registered after it, so the order
// below follows the dependencies between the classes.
void register_module(py::module_& module) {
    module.doc() =
        "Next-Generation Motion Planning for Robots. Calculates highly time-optimized, "
        "collision-free, and jerk-constrained motions in less than 1ms.";
    module.attr("__version__") = version_string(version_number);

    bind_exceptions(module);

    bind_frame(module);
    bind_twist(module);
    bind_result(module);
    bind_element(module);

    bind_simple_shapes(module);
    bind_convex(module);
    bind_solid_shapes(module);
    bind_obstacle(module);

    bind_waypoints(module);
    bind_multi_robot_point(module);
    bind_regions(module);
    bind_sampler(module);

    bind_state(module);
    bind_trajectory(module);
    bind_robot(module);
    bind_robot_arm(module);
    bind_camera(module);

    bind_environment(module);

    bind_motions(module);
    bind_paths(module);
    bind_low_level_motion(module);
    bind_planner(module);

    py::module_ robots = add_submodule(module, "robots", "Robots sub-module of the Velkor Library.");
    bind_robots_submodule(robots);
    bind_drivers(module);
    bind_live_link(module);

    bind_trainer(module);

    bind_start_telemetry_daemon(module);

    guard_pickle_protocols(module);
}

}  // namespace velkor::python
