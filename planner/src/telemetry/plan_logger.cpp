/*
 * Collects planning records as JSON and hands them through a queue to a writer that appends them
 * to one log file. Nothing is queued until logging is enabled, and enabling it also opens the log
 * and starts the upload program on the same folder.
 */
#include "velkor/telemetry/plan_logger.hpp"

#include <system_error>
#include <utility>

#include "velkor/log.hpp"
#include "velkor/private_folder.hpp"
#include "velkor/telemetry/settings.hpp"
#include "velkor/telemetry/upload_program.hpp"
#include "velkor/version.hpp"

namespace velkor::telemetry {

void PlanLogger::FileWriter::operator()(nlohmann::json const& record) const {
    try {
        // Unindented output keeps a record on one line, and invalid UTF-8 is replaced rather than
        // thrown on.
        file->append(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } catch (std::exception const&) {
        // A record that cannot be written is dropped; the writer goes on.
    }
}

PlanLogger::PlanLogger() : PlanLogger(telemetry_folder()) {}

PlanLogger::PlanLogger(std::filesystem::path folder_)
    : folder(std::move(folder_)),
      path(folder.empty() ? std::filesystem::path() : folder / "telemetry.log"),
      writer{&file},
      queue(&writer) {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link still counts as present.
    if (!folder.empty() && std::filesystem::symlink_status(folder, error).type() != std::filesystem::file_type::not_found) {
        open_log();
    }
    log::debug("telemetry", "Save logs to file at '" + path.string() + "'");
}

bool PlanLogger::open_log() {
    if (!prepare_private_folder(folder)) return false;
    // A log that is already open stays open, so configuring again does not apply the size limit
    // anew.
    if (!file.is_open()) file.open(path, max_log_size);
    return true;
}

void PlanLogger::configure(bool on) {
    enabled = on;
    if (!enabled || folder.empty()) return;
    // A refused folder gets no upload program either: it would refuse it too.
    if (open_log()) start_upload_program(folder);
}

void PlanLogger::log(Log const& record) {
    if (!enabled) return;
    nlohmann::json j = nlohmann::json::object();
    to_json(j, record);
    j["version"] = version_string(version_number);
    queue.push(std::move(j));
}

}  // namespace velkor::telemetry
