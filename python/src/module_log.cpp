#include "module_log.hpp"

#include "velkor/log.hpp"
#include "velkor/utils/task_queue.hpp"

namespace velkor::python::module_log {

namespace {

// Built in this order when the interpreter loads the module and destroyed in
// reverse at exit, so the printer outlives the thread that calls it. The
// thread never calls into Python.
int const level = log::level_from_environment();
log::LogPrinter printer;
utils::TaskQueue<log::Log, log::LogPrinter> queue(&printer);

void emit(int line_level, std::string const& module, std::string const& message) {
    if (level > line_level) return;
    queue.push(log::Log{line_level, "[velkor." + module + "] " + message});
}

}  // namespace

void debug(std::string const& module, std::string const& message) { emit(0, module, message); }
void info(std::string const& module, std::string const& message) { emit(1, module, message); }
void warn(std::string const& module, std::string const& message) { emit(2, module, message); }
void error(std::string const& module, std::string const& message) { emit(3, module, message); }

}  // namespace velkor::python::module_log
