#include "bindings.hpp"

#include <algorithm>
#include <string>

namespace velkor::python {

namespace {

bool starts_with(std::string const& text, std::string const& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool belongs_to_velkor(py::handle type) {
    auto const module_name = py::cast<std::string>(type.attr("__module__"));
    return module_name == "velkor" || starts_with(module_name, "velkor.");
}

bool is_bound_class(py::handle value) {
    return PyType_Check(value.ptr()) &&
           py::detail::get_type_info(reinterpret_cast<PyTypeObject*>(value.ptr())) != nullptr &&
           belongs_to_velkor(value);
}

// Pickle protocols 0 and 1 reduce an object through its base class
// pybind11_object, whose allocation aborts the process instead of raising.
// Reducing those protocols as protocol 2 does (copyreg.__newobj__ with the
// object's state) gives pickles that load fine under every protocol, and a
// TypeError for classes that cannot be pickled at all.
void reduce_with_protocol_two_at_least(py::handle type) {
    py::setattr(type, "__reduce_ex__",
                py::cpp_function(
                    [](py::object const& self, int protocol) {
                        py::object const object_type = py::reinterpret_borrow<py::object>(
                            reinterpret_cast<PyObject*>(&PyBaseObject_Type));
                        return object_type.attr("__reduce_ex__")(self, std::max(protocol, 2));
                    },
                    py::name("__reduce_ex__"), py::is_method(type), py::arg("protocol")));
}

std::string text_attribute(py::handle value, char const* name) {
    return py::cast<std::string>(value.attr(name));
}

// The values of a module's or a class's namespace.
py::list namespace_values(py::handle scope) {
    return py::list(py::module_::import("builtins").attr("vars")(scope).attr("values")());
}

// A class and the classes nested in it (those whose qualified name extends its own).
void visit_class(py::handle type) {
    reduce_with_protocol_two_at_least(type);
    std::string const prefix = text_attribute(type, "__qualname__") + ".";
    for (py::handle value : namespace_values(type)) {
        if (is_bound_class(value) && starts_with(text_attribute(value, "__qualname__"), prefix)) {
            visit_class(value);
        }
    }
}

// The classes of a module and of its sub-modules (whose names extend its own).
void visit_module(py::handle module) {
    std::string const prefix = text_attribute(module, "__name__") + ".";
    for (py::handle value : namespace_values(module)) {
        if (is_bound_class(value)) {
            visit_class(value);
        } else if (PyModule_Check(value.ptr()) && starts_with(text_attribute(value, "__name__"), prefix)) {
            visit_module(value);
        }
    }
}

}  // namespace

void guard_pickle_protocols(py::module_& module) {
    visit_module(module);
}

}  // namespace velkor::python
