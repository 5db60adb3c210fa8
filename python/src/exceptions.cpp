#include "bindings.hpp"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "velkor/error.hpp"

namespace velkor::python {

namespace {

// The Python types of the library's errors, as registered below.
PyObject* velkor_error_type = nullptr;
PyObject* load_project_error_type = nullptr;

// The Python type that the translators give `error`.
PyObject* python_type(std::exception const& error) {
    if (dynamic_cast<VelkorLoadProjectError const*>(&error) != nullptr) return load_project_error_type;
    if (dynamic_cast<VelkorError const*>(&error) != nullptr) return velkor_error_type;
    if (dynamic_cast<std::bad_alloc const*>(&error) != nullptr) return PyExc_MemoryError;
    if (dynamic_cast<std::out_of_range const*>(&error) != nullptr) return PyExc_IndexError;
    if (dynamic_cast<std::overflow_error const*>(&error) != nullptr) return PyExc_OverflowError;
    bool const value_error = dynamic_cast<std::domain_error const*>(&error) != nullptr ||
                             dynamic_cast<std::invalid_argument const*>(&error) != nullptr ||
                             dynamic_cast<std::length_error const*>(&error) != nullptr ||
                             dynamic_cast<std::range_error const*>(&error) != nullptr;
    return value_error ? PyExc_ValueError : PyExc_RuntimeError;
}

// Error texts can hold bytes that are no UTF-8: a file name, or the piece of
// a document that the JSON parser stopped at. Python cannot make a string of
// such a text and would raise the error with an empty message; here it is
// decoded with replacement characters and raised as the same Python type.
// Texts in UTF-8 are passed on to the other translators.
void translate_undecodable_text(std::exception_ptr caught) {
    try {
        if (caught) std::rethrow_exception(caught);
    } catch (py::error_already_set const&) {
        throw;
    } catch (py::builtin_exception const&) {
        throw;
    } catch (std::exception const& error) {
        char const* text = error.what();
        auto const size = static_cast<Py_ssize_t>(std::strlen(text));
        py::object strict = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(text, size, nullptr));
        if (strict) throw;
        PyErr_Clear();
        py::object const replaced = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(text, size, "replace"));
        if (!replaced) throw py::error_already_set();
        PyErr_SetObject(python_type(error), replaced.ptr());
    }
}

}  // namespace

// Translators are tried newest first: the project-loading error is registered
// after VelkorError so that it never surfaces as VelkorError. Both Python
// types derive from Exception directly. The translator of undecodable texts
// comes last, so that it sees every error first.
void bind_exceptions(py::module_& module) {
    velkor_error_type = py::register_exception<VelkorError>(module, "VelkorError", PyExc_Exception).ptr();

    py::module_ exceptions = add_submodule(module, "exceptions", "Exceptions sub-module of the Velkor Library.");
    exceptions.attr("VelkorError") = module.attr("VelkorError");
    load_project_error_type =
        py::register_exception<VelkorLoadProjectError>(exceptions, "VelkorLoadProjectError", PyExc_Exception).ptr();
    py::register_exception_translator(&translate_undecodable_text);
}

}  // namespace velkor::python
