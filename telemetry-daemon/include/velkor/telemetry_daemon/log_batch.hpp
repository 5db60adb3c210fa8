#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor::telemetry {

// The upload made from the text of the telemetry log.
struct LogBatch {
    // One JSON array of the records in log order, "[]" when there are none.
    std::string body;
    // Records in the body.
    std::size_t records = 0;
    // Complete lines left out: blank ones and ones that are not a JSON object.
    std::size_t skipped_lines = 0;
    // Length of the leading part of the text made of complete lines (each
    // ended by a line feed). A last line without its line feed may still be
    // being written; it is neither sent nor counted, and stays in the log.
    std::size_t consumed_bytes = 0;
};

// Every complete line that holds one JSON object becomes one record (its text
// without surrounding white space); every other complete line is skipped.
LogBatch make_log_batch(std::string_view text);

}  // namespace velkor::telemetry
