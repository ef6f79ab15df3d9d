// The real vorlane driver process on a private socket, with the capture and inject wires.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include "platform/timer.h"

namespace vrl::test {

struct CapturedByte {
    int64_t timeNs;
    uint8_t byte;
};

class DriverProcess {
public:
    // Starts the driver; false when it did not come up within the time-out.
    bool start() {
        char dirTemplate[] = "/tmp/vrl-engine-XXXXXX";
        if (!mkdtemp(dirTemplate)) return false;
        dir = dirTemplate;
        socket = dir + "/VORLANE$";
        capture = dir + "/capture.txt";
        fifo = dir + "/inject.fifo";
        pid = fork();
        if (pid == 0) {
            std::string out = "capture:" + capture, in = "inject:" + fifo;
            execl(VRL_BIN_DIR "/vorlane", "vorlane", "--socket", socket.c_str(), "--midi-out", out.c_str(),
                  "--midi-in", in.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000; ++i) {
            struct stat st;
            if (::stat(socket.c_str(), &st) == 0 && ::stat(fifo.c_str(), &st) == 0) return true;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            usleep(10000);
        }
        return false;
    }

    void stop() {
        if (injectFd >= 0) ::close(injectFd);
        injectFd = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            // Reaped by waitpid, or gone (kill fails) when the child was reaped elsewhere.
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid, &status, WNOHANG) != 0 || kill(pid, 0) != 0) break;
                usleep(10000);
            }
            if (kill(pid, 0) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        pid = -1;
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            int rc = system(cmd.c_str());
            (void)rc;
        }
        dir.clear();
    }

    ~DriverProcess() { stop(); }

    // Bytes written to MIDI IN through the inject pipe.
    void inject(const std::vector<uint8_t>& bytes) {
        if (injectFd < 0) injectFd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ssize_t w = ::write(injectFd, bytes.data(), bytes.size());
        (void)w;
    }

    std::vector<CapturedByte> captured() const {
        std::vector<CapturedByte> out;
        FILE* f = std::fopen(capture.c_str(), "r");
        if (!f) return out;
        long long ns;
        unsigned b;
        while (std::fscanf(f, "%lld %x", &ns, &b) == 2) out.push_back({int64_t(ns), uint8_t(b)});
        std::fclose(f);
        return out;
    }

    // Waits until at least n bytes were captured (the capture writer runs on its own thread).
    std::vector<CapturedByte> waitCaptured(size_t n, uint32_t timeoutMs = 10000) const {
        uint32_t start = timerCounter();
        std::vector<CapturedByte> c = captured();
        while (c.size() < n && timerCounter() - start < timeoutMs) {
            sleepMilliseconds(20);
            c = captured();
        }
        return c;
    }

    std::string dir, socket, capture, fifo;
    pid_t pid = -1;
    int injectFd = -1;
};

}  // namespace vrl::test
