#include "bindings.hpp"

// The entry point PyInit_velkor: the binding layer checks the interpreter
// version and turns failures of the registration into an ImportError.
PYBIND11_MODULE(velkor, module) {
    velkor::python::register_module(module);
}
