#pragma once

#include <string>

namespace velkor::python::module_log {

// The module's own logger, beside the library's: its own level (read from
// VELKOR_LOG_LEVEL when the module is loaded, that is, imported) and its own
// printer thread, so that lines of the Python layer never wait for the
// library's queue. Lines below the level are dropped before they are queued.
void debug(std::string const& module, std::string const& message);
void info(std::string const& module, std::string const& message);
void warn(std::string const& module, std::string const& message);
void error(std::string const& module, std::string const& message);

}  // namespace velkor::python::module_log
