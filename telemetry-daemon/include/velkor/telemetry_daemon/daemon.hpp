#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "velkor/telemetry_daemon/idle_wait.hpp"
#include "velkor/telemetry_daemon/wait_clock.hpp"

namespace velkor::telemetry {

// Results of one daemon run (the program exits with them; -1 as status 255).
inline constexpr int daemon_uploaded = 0;          // log uploaded, accepted and emptied
inline constexpr int daemon_another_instance = 1;  // another daemon alive, or the pid file unusable
inline constexpr int daemon_failed = -1;           // wrong arguments, no log, or upload failed

inline constexpr char const* pid_file_name = "telemetry.pid";
inline constexpr char const* log_file_name = "telemetry.log";

struct DaemonOptions {
    // HTTPS base address of the telemetry service (scheme and host, no path).
    std::string service_address;
    IdleRules idle_rules;
    // The clock of the idle wait; the real file-system clock when null.
    WaitClock* clock = nullptr;
    // Receives one line about each upload that left log lines out; the
    // program passes nothing, since it prints nothing.
    std::function<void(std::string const&)> note;
};

// One run on the telemetry folder: take the pid file, wait for the log to
// settle, upload its records and remove them from the log once accepted.
// Records appended meanwhile stay in the log for the next run.
int run_telemetry_daemon(std::filesystem::path const& folder, DaemonOptions const& options);

// The program's entry: exactly one argument, the telemetry folder.
int telemetry_daemon_main(int argc, char const* const* argv, DaemonOptions const& options);

}  // namespace velkor::telemetry
