#include "velkor/telemetry_daemon/daemon.hpp"

#include <optional>

#include "velkor/private_folder.hpp"
#include "velkor/telemetry_daemon/log_batch.hpp"
#include "velkor/telemetry_daemon/log_file.hpp"
#include "velkor/telemetry_daemon/log_upload.hpp"
#include "velkor/telemetry_daemon/pid_file.hpp"

namespace velkor::telemetry {

namespace {

int run(std::filesystem::path const& folder, DaemonOptions const& options) {
    if (!options.idle_rules.valid()) return daemon_failed;
    // A missing folder means the pid file cannot be written: status 1, and nothing is created.
    if (!usable_private_folder(folder)) return daemon_another_instance;
    auto const pid_file = acquire_pid_file(folder / pid_file_name);
    if (!pid_file) return daemon_another_instance;

    auto const log_path = folder / log_file_name;
    FileSystemClock system_clock;
    wait_for_idle_log(log_path, options.idle_rules, options.clock ? *options.clock : system_clock);

    auto const snapshot = LogSnapshot::take(log_path);
    if (!snapshot) {
        discard_log(log_path);
        return daemon_failed;
    }
    auto const batch = make_log_batch(snapshot->text());
    if (!upload_log(options.service_address, batch.body)) return daemon_failed;

    // Only what was read goes: records appended since then stay for the next run.
    snapshot->remove_prefix(batch.consumed_bytes);
    if (batch.skipped_lines > 0 && options.note) {
        options.note("Uploaded " + std::to_string(batch.records) + " telemetry records; skipped " +
                     std::to_string(batch.skipped_lines) + " blank or malformed lines.");
    }
    return daemon_uploaded;
}

}  // namespace

int run_telemetry_daemon(std::filesystem::path const& folder, DaemonOptions const& options) {
    // Nothing may end the daemon other than through its results.
    try {
        return run(folder, options);
    } catch (...) {
        return daemon_failed;
    }
}

int telemetry_daemon_main(int argc, char const* const* argv, DaemonOptions const& options) {
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) return daemon_failed;
    return run_telemetry_daemon(argv[1], options);
}

}  // namespace velkor::telemetry
