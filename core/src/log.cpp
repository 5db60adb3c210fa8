/*
 * Drops log lines below a threshold, tags the rest with their module and queues them for printing
 * to standard output. The four public functions differ only in the number they pass to emit, which
 * pushes a record onto async_printer; LogPrinter later colours it by that number.
 */
#include "velkor/log.hpp"

#include <cstdio>
#include <cstdlib>

#include "ascii_case.hpp"

namespace velkor::log {

namespace {
void emit(int line_level, std::string const& module, std::string const& message) {
    // At threshold 2, lines of level 0 and 1 end here, before the tagged text is built.
    if (level > line_level) return;
    async_printer.push(Log{line_level, "[velkor." + module + "] " + message});
}
}  // namespace

int level_from_environment() {
    char const* value = std::getenv("VELKOR_LOG_LEVEL");
    // Unset and unrecognised values alike give 2, so warnings and errors are shown.
    if (value == nullptr) return 2;
    std::string const name = detail::ascii_lower(value);
    if (name == "debug") return 0;
    if (name == "info") return 1;
    if (name == "warn") return 2;
    if (name == "error") return 3;
    return 2;
}

void LogPrinter::operator()(Log record) const {
    std::string line;
    switch (record.level) {
        case 0: line = debug + record.message + reset; break;
        case 2: line = warning + record.message + reset; break;
        case 3: line = error + record.message + reset; break;
        default: line = record.message; break;
    }
    // The newline is joined on first so that one fwrite carries the whole line.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Initialised in this order when the library loads and destroyed in reverse at
// exit, so the printer outlives the thread that calls it.
int level = level_from_environment();
LogPrinter log_printer;
utils::TaskQueue<Log, LogPrinter> async_printer(&log_printer);

void debug(std::string const& module, std::string const& message) { emit(0, module, message); }
void info(std::string const& module, std::string const& message) { emit(1, module, message); }
void warn(std::string const& module, std::string const& message) { emit(2, module, message); }
void error(std::string const& module, std::string const& message) { emit(3, module, message); }

}  // namespace velkor::log
