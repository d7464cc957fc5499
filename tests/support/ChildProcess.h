#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::support {

// One child program, started with fork/exec and always reaped. The child is killed when the
// thread that started it ends, so a crashed or killed test leaves nothing running: start
// children from the test's main thread.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up in PATH. env entries ("NAME=value", or "NAME" to remove it) change
    // this process's environment for the child. stdout and stderr go to outputPath
    // (appended; empty: /dev/null). passFd, when given, is the child's descriptor 3 (for a
    // server that reports on a descriptor, as Xvfb -displayfd 3 does); the child gets no other.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& outputPath = {}, int passFd = -1);

    bool Running();
    pid_t Pid() const { return pid_; }
    void Signal(int signal);
    // The exit status (128 + signal when killed), or nothing if it still runs after timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Sends signal, waits up to grace, then SIGKILL. Returns the exit status.
    std::optional<int> Stop(int signal, std::chrono::milliseconds grace);

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a program to its end (killed after timeout). Returns the exit status, -1 when it could
// not be started or timed out; output receives its stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::chrono::milliseconds timeout, std::string* output = nullptr);

}  // namespace quarnel::support
