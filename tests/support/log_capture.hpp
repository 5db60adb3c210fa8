#pragma once

#include <string>
#include <vector>

namespace velkor::testing {

// Redirects standard output into a temporary file for the object's lifetime,
// with the library's log level at `level` (2 warn, 1 info, 0 debug), so that
// a test can read the log lines the library prints from its printer thread.
// Output that is not a log line (a test failure's message, say) is passed on
// to the real standard output when the capture ends.
class LogCapture {
public:
    explicit LogCapture(int level = 2);
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;
    ~LogCapture();

    // The log lines printed since the capture began, "[velkor.<module>] <message>"
    // without colour codes. Waits until every line queued before the call is out.
    std::vector<std::string> lines();
    // Everything written to standard output since the capture began, log
    // lines and anything else.
    std::string output();

private:
    std::string contents() const;
    // Queues a marker line and waits until the printer has written it; the
    // printer keeps the queue's order, so every earlier line is out as well.
    bool drain();

    int file = -1;
    int saved_stdout = -1;
    int saved_level = 0;
    int markers = 0;
};

}  // namespace velkor::testing
