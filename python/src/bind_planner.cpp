/*
 * Exposes the Planner to Python: its constructors, the overloads of plan, the loaders and the
 * tuning values. A planner is built around an environment or a robot, or comes from one of the
 * static loaders; motions can be added to it and planned by name, or passed to plan directly.
 * After a call to plan, the last_ properties describe that calculation. The class is registered
 * once in bind_planner, and each helper adds one group of members to it.
 */
#include "bindings.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "velkor/planner.hpp"

namespace velkor::python {

namespace {

using Path = std::filesystem::path;
using Start = std::optional<ExactPoint>;

// The library dereferences the environment it is given: an empty one is refused here.
void set_environment(Planner& planner, std::shared_ptr<Environment> const& environment) {
    // Thrown before the assignment, so a refused None leaves the planner with the environment it
    // had. Python sees a TypeError, the same kind that the constructors raise for None.
    if (!environment) throw py::type_error("The environment of a planner cannot be None.");
    planner.environment = environment;
}

// Environment or robot is chosen by the type of the first argument. Without none(false), None
// would convert to an empty pointer, and Planner(None, 0.01) would pick the environment overload;
// with it, no overload matches and Python raises a TypeError.
void bind_constructors(py::class_<Planner, std::shared_ptr<Planner>>& planner) {
    planner
        .def(py::init<std::shared_ptr<Environment>, double>(), py::arg("environment").none(false),
             py::arg("delta_time"), "Create a planner with an environment and a specific delta time\nparameter.")
        .def(py::init<std::shared_ptr<Robot>, double>(), py::arg("robot").none(false), py::arg("delta_time"),
             "Create a planner with the robot inside an empty environment and a\nspecific delta time parameter.")
        .def(py::init<std::shared_ptr<Environment>>(), py::arg("environment").none(false),
             "Create a planner with an environment.")
        .def(py::init<std::shared_ptr<Robot>>(), py::arg("robot").none(false),
             "Create a planner with the robot inside an empty environment.");
}

// pybind11 tries the overloads in the order defined here, first without implicit conversions and
// then once more with them, so an overload that fits exactly wins over an earlier one that needs a
// conversion. Keep that in mind when adding or moving one. The lambdas pick one C++ overload each,
// as the address of plan alone would be ambiguous.
void bind_plan(py::class_<Planner, std::shared_ptr<Planner>>& planner) {
    planner
        .def(
            "plan", [](Planner& self, Point const& start, Point const& goal) { return self.plan(start, goal); },
            py::arg("start"), py::arg("goal"))
        .def(
            "plan",
            [](Planner& self, Motion const& motion, Start const& start, Start const& goal) {
                // start and goal are optional: when left out or given as None they arrive as
                // std::nullopt. So plan(motion) uses this overload, because the one above needs
                // two arguments.
                return self.plan(motion, start, goal);
            },
            py::arg("motion").none(false), py::arg("start") = py::none(), py::arg("goal") = py::none())
        .def(
            "plan", [](Planner& self, LinearMotion const& motion) { return self.plan(motion); },
            py::arg("motion").none(false))
        .def(
            "plan", [](Planner& self, LowLevelMotion const& motion) { return self.plan(motion); },
            py::arg("motion").none(false))
        .def(
            "plan", [](Planner& self, PathFollowingMotion const& motion) { return self.plan(motion); },
            py::arg("motion").none(false))
        .def(
            "plan",
            [](Planner& self, std::string const& name, Start const& start, Start const& goal) {
                // The library's plan by name words an unknown name otherwise than
                // get_motion; from Python both raise get_motion's error.
                if (!self.motions.contains(name)) static_cast<void>(self.get_motion(name));
                // Reached only for a name found in motions, as get_motion has thrown for any
                // other.
                return self.plan(name, start, goal);
            },
            py::arg("name"), py::arg("start") = py::none(), py::arg("goal") = py::none())
        .def(
            "plan", [](Planner& self, std::vector<AnyMotion> const& motions) { return self.plan(motions); },
            py::arg("motions"));
}

// The path arguments accept a str or an os.PathLike object through the conversion in
// stl/filesystem.h. base_path has no default, so load_from_json_file always needs both.
void bind_loaders(py::class_<Planner, std::shared_ptr<Planner>>& planner) {
    planner
        .def_static(
            "load_from_json_file",
            [](Path const& file, Path const& base_path) { return Planner::load_from_json_file(file, base_path); },
            py::arg("file"), py::arg("base_path"))
        .def_static(
            "load_from_project_file", [](Path const& file) { return Planner::load_from_project_file(file); },
            py::arg("file"), "Loads a planner from a project file")
        .def_static(
            "load_from_orlith", [](std::string const& name) { return Planner::load_from_orlith(name); },
            py::arg("name"),
            "Loads a planner from a Orlith project. Make sure to have the access\ntoken set as an environment "
            "variable.");
}

// These are plain members: an assignment converts the type and stores the value, nothing more. A
// value that must be checked first needs a def_property with its own setter, like environment. The
// strings are the names Python scripts use, so renaming a C++ field doesn't change them, but
// editing a string breaks those scripts.
void bind_tuning(py::class_<Planner, std::shared_ptr<Planner>>& planner) {
    planner.def_readwrite("min_calculation_duration", &Planner::min_calculation_duration)
        .def_readwrite("max_calculation_duration", &Planner::max_calculation_duration)
        .def_readwrite("pre_collision_check_resolution", &Planner::pre_collision_check_resolution)
        .def_readwrite("pre_minimum_samples", &Planner::pre_minimum_samples)
        .def_readwrite("initial_pertubation_scale", &Planner::initial_pertubation_scale)
        .def_readwrite("pertubation_change_steps", &Planner::pertubation_change_steps)
        .def_readwrite("pertubation_scale_change", &Planner::pertubation_scale_change)
        .def_readwrite("max_optimization_steps", &Planner::max_optimization_steps)
        .def_readwrite("max_break_steps", &Planner::max_break_steps)
        .def_readwrite("meaningful_loss_improvement", &Planner::meaningful_loss_improvement);
}

}  // namespace

// The environment getter returns the shared pointer, so Python and the planner work on the same
// Environment. delta_time is read-only and can't be changed from Python once the planner exists.
void bind_planner(py::module_& module) {
    py::class_<Planner, std::shared_ptr<Planner>> planner(module, "Planner", "");
    bind_constructors(planner);
    planner
        .def_property(
            "environment", [](Planner const& self) { return self.environment; }, &set_environment,
            "The current environment to plan robot motions in")
        .def_readonly("delta_time", &Planner::delta_time,
                      "The time step for sampling the trajectories in [s]. Usually, this\nshould correspond to the "
                      "control rate of the robot.")
        .def_property_readonly("last_calculation_result",
                               [](Planner const& self) { return static_cast<Result>(self.last_calculation_result); })
        .def_readonly("last_calculation_duration", &Planner::last_calculation_duration)
        .def("set_seed", &Planner::set_seed, py::arg("seed"))
        .def("add_motion", &Planner::add_motion, py::arg("motion").none(false),
             "Add (or update when name already exists) a motion to the planner")
        .def("get_motion", &Planner::get_motion, py::arg("name"), "Get all loaded motions")
        .def(
            "load_motion_plan", [](Planner& self, Path const& file) { self.load_motion_plan(file); },
            py::arg("file"), "Load a *.velkor-plan motion plan for accelerating the planning\ncalculation.");
    bind_plan(planner);
    bind_loaders(planner);
    bind_tuning(planner);
    // The lambda returns by value, so Python gets a copy that a later call to plan doesn't change.
    planner.def_property_readonly("last_intermediate_positions",
                                  [](Planner const& self) { return self.last_intermediate_positions; });
}

}  // namespace velkor::python
