#include "bindings.hpp"

#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "module_log.hpp"
#include "telemetry_service.hpp"
#include "velkor/telemetry_daemon/daemon.hpp"

namespace velkor::python {

namespace {

// One run of the upload program's logic in this process, on the folder that
// is the interpreter's one argument. It waits and uploads on the caller's
// thread; the pid file names this process while it runs.
int start_telemetry_daemon() {
    auto const arguments = py::module_::import("sys").attr("argv").cast<std::vector<std::string>>();
    if (arguments.size() != 2) return telemetry::daemon_failed;
    telemetry::DaemonOptions options;
    options.service_address = telemetry_service_address();
    options.note = [](std::string const& line) { module_log::info("telemetry", line); };
    return telemetry::run_telemetry_daemon(arguments[1], options);
}

}  // namespace

void bind_start_telemetry_daemon(py::module_& module) {
    module.def("start_telemetry_daemon", &start_telemetry_daemon);
}

}  // namespace velkor::python
