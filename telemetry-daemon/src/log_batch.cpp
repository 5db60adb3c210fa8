#include "velkor/telemetry_daemon/log_batch.hpp"

#include <nlohmann/json.hpp>

namespace velkor::telemetry {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    auto const first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A record is one JSON object and nothing else: the line goes into the body
// verbatim, so a byte-order mark before it or a NUL byte after it (both of
// which the parser passes over) would make the whole body invalid. Checking
// without building the value keeps a deep or huge line cheap.
bool is_record(std::string_view line) {
    return line.front() == '{' && line.back() == '}' && line.find('\0') == std::string_view::npos &&
           nlohmann::json::accept(line);
}

}  // namespace

LogBatch make_log_batch(std::string_view text) {
    LogBatch batch;
    batch.body.push_back('[');
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        auto const line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || !is_record(line)) {
            ++batch.skipped_lines;
            continue;
        }
        if (batch.records > 0) batch.body += ',';
        batch.body += line;
        ++batch.records;
    }
    batch.body += ']';
    batch.consumed_bytes = start;
    return batch;
}

}  // namespace velkor::telemetry
