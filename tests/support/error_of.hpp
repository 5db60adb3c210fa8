#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <velkor/error.hpp>

namespace velkor::testing {

// The VelkorError that `run` throws; a test failure (and an empty error)
// when it throws none.
inline VelkorError error_of(std::function<void()> const& run) {
    try {
        run();
    } catch (VelkorError const& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return VelkorError("", "");
}

}  // namespace velkor::testing
