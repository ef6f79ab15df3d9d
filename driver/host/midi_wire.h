// The two ends of the emulated interface's MIDI sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrl {

// Where MIDI OUT bytes go. put() is called one byte at a time, never concurrently, and must not block.
struct MidiOutWire {
    virtual ~MidiOutWire() = default;
    virtual void put(uint8_t byte) = 0;
};

// Where MIDI IN bytes arrive, in order; callable from any thread.
struct MidiInSink {
    virtual ~MidiInSink() = default;
    virtual void receive(const uint8_t* bytes, size_t count) = 0;
};

}  // namespace vrl
