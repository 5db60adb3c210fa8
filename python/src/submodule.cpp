/*
 * Creates a nested module and enters it in sys.modules under its full dotted name, where import
 * statements look first.
 */
#include "bindings.hpp"

#include <string>

namespace velkor::python {

py::module_ add_submodule(py::module_& module, char const* name, char const* doc) {
    py::module_ submodule = module.def_submodule(name, doc);
    auto const full_name = py::cast<std::string>(submodule.attr("__name__"));
    py::module_::import("sys").attr("modules")[py::str(full_name)] = submodule;
    return submodule;
}

}  // namespace velkor::python
