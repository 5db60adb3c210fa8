/*
 * Fills the `drivers` sub-module with classes taken from separately installed driver packages.
 * bind_drivers tries the packages one after another, and one that cannot be imported is skipped
 * without stopping the next.
 */
#include "bindings.hpp"

namespace velkor::python {

void export_driver_types(py::module_& drivers, std::string const& package_name,
                         std::initializer_list<char const*> class_names) {
    py::module_ package;
    try {
        package = py::module_::import(package_name.c_str());
    } catch (py::error_already_set const&) {
        return;  // not installed, or failing while it initialises
    }
    try {
        // Each package that gets this far sets these shared names again, so the last one in
        // bind_drivers' order decides what `drivers.Result` refers to.
        for (char const* name : {"Action", "ControllerStatus", "FutureResult", "Result", "Trigger"}) {
            drivers.attr(name) = package.attr(name);
        }
        // Reached only if all the common names were found: a package lacking `Trigger` does not
        // get its driver class exported.
        for (char const* name : class_names) {
            drivers.attr(name) = package.attr(name);
        }
    } catch (py::error_already_set const&) {
        // An incomplete package: what was copied so far stays.
    }
}

void bind_drivers(py::module_& module) {
    py::module_ drivers = add_submodule(module, "drivers", "Drivers sub-module of the Velkor Motion Library.");
    export_driver_types(drivers, "velkor_driver_abb", {"ABBDriver"});
    export_driver_types(drivers, "velkor_driver_doosan", {"DoosanDriver"});
    export_driver_types(drivers, "velkor_driver_fanuc", {"FanucDriver"});
    export_driver_types(drivers, "velkor_driver_franka", {"FrankaDriver"});
    export_driver_types(drivers, "velkor_driver_kuka", {"KukaDriver"});
    export_driver_types(drivers, "velkor_driver_simulated", {"SimulatedDriver"});
    export_driver_types(drivers, "velkor_driver_universal", {"UniversalDriver"});
    export_driver_types(drivers, "velkor_driver_yaskawa", {"YaskawaDriver"});
}

}  // namespace velkor::python
