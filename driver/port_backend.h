// The driver's view of the MPU-401's I/O ports and interrupt line.
#pragma once

#include <cstdint>

namespace vrl {

using InterruptHandler = void (*)(void* context);

struct PortBackend {
    virtual ~PortBackend() = default;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t byte) = 0;
    // Takes the interrupt line (not shared); 0 on success. The handler runs on a thread of the backend.
    virtual int32_t attachInterrupt(uint8_t irq, InterruptHandler handler, void* context) = 0;
    // Gives the line back; once this returns the handler is not running and will not run again.
    virtual void releaseInterrupt(uint8_t irq) = 0;
    // Writes bytes to dataPort, each once statusPort shows the output ready (polled at most pollLimit
    // times per byte); the count written. A backend with a lock of its own takes it once.
    virtual int32_t writeData(uint16_t dataPort, uint16_t statusPort, const uint8_t* bytes, int32_t count,
                              uint32_t pollLimit);
    // Timed MIDI OUT: how long before its deadline the output wants a timed byte (0: at the
    // deadline), the deadline of what writeData writes until the next call (0: at once), and a
    // drop of the timed bytes the output still holds (ending the notes they would have ended).
    virtual int64_t outputLeadNs() { return 0; }
    virtual void setOutputDeadline(int64_t) {}
    virtual void dropPendingOutput() {}
};

// Status port bits
constexpr uint8_t STATUS_OUTPUT_BUSY = 0x40;  // set: the interface cannot take a byte
constexpr uint8_t STATUS_INPUT_EMPTY = 0x80;  // set: no received byte waiting

inline int32_t PortBackend::writeData(uint16_t dataPort, uint16_t statusPort, const uint8_t* bytes, int32_t count,
                                      uint32_t pollLimit) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t polls = 0;
        while (in(statusPort) & STATUS_OUTPUT_BUSY)
            if (++polls >= pollLimit) return i;
        out(dataPort, bytes[i]);
    }
    return count;
}

}  // namespace vrl
