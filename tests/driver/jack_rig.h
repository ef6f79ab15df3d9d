// A dummy JACK server of the test's own, and the driver started as its client.
#pragma once

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vorlane_process.h"

namespace vrl::test {

inline bool findJackd(std::string& path) {
    const char* env = std::getenv("PATH");
    std::string dirs = env != nullptr ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/jackd";
        if (access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

inline void quietJack(const char*) {}

class JackServer {
public:
    // period: frames of a cycle (at the dummy driver's 48 kHz). The server runs from start() to
    // stop() (the constructor starts it unless `later`).
    explicit JackServer(const std::string& jackd, const char* period = "1024", bool later = false)
        : jackd_(jackd), period_(period) {
        static int serial = 0;
        name_ = "vrltest" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        if (!later) start();
    }
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    void start() {
        if (pid_ > 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(jackd_.c_str(), "jackd", "--no-realtime", "-t", "20000", "-n", name_.c_str(), "-d", "dummy", "-p",
                  period_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // sig: SIGTERM for an orderly end, SIGKILL for a crash.
    void stop(int sig = SIGTERM) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& name() const { return name_; }

    // A client of this server, polled for while jackd starts.
    jack_client_t* connect(const char* clientName) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            jack_status_t status{};
            jack_client_t* c = jack_client_open(clientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                &status, name_.c_str());
            if (c != nullptr) return c;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }

private:
    std::string jackd_, period_, name_;
    pid_t pid_ = -1;
};

// Starts the driver with args as a client of the server.
inline bool startOn(const JackServer& server, VorlaneProcess& driver, const std::vector<std::string>& args,
                    const VorlaneWires& wires = {false, false, ""}) {
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    // Under ThreadSanitizer: libjack's ring buffers are not instrumented (and a report written from
    // the JACK thread costs that cycle's MIDI).
    const char* tsan = std::getenv("TSAN_OPTIONS");
    std::string saved = tsan != nullptr ? tsan : "";
    setenv("TSAN_OPTIONS", (saved + " suppressions=" VRL_SOURCE_DIR "/tests/driver/tsan_jack.supp").c_str(), 1);
    const bool started = driver.start(args, wires);
    unsetenv("JACK_DEFAULT_SERVER");
    if (tsan != nullptr) setenv("TSAN_OPTIONS", saved.c_str(), 1);
    else unsetenv("TSAN_OPTIONS");
    return started;
}

// Polls until done() or the seconds have passed; done()'s last answer.
template <typename Done>
bool waitUntil(Done done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vrl::test
