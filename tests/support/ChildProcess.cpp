#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace quarnel::support {

namespace {

std::string FindInPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& v) {
            return v.compare(0, name.size(), name) == 0 && v.size() > name.size() && v[name.size()] == '=';
        });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess old(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& outputPath, int passFd) {
    if (argv.empty() || Running()) return false;
    const std::string program = FindInPath(argv[0]);
    if (program.empty()) return false;
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = ChangedEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(envStrings);

    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        return false;
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (passFd >= 0) {
            // dup2 onto itself would keep the close-on-exec flag.
            if (passFd == 3) fcntl(3, F_SETFD, 0);
            else dup2(passFd, 3);
        }
        close_range(passFd >= 0 ? 4 : 3, ~0U, 0);
        execve(program.c_str(), argp.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(out);
    if (pid < 0) return false;
    pid_ = pid;
    status_.reset();
    return true;
}

bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return true;
}

bool ChildProcess::Running() { return !Reap(false); }

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

std::optional<int> ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
    if (pid_ <= 0) return status_;
    kill(pid_, signal);
    kill(pid_, SIGCONT);  // a stopped child handles nothing until it runs again
    if (auto status = Wait(grace)) return status;
    kill(pid_, SIGKILL);
    Reap(true);
    return status_;
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::chrono::milliseconds timeout, std::string* output) {
    std::string path = (std::filesystem::temp_directory_path() / "quarnel-run-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return -1;
    close(fd);

    int result = -1;
    ChildProcess child;
    if (child.Start(argv, env, path)) {
        if (auto status = child.Wait(timeout)) result = *status;
        else child.Stop(SIGKILL, timeout);
    }
    if (output) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    std::filesystem::remove(path);
    return result;
}

}  // namespace quarnel::support
