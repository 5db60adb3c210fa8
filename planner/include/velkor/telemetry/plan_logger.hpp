#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "velkor/telemetry/log.hpp"
#include "velkor/telemetry/log_appender.hpp"
#include "velkor/utils/task_queue.hpp"

namespace velkor::telemetry {

// The telemetry writer of one planner: records are converted on the planning
// thread and appended, one JSON line each, to "telemetry.log" by a writer
// thread of their own, so that file output never holds up planning.
class PlanLogger {
public:
    // Writes a record as one line; text that is not valid UTF-8 is written
    // with replacement characters.
    struct FileWriter {
        LogAppender* file;
        void operator()(nlohmann::json const& record) const;
    };

    // A log larger than this is emptied when a plan logger opens it.
    static constexpr std::uintmax_t max_log_size = 2097152;

    // The log in the telemetry folder of the system's temporary directory.
    PlanLogger();
    // The log "telemetry.log" in `folder`. The log is opened only when the
    // folder exists, is no symbolic link and belongs to this user.
    explicit PlanLogger(std::filesystem::path folder);
    PlanLogger(PlanLogger const&) = delete;
    PlanLogger& operator=(PlanLogger const&) = delete;

    // Switches telemetry on or off. On creates the folder, readable by its
    // owner only, when it is missing, and starts the upload program.
    void configure(bool enabled);

    // Queues the record when telemetry is on; does nothing otherwise.
    void log(Log const& record);

    bool is_enabled() const { return enabled; }

    std::filesystem::path const folder;
    std::filesystem::path const path;

private:
    // Opens the log when the folder is fit to hold it (creating the folder
    // when missing); false when the folder is refused.
    bool open_log();

    LogAppender file;
    FileWriter writer;
    utils::TaskQueue<nlohmann::json, FileWriter> queue;
    bool enabled = false;
};

}  // namespace velkor::telemetry
