#pragma once

#include <string>

#include "velkor/utils/task_queue.hpp"

namespace velkor::log {

// One queued line: level 0 debug, 1 info, 2 warn, 3 error.
struct Log {
    int level;
    std::string message;
};

// Prints one record to standard output, coloured by level.
struct LogPrinter {
    std::string error = "\x1b[1;31m";
    std::string warning = "\x1b[1;33m";
    std::string info = "\x1b[34m";
    std::string debug = "\x1b[37m";
    std::string reset = "\x1b[0m";

    void operator()(Log record) const;
};

// The level VELKOR_LOG_LEVEL selects ("debug", "info", "warn", "error" in any
// case); unset or anything else gives warn (2).
int level_from_environment();

// Read once when the library is loaded; lines below it are neither built nor queued.
extern int level;
extern LogPrinter log_printer;
extern utils::TaskQueue<Log, LogPrinter> async_printer;

void debug(std::string const& module, std::string const& message);
void info(std::string const& module, std::string const& message);
void warn(std::string const& module, std::string const& message);
void error(std::string const& module, std::string const& message);

}  // namespace velkor::log
