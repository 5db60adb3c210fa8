#pragma once

#include <initializer_list>
#include <string>

#include <pybind11/pybind11.h>

namespace velkor::python {

namespace py = pybind11;

// Binds the whole API into the module `velkor`, in registration order.
void register_module(py::module_& module);

// A sub-module "velkor.<name>" with its docstring, set as attribute of the
// module and entered in sys.modules so that `import velkor.<name>` works.
py::module_ add_submodule(py::module_& module, char const* name, char const* doc);

// `VelkorError`, the sub-module `exceptions` and `VelkorLoadProjectError`,
// with the translators of the library's errors.
void bind_exceptions(py::module_& module);

// The sub-module `drivers` with the types of every installed driver package.
void bind_drivers(py::module_& module);

// Copies the common driver names and `class_names` from the package into
// `drivers`; stops silently at the first Python error.
void export_driver_types(py::module_& drivers, std::string const& package_name,
                         std::initializer_list<char const*> class_names);

// Gives every class bound so far a __reduce_ex__ that pickles protocols 0
// and 1 the way protocol 2 does. Runs last, over the module, its sub-modules
// and nested classes.
void guard_pickle_protocols(py::module_& module);

void bind_frame(py::module_& module);
void bind_twist(py::module_& module);
void bind_result(py::module_& module);
void bind_element(py::module_& module);
// Box and Capsule; then Cylinder, DepthMap and Sphere (FileReference and Convex
// come between the two groups in registration order).
void bind_simple_shapes(py::module_& module);
void bind_convex(py::module_& module);
void bind_solid_shapes(py::module_& module);
// Obstacle and the implicit conversions of every shape into one.
void bind_obstacle(py::module_& module);
// Waypoint and CartesianWaypoint with their conversions from a list of floats and a Frame.
void bind_waypoints(py::module_& module);
// MultiRobotPoint with its conversion from a dictionary keyed by robots.
void bind_multi_robot_point(py::module_& module);
// Region, CartesianRegionBound and CartesianRegion.
void bind_regions(py::module_& module);
void bind_sampler(py::module_& module);
// Intrinsics and Camera.
void bind_camera(py::module_& module);
// CameraStream (values exported into the module), Orlith, Orlith.Action and Orlith.Events.
void bind_live_link(py::module_& module);
void bind_start_telemetry_daemon(py::module_& module);

void bind_state(py::module_& module);
// Trajectory with its text form, length and pickling.
void bind_trajectory(py::module_& module);
void bind_robot(py::module_& module);
void bind_robot_arm(py::module_& module);
void bind_environment(py::module_& module);
// DualArm, the catalogue models, the YuMi with its arm and CustomRobot with
// JointType, into the sub-module `robots`.
void bind_robots_submodule(py::module_& robots);
// LinearSection with its Approximation, Motion and LinearMotion.
void bind_motions(py::module_& module);
// PathType with LinearPath, CircularPath, BlendedPath and ArbitraryPath, then PathFollowingMotion.
void bind_paths(py::module_& module);
// LowLevelMotion with its three enumerations.
void bind_low_level_motion(py::module_& module);
void bind_planner(py::module_& module);
// Trainer with its nested Result.
void bind_trainer(py::module_& module);

// The keyword argument `origin` defaulting to the identity frame, shown as
// "Frame()". Each call makes a new default object.
py::arg_v frame_default_arg();

}  // namespace velkor::python
