// The real vorlane driver process for tests and benches: a folder of its own for the socket, the
// capture and inject wires and the driver's standard output and error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vrl::test {

struct CapturedByte {
    int64_t timeNs;
    uint8_t byte;
};

// The MIDI wires and the socket the driver is started with.
struct VorlaneWires {
    bool capture = true;     // --midi-out capture:<dir>/capture.txt (else none, or what the arguments say)
    bool inject = true;      // --midi-in inject:<dir>/inject.fifo
    std::string runtimeDir;  // set: no --socket; the default socket of this XDG_RUNTIME_DIR
};

class VorlaneProcess {
public:
    VorlaneProcess();
    ~VorlaneProcess();  // stops the driver and removes the folder
    VorlaneProcess(const VorlaneProcess&) = delete;
    VorlaneProcess& operator=(const VorlaneProcess&) = delete;

    // Starts vorlane with `args` followed by the socket and wire options; true once its socket
    // answers (and its inject pipe is there), false when it ended first or did not come up.
    bool start(const std::vector<std::string>& args = {}, const VorlaneWires& wires = {});
    // SIGTERM, then SIGKILL after 10 s; the exit status, -1 when it had to be killed or never ran.
    int stop();
    // Runs vorlane with args to its end (command lines that do not serve); its exit status.
    int runToEnd(const std::vector<std::string>& args);
    // Removes the folder (the destructor does it; for programs that end by _exit).
    void removeFolder();

    // Bytes to the driver's MIDI IN through the inject pipe.
    void inject(const std::vector<uint8_t>& bytes);
    // MIDI OUT bytes captured so far, with their times (the driver's own thread writes the file).
    std::vector<CapturedByte> captured() const;
    // Waits until at least n bytes were captured; what is there after timeoutMs otherwise.
    std::vector<CapturedByte> waitCaptured(size_t n, uint32_t timeoutMs = 10000) const;
    // A file of the folder as text (e.g. "stdout", "stderr").
    std::string file(const std::string& name) const;

    std::string dir, socket, capture, fifo;
    pid_t pid = -1;

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& runtimeDir);
    int injectFd = -1;
};

}  // namespace vrl::test
