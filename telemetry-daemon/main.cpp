// velkor-telemetry-daemon: uploads the planners' telemetry log once it has
// settled. Its one argument is the telemetry folder; it prints nothing.
#include <csignal>

#include "velkor/telemetry_daemon/daemon.hpp"

int main(int argc, char** argv) {
    // A peer that closes the connection must fail the upload, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    velkor::telemetry::DaemonOptions options;
    options.service_address = VELKOR_TELEMETRY_SERVICE_ADDRESS;
    int const result = velkor::telemetry::telemetry_daemon_main(argc, argv, options);
    return result < 0 ? 255 : result;
}
