#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velkor::telemetry::testing {

// A child process that sleeps until it is killed with the object.
class LiveChild {
public:
    LiveChild();
    LiveChild(LiveChild const&) = delete;
    LiveChild& operator=(LiveChild const&) = delete;
    ~LiveChild();
    pid_t pid() const { return id; }

private:
    pid_t id;
};

// The id of a child that has ended and been reaped: no process has it now
// (until the system hands it out again, which takes a full round of ids).
pid_t finished_pid();

// How a program ended and what it wrote to standard output and error.
struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string output;
};

// Runs `program` with `arguments` (and an empty environment, as the planner
// starts the daemon) and waits for it.
ProgramRun run_program(std::string const& program, std::vector<std::string> const& arguments);

}  // namespace velkor::telemetry::testing
