#include "velkor/log.hpp"

#include <cstdio>
#include <cstdlib>

namespace velkor::log {

namespace {
// ASCII letters only: std::tolower follows the C locale, which a host program
// (the Python interpreter, for one) may have set before the library loads, and
// a Turkish one lowers I to a dotless i, so that "INFO" would match nothing.
std::string lowered(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void emit(int line_level, std::string const& module, std::string const& message) {
    if (level > line_level) return;
    async_printer.push(Log{line_level, "[velkor." + module + "] " + message});
}
}  // namespace

int level_from_environment() {
    char const* value = std::getenv("VELKOR_LOG_LEVEL");
    if (value == nullptr) return 2;
    std::string const name = lowered(value);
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
