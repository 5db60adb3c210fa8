/*
 * Captures standard output at descriptor level, so text from printf and from the library's printer
 * thread lands in one unlinked temporary file. Reading starts with drain(), which logs a numbered
 * marker and polls the file until it shows up; lines() and output() throw when it does not. The
 * destructor restores descriptor and level, then replays whatever was neither a log line nor a
 * marker.
 */
#include "support/log_capture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include <velkor/log.hpp>

#include "support/wait_until.hpp"

namespace velkor::testing {

namespace {

std::string const marker_text = "log capture marker ";

std::string without_colours(std::string const& line) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t const end = line.find('m', i);
            // A colour code without its closing m swallows the rest of the line.
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        plain += line[i];
    }
    return plain;
}

bool is_log_line(std::string const& line) { return line.rfind("[velkor.", 0) == 0; }

bool is_marker(std::string const& line) { return line.find(marker_text) != std::string::npos; }

}  // namespace

LogCapture::LogCapture(int level) {
    char const* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/velkor-log-XXXXXX";
    // mkstemp writes the chosen name into `path`, which the unlink then removes; the open
    // descriptor keeps the file alive.
    file = ::mkstemp(path.data());
    if (file < 0) throw std::runtime_error("Could not create a file for the captured log.");
    ::unlink(path.c_str());
    // Text buffered before the capture must leave now, or it would be flushed into the file.
    std::fflush(stdout);
    saved_stdout = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    saved_level = log::level;
    log::level = level;
}

LogCapture::~LogCapture() {
    // Queued lines have to be written while standard output is still the file; a timeout is
    // ignored here.
    drain();
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    log::level = saved_level;
    std::istringstream text(contents());
    for (std::string line; std::getline(text, line);) {
        std::string const plain = without_colours(line);
        if (!is_log_line(plain) && !is_marker(plain)) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    ::close(file);
}

std::string LogCapture::contents() const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    // pread keeps its own offset. The redirected descriptor shares the file position, so a plain
    // read with seeks would move the place where output is written.
    for (ssize_t n; (n = ::pread(file, buffer, sizeof buffer, offset)) > 0; offset += n) text.append(buffer, std::size_t(n));
    return text;
}

bool LogCapture::drain() {
    std::string const marker = marker_text + std::to_string(++markers);
    log::error("test", marker);
    return wait_until([&] {
        std::string const text = contents();
        std::size_t const at = text.find(marker);
        // The newline after the marker shows that its whole line has arrived.
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    });
}

std::vector<std::string> LogCapture::lines() {
    if (!drain()) throw std::runtime_error("The log printer did not write the captured lines in time.");
    std::vector<std::string> result;
    std::istringstream text(contents());
    for (std::string line; std::getline(text, line);) {
        std::string const plain = without_colours(line);
        if (is_log_line(plain) && !is_marker(plain)) result.push_back(plain);
    }
    return result;
}

std::string LogCapture::output() {
    if (!drain()) throw std::runtime_error("The log printer did not write the captured lines in time.");
    std::fflush(stdout);
    return contents();
}

}  // namespace velkor::testing
