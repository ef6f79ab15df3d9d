/*
 * Runs a program in a forked child and returns its output and exit status as a ToolRun. runProgram
 * sets up either a pseudo-terminal or a pair of pipes, the child goes through execChild, and the
 * parent drains the descriptors in collect before it reaps the child. That order matters: waiting
 * first could hang on a child blocked by a full pipe.
 */
#include "tests/vrltool/tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace vrl::test {

namespace {

using Clock = std::chrono::steady_clock;

// Every failure ends in _exit, so the forked copy never returns into the test code or runs its
// exit handlers. 126 means the setup failed, 127 that the program could not be executed.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const ToolRunOptions& options) {
    if (::chdir(options.dir.c_str()) != 0) _exit(126);
    if (options.unprivileged && ::geteuid() == 0) {
        // Groups go first and the user last, since after setuid the process may no longer change
        // its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
}

// Reads fds until both end (or the deadline), typing once the prompt was seen and interrupting on time.
void collect(pid_t pid, int outFd, int errFd, ToolRun& run, const ToolRunOptions& options, int typeFd) {
    const auto start = Clock::now();
    // Both flags start true when there is nothing to do: no text to type, or a negative interrupt
    // time.
    bool typed = options.typed.empty(), interrupted = options.interruptAfterMs < 0;
    int open = (outFd >= 0) + (errFd >= 0);
    while (open > 0) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (elapsed > 60000) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (!interrupted && elapsed >= options.interruptAfterMs) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
        // poll skips negative descriptors, so an ended or absent stream keeps its slot. The 20 ms
        // limit keeps the time checks above running while the child is silent.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 2, 20) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // An error counts as the end too: on Linux a terminal's master side fails with EIO
            // once the other side is closed.
            if (n <= 0) {
                (i == 0 ? outFd : errFd) = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buf, size_t(n));
        }
        // Searches all output so far, so a prompt split over two reads is still found.
        if (!typed && run.out.find(options.prompt) != std::string::npos) {
            (void)!::write(typeFd, options.typed.data(), options.typed.size());
            typed = true;
        }
    }
}

}  // namespace

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const ToolRunOptions& options) {
    ToolRun run;
    pid_t pid;
    if (options.terminal) {
        int master = -1;
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) return run;
        if (pid == 0) execChild(program, args, options);
        collect(pid, master, -1, run, options, master);
        ::close(master);
    } else {
        int out[2], err[2];
        // The close-on-exec flag drops the original descriptors at execv, while the dup2 copies on
        // 0, 1 and 2 stay open.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return run;
        pid = ::fork();
        if (pid < 0) return run;
        if (pid == 0) {
            const int none = ::open("/dev/null", O_RDONLY);
            ::dup2(none, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            execChild(program, args, options);
        }
        ::close(out[1]);
        ::close(err[1]);
        collect(pid, out[0], err[0], run, options, -1);
        ::close(out[0]);
        ::close(err[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An end by SIGINT (2) gives 130, by SIGKILL (9) 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ToolRun runVrltool(const std::vector<std::string>& args, const ToolRunOptions& options) {
    return runProgram(VRL_BIN_DIR "/vrltool", args, options);
}

bool runningAsRoot() { return ::geteuid() == 0; }

bool writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) return false;
    }
    // chmod applies the mode whatever the umask, also to a file that already existed.
    return ::chmod(path.c_str(), mode) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vrl::test
