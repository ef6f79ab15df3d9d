// The two ends of the emulated interface's MIDI sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrl {

// Where MIDI OUT bytes go. put() is called one byte at a time, never concurrently, and must not block
// (a test wire may hold the sender back rather than lose a byte);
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

// Where MIDI IN bytes arrive, in order; callable from any thread. The interface takes bytes only as
// it has room, as a MIDI line's speed holds a sender back: receive() waits for room (a wire's own
// thread), offer() never waits and says how many it took (a real-time callback keeps the rest).
struct MidiInSink {
    virtual ~MidiInSink() = default;
    virtual void receive(const uint8_t* bytes, size_t count) = 0;
    // A sink that never waits takes everything.
    virtual size_t offer(const uint8_t* bytes, size_t count) {
        receive(bytes, count);
        return count;
    }
};

// MIDI IN bytes a real-time callback could not hand over yet, kept in order for its next cycle.
// Whole messages only: one that does not fit is dropped as a whole and counted.
class HeldInput {
public:
    static constexpr size_t CAPACITY = 65536;

    // Offers what is held first, then the message; call from one thread only.
    void pass(MidiInSink& sink, const uint8_t* bytes, size_t count) {
        flush(sink);
        if (held_ == 0) {
            const size_t taken = sink.offer(bytes, count);
            bytes += taken;
            count -= taken;
        }
        if (count == 0) return;
        if (count > CAPACITY - held_) {
            ++dropped_;
            return;
        }
        for (size_t i = 0; i < count; ++i) bytes_[(first_ + held_ + i) % CAPACITY] = bytes[i];
        held_ += count;
    }
    // Offers what is held (once per cycle, also when no new message came).
    void flush(MidiInSink& sink) {
        while (held_ > 0) {
            const size_t run = first_ + held_ <= CAPACITY ? held_ : CAPACITY - first_;
            const size_t taken = sink.offer(bytes_ + first_, run);
            first_ = (first_ + taken) % CAPACITY;
            held_ -= taken;
            if (taken < run) return;
        }
    }
    void clear() { first_ = held_ = 0; }
    size_t held() const { return held_; }
    uint64_t dropped() const { return dropped_; }

private:
    uint8_t bytes_[CAPACITY] = {};
    size_t first_ = 0;
    size_t held_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace vrl
