/*
 * Captures the VelkorError thrown by a callable as a value, so that tests can compare its fields.
 * Both public functions go through caught, which also checks the error's type, and each reports a
 * missing throw itself. Failures are non-fatal and carry the caller's source location instead of a
 * line in here.
 */
#include "support/error_of.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace velkor::testing {

namespace {

// The error `call` throws, if any, checked for the type its category promises.
std::optional<VelkorError> caught(std::function<void()> const& call, std::source_location const& where) {
    // Exceptions of other types are not caught and pass on to the test.
    try {
        call();
    } catch (VelkorError const& error) {
        // The type has to be checked here, because the return below copies only the VelkorError
        // part of a derived error.
        if (error.category == "project" && dynamic_cast<VelkorLoadProjectError const*>(&error) == nullptr) {
            ADD_FAILURE_AT(where.file_name(), int(where.line()))
                << "a project error that is no VelkorLoadProjectError: " << error.message;
        }
        return error;
    }
    return std::nullopt;
}

}  // namespace

VelkorError error_of(std::function<void()> const& call, std::source_location where) {
    if (auto error = caught(call, where)) return *error;
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << "no VelkorError thrown";
    return VelkorError("", "");
}

void expect_error(std::function<void()> const& call, std::string const& category, std::string const& message,
                  std::source_location where) {
    auto const error = caught(call, where);
    if (!error) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "no VelkorError thrown, expected\n  " << category << ": " << message;
    } else if (error->category != category || error->message != message) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "expected\n  " << category << ": " << message << "\nactual\n  " << error->category << ": "
            << error->message;
    }
}

}  // namespace velkor::testing
