// The two ends of the emulated interface's MIDI sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrl {

// Where MIDI OUT bytes go. put() is called one byte at a time, never concurrently, and must not block;
// flush() follows the last byte of a run (a request's bytes, written together), so that a wire that
// carries messages in cycles can pass a run's messages on in one.
struct MidiOutWire {
    virtual ~MidiOutWire() = default;
    virtual void put(uint8_t byte) = 0;
    virtual void flush() {}
    // A wire that places messages at their time: how long before its deadline it wants a message,
    // the deadline (CLOCK_MONOTONIC nanoseconds, 0: at once) of the bytes put from now on, and a
    // drop of the timed messages it still holds, with a note off for each note one of them ended.
    virtual int64_t leadNs() { return 0; }
    virtual void setDeadline(int64_t) {}
    virtual void drop() {}
};

// Where MIDI IN bytes arrive, in order; callable from any thread.
struct MidiInSink {
    virtual ~MidiInSink() = default;
    virtual void receive(const uint8_t* bytes, size_t count) = 0;
};

}  // namespace vrl
