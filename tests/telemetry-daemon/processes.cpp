/*
 * Forks the children the tests need: one that sleeps until its object is destroyed, one that has
 * already ended, and one that runs a program with its output captured. The parent reaps each with
 * waitpid, since an unreaped child stays a zombie whose id kill() still finds.
 */
#include "processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace velkor::telemetry::testing {

LiveChild::LiveChild() : id(::fork()) {
    if (id < 0) throw std::runtime_error("fork failed");
    // The child never leaves this loop, so it cannot return into the test code.
    if (id == 0) {
        while (true) ::pause();
    }
}

LiveChild::~LiveChild() {
    ::kill(id, SIGKILL);
    ::waitpid(id, nullptr, 0);
}

pid_t finished_pid() {
    pid_t const id = ::fork();
    if (id < 0) throw std::runtime_error("fork failed");
    // _exit skips exit handlers and stdio flushing, which would otherwise repeat the parent's
    // buffered output.
    if (id == 0) ::_exit(0);
    ::waitpid(id, nullptr, 0);
    return id;
}

ProgramRun run_program(std::string const& program, std::vector<std::string> const& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* no_environment[] = {nullptr};
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
    pid_t const id = ::fork();
    if (id < 0) throw std::runtime_error("fork failed");
    if (id == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execve(program.c_str(), argv.data(), no_environment);
        ::_exit(127);
    }
    ::close(output[1]);
    // Reading ends only when no write end is open, hence the parent's close above. Draining before
    // waitpid keeps a child that fills the pipe from blocking forever.
    ProgramRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    ::waitpid(id, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace velkor::telemetry::testing
