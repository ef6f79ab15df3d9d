// inject:FIFO — bytes written to a named pipe arrive at MIDI IN in order.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "driver/host/midi_wire.h"

namespace vrl {

class InjectWire {
public:
    InjectWire() = default;
    ~InjectWire();
    InjectWire(const InjectWire&) = delete;
    InjectWire& operator=(const InjectWire&) = delete;

    // Opens the pipe (created mode 0600 when missing; anything else than a pipe is refused) and
    // starts the reader; 0, or an errno (ENOTSUP: the path is not a pipe).
    [[nodiscard]] int32_t open(const std::string& path, MidiInSink& sink);
    // Ends the reader; a pipe created by open() is removed.
    void close();

private:
    void run();

    std::string path_;
    bool created_ = false;
    int fd_ = -1;
    int stopFd_ = -1;
    MidiInSink* sink_ = nullptr;
    std::thread thread_;
};

}  // namespace vrl
