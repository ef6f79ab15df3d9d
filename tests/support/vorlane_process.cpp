/*
 * Runs the driver executable as a child process and talks to it through a temporary folder that
 * holds its socket, capture file, inject pipe and redirected output. A start builds the command
 * line, forks and execs it, then polls the socket until a connection succeeds or the child ends.
 * The pid field ties the steps together: it is positive while a started child is not yet reaped, a
 * second start is refused during that time, and stopping sets it back to -1. Captured bytes are
 * read from the file anew at each call, while the inject pipe is opened on first use and kept open
 * until the stop.
 */
#include "tests/support/vorlane_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "devproto/client.h"
#include "platform/timer.h"

namespace vrl::test {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Exit status of a waitpid status word; -1 for a signal.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

VorlaneProcess::VorlaneProcess() {
    char pattern[] = "/tmp/vrl-vorlane-XXXXXX";
    // When mkdtemp fails, dir stays empty; start() then refuses to run and removeFolder() does
    // nothing.
    if (mkdtemp(pattern) != nullptr) dir = pattern;
    socket = dir + "/VORLANE$";
    capture = dir + "/capture.txt";
    fifo = dir + "/inject.fifo";
}

VorlaneProcess::~VorlaneProcess() {
    (void)stop();
    removeFolder();
}

pid_t VorlaneProcess::spawn(const std::vector<std::string>& argv, const std::string& runtimeDir) {
    const pid_t child = fork();
    if (child == 0) {
        // Both files are truncated at every spawn, so file("stdout") shows the latest run only,
        // whether it came from start() or runToEnd().
        const int out = ::open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (!runtimeDir.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        // The ports a test chooses are kept in the test's folder, not the user's.
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::vector<char*> cargs;
        for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent; runToEnd() reports this as 127.
        _exit(127);
    }
    return child;
}

bool VorlaneProcess::start(const std::vector<std::string>& args, const VorlaneWires& wires) {
    if (dir.empty() || pid > 0) return false;
    std::vector<std::string> argv{VRL_VORLANE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string socketPath = socket;
    if (wires.runtimeDir.empty()) argv.insert(argv.end(), {"--socket", socket});
    else socketPath = wires.runtimeDir + "/VORLANE$";
    if (wires.capture) argv.insert(argv.end(), {"--midi-out", "capture:" + capture});
    if (wires.inject) argv.insert(argv.end(), {"--midi-in", "inject:" + fifo});
    pid = spawn(argv, wires.runtimeDir);
    if (pid < 0) return false;
    const uint32_t began = timerCounter();
    // The unsigned difference stays right when the counter wraps round between the two readings.
    while (timerCounter() - began < 20000) {
        const int32_t fd = deviceConnect(socketPath.c_str());
        if (fd >= 0) {
            // Answered once the driver serves: its start-up lines are written by then.
            (void)deviceClose(fd);
            deviceDisconnect(fd);
            // The socket alone is not enough with the inject wire: inject() opens the pipe without
            // creating it.
            if (!wires.inject || exists(fifo)) return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child is reaped here, so its number must be forgotten before stop() could signal
            // it.
            pid = -1;
            return false;
        }
        sleepMilliseconds(10);
    }
    // After a timeout pid stays set: the child may still run, and stop() or the destructor has to
    // end it.
    return false;
}

int VorlaneProcess::stop() {
    if (injectFd >= 0) ::close(injectFd);
    injectFd = -1;
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    const uint32_t began = timerCounter();
    while (timerCounter() - began < 10000) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return exitStatus(status);
        }
        sleepMilliseconds(5);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
}

int VorlaneProcess::runToEnd(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VRL_VORLANE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = spawn(argv, "");
    if (child < 0) return -1;
    int status = 0;
    // Waits without a limit and leaves pid alone, so a driver begun by start() is unaffected.
    waitpid(child, &status, 0);
    return exitStatus(status);
}

void VorlaneProcess::removeFolder() {
    if (dir.empty()) return;
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    dir.clear();
}

void VorlaneProcess::inject(const std::vector<uint8_t>& bytes) {
    // Opening a pipe for writing blocks until a reader has it open. Keeping the descriptor spares
    // the reader an end of file after each message.
    if (injectFd < 0) injectFd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (injectFd < 0 || ::write(injectFd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        std::fprintf(stderr, "could not inject %zu bytes\n", bytes.size());
}

std::vector<CapturedByte> VorlaneProcess::captured() const {
    std::vector<CapturedByte> out;
    FILE* f = std::fopen(capture.c_str(), "r");
    if (!f) return out;
    long long ns;
    unsigned b;
    while (std::fscanf(f, "%lld %x", &ns, &b) == 2) out.push_back({int64_t(ns), uint8_t(b)});
    std::fclose(f);
    return out;
}

std::vector<CapturedByte> VorlaneProcess::waitCaptured(size_t n, uint32_t timeoutMs) const {
    const uint32_t began = timerCounter();
    std::vector<CapturedByte> c = captured();
    while (c.size() < n && timerCounter() - began < timeoutMs) {
        sleepMilliseconds(10);
        c = captured();
    }
    return c;
}

std::string VorlaneProcess::file(const std::string& name) const {
    std::ifstream in(dir + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vrl::test
