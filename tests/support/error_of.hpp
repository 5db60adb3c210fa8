#pragma once

#include <functional>
#include <source_location>
#include <string>

#include <velkor/error.hpp>

namespace velkor::testing {

// The VelkorError that `call` throws; a test failure at the caller's line, and
// an error of empty category and message, when it throws none. An error of
// the category "project" must be a VelkorLoadProjectError, which callers
// catch by its type.
VelkorError error_of(std::function<void()> const& call, std::source_location where = std::source_location::current());

// Expects `call` to throw a VelkorError of `category` with exactly `message`;
// a failure names the caller's line and both errors.
void expect_error(std::function<void()> const& call, std::string const& category, std::string const& message,
                  std::source_location where = std::source_location::current());

}  // namespace velkor::testing
