#include "processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace velkor::telemetry::testing {

LiveChild::LiveChild() : id(::fork()) {
    if (id < 0) throw std::runtime_error("fork failed");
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
    if (id == 0) ::_exit(0);
    ::waitpid(id, nullptr, 0);
    return id;
}

int run_program(std::string const& program, std::vector<std::string> const& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t const id = ::fork();
    if (id < 0) throw std::runtime_error("fork failed");
    if (id == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(id, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velkor::telemetry::testing
