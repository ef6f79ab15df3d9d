// The real vorlane process on a temporary socket with the capture and inject wires.
#pragma once

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "devproto/client.h"

namespace vrl {

// Runs the vorlane program as a child process in a temporary directory of its own and reaches it
// from outside, through its socket, a FIFO for MIDI input and a text file of captured output.
// start() must come first: it spawns the child and returns once the socket accepts a connection.
// After that inject() and captured() exchange MIDI bytes with it, and stop() ends it and gives its
// exit status. The destructor kills a child that is still running and deletes the directory.
// inChild() stands apart and lets a test act as a second process.
struct DriverProcess {
    std::string dir;
    std::string socket;
    std::string capture;
    std::string fifo;
    // Positive while there is a child to signal and reap. It goes back to -1 once waitpid has
    // collected the child, because the system may then give the number to another process.
    pid_t pid = -1;

    DriverProcess() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/vrl-driver-XXXXXX";
        dir = mkdtemp(templ);
        socket = dir + "/VORLANE$";
        capture = dir + "/out.txt";
        fifo = dir + "/in.fifo";
    }
    ~DriverProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            // Reaps the child and makes sure it is gone before its directory is removed.
            waitpid(pid, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }

    // Starts vorlane with args (the default wires and socket unless given) and waits for its socket.
    bool start(std::vector<std::string> args = {}, bool wires = true) {
        std::vector<std::string> argv{VRL_BIN_DIR "/vorlane"};
        for (auto& a : args) argv.push_back(a);
        argv.insert(argv.end(), {"--socket", socket});
        if (wires) argv.insert(argv.end(), {"--midi-out", "capture:" + capture, "--midi-in", "inject:" + fifo});
        pid = spawn(argv);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A successful connection, not the mere existence of the socket file, counts as ready.
            // The trial connection is closed at once.
            int32_t fd = deviceConnect(socket.c_str());
            if (fd >= 0) {
                deviceDisconnect(fd);
                return true;
            }
            // A child that ended early makes start() fail right away instead of after 20 seconds,
            // with its wait status kept in status.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // pid stays set after a timeout, so the destructor still kills the child.
        return false;
    }

    pid_t spawn(const std::vector<std::string>& argv) {
        pid_t child = fork();
        if (child == 0) {
            // Each spawn truncates these two files, so file("stdout") and file("stderr") show the
            // latest run.
            int out = ::open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> cargs;
            for (auto& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
            cargs.push_back(nullptr);
            execv(cargs[0], cargs.data());
            // Reached only when execv fails. _exit keeps the forked copy from running the test
            // program's exit handlers or flushing its buffered output, and runToEnd() then returns
            // 127.
            _exit(127);
        }
        return child;
    }

    // Runs vorlane to its end (for command lines that do not serve); its exit status.
    int runToEnd(std::vector<std::string> args) {
        std::vector<std::string> argv{VRL_BIN_DIR "/vorlane"};
        for (auto& a : args) argv.push_back(a);
        pid_t child = spawn(argv);
        int st = 0;
        waitpid(child, &st, 0);
        // A child ended by a signal has no exit status and gives -1. The member pid is not touched
        // here.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // SIGTERM and the exit status (-1 when it did not end within the time limit).
    int stop() {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // A file that cannot be opened gives an empty string.
    std::string file(const std::string& name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void inject(const std::vector<uint8_t>& bytes) {
        // Opening a FIFO for writing blocks until some process has it open for reading.
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        (void)!write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }

    // Captured (nanoseconds, byte) pairs, waiting until at least `atLeast` are there.
    std::vector<std::pair<int64_t, uint8_t>> captured(size_t atLeast) {
        std::vector<std::pair<int64_t, uint8_t>> out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            // The capture file is read again from its start in each round, so the earlier result
            // has to go. A line "1200 90" becomes the pair (1200, 0x90). When the time runs out,
            // the result may hold fewer than atLeast pairs.
            out.clear();
            std::ifstream in(capture);
            long long ns;
            std::string hex;
            while (in >> ns >> hex) out.emplace_back(ns, static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
            if (out.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return out;
    }

    int status = 0;
};

// Runs fn in a forked child (a second process) and returns the statuses it reports.
template <typename Fn>
std::vector<uint16_t> inChild(Fn fn) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        ::close(p[0]);
        std::vector<uint16_t> out = fn();
        (void)!write(p[1], out.data(), out.size() * sizeof(uint16_t));
        _exit(0);
    }
    ::close(p[1]);
    // Reading ends when no write end of the pipe is open any more, which is why the parent closes
    // its own first. Reading before waitpid also keeps a child with much to report from blocking
    // on a full pipe.
    std::vector<uint16_t> got;
    uint16_t v;
    while (read(p[0], &v, sizeof(v)) == sizeof(v)) got.push_back(v);
    ::close(p[0]);
    waitpid(child, nullptr, 0);
    return got;
}

}  // namespace vrl
