#include "bindings.hpp"

#include <algorithm>
#include <string>

namespace velkor::python {

namespace {

bool belongs_to_velkor(py::handle type) {
    auto const module_name = py::cast<std::string>(type.attr("__module__"));
    return module_name == "velkor" || module_name.rfind("velkor.", 0) == 0;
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

void visit(py::handle scope) {
    for (auto item : py::reinterpret_borrow<py::dict>(scope.attr("__dict__"))) {
        py::handle const value = item.second;
        if (is_bound_class(value)) {
            reduce_with_protocol_two_at_least(value);
            visit(value);  // nested classes
        } else if (PyModule_Check(value.ptr()) && value.ptr() != scope.ptr()) {
            visit(value);
        }
    }
}

}  // namespace

void guard_pickle_protocols(py::module_& module) {
    visit(module);
}

}  // namespace velkor::python
