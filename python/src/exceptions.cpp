#include "bindings.hpp"

#include "velkor/error.hpp"

namespace velkor::python {

// Translators are tried newest first: the project-loading error is registered
// after VelkorError so that it never surfaces as VelkorError. Both Python
// types derive from Exception directly.
void bind_exceptions(py::module_& module) {
    py::register_exception<VelkorError>(module, "VelkorError", PyExc_Exception);

    py::module_ exceptions = add_submodule(module, "exceptions", "Exceptions sub-module of the Velkor Library.");
    exceptions.attr("VelkorError") = module.attr("VelkorError");
    py::register_exception<VelkorLoadProjectError>(exceptions, "VelkorLoadProjectError", PyExc_Exception);
}

}  // namespace velkor::python
