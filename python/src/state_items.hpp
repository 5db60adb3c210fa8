#pragma once

#include <string>

#include <pybind11/pybind11.h>

namespace velkor::python {

namespace py = pybind11;

// Item `index` of a pickled state, converted as an argument would be (an int
// is taken for a float). A short tuple raises IndexError; an item of the wrong
// kind raises RuntimeError naming the Python type found.
template <typename T>
T state_item(py::tuple const& state, std::size_t index) {
    py::object const item = state[index];
    try {
        return py::cast<T>(item);
    } catch (py::cast_error const&) {
        throw std::runtime_error("Item " + std::to_string(index) + " of the pickled state cannot be read from a '" +
                                 py::cast<std::string>(item.get_type().attr("__name__")) + "'.");
    }
}

}  // namespace velkor::python
