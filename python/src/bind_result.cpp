#include "bindings.hpp"

#include "velkor/result.hpp"

namespace velkor::python {

// An arithmetic enumeration: members compare and combine as their integers.
// Every member is also an attribute of the module.
void bind_result(py::module_& module) {
    py::enum_<Result>(module, "Result", py::arithmetic())
        .value("Working", Working)
        .value("Finished", Finished)
        .value("UnknownError", UnknownError)
        .value("InvalidInputError", InvalidInputError)
        .value("StartInCollisionError", StartInCollisionError)
        .value("GoalInCollisionError", GoalInCollisionError)
        .export_values();
}

}  // namespace velkor::python
