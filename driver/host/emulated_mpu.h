// An emulated MPU-401: status and command ports, reset and UART acknowledgements, a receive FIFO
// raising the interrupt from a thread of its own, MIDI OUT and MIDI IN wired to real MIDI.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "driver/host/midi_wire.h"
#include "driver/port_backend.h"

namespace vrl {

struct MpuFaults {
    bool noAck = false;        // the interface never acknowledges a command
    bool outputStuck = false;  // the output never becomes ready
};

class EmulatedMpu final : public PortBackend, public MidiInSink {
public:
    EmulatedMpu(uint16_t base, uint8_t irq, MpuFaults faults = {});
    ~EmulatedMpu() override;
    EmulatedMpu(const EmulatedMpu&) = delete;
    EmulatedMpu& operator=(const EmulatedMpu&) = delete;

    // The wire MIDI OUT bytes go to (none: dropped). Set before the driver runs.
    void setOutput(MidiOutWire* wire);

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t byte) override;
    int32_t attachInterrupt(uint8_t irq, InterruptHandler handler, void* context) override;
    void releaseInterrupt(uint8_t irq) override;
    int32_t writeData(uint16_t dataPort, uint16_t statusPort, const uint8_t* bytes, int32_t count,
                      uint32_t pollLimit) override;
    int64_t outputLeadNs() override;
    void setOutputDeadline(int64_t deadlineNs) override;
    void dropPendingOutput() override;
    // MIDI IN: kept only in UART mode (an idle interface in its own mode passes nothing to the host).
    // receive() waits while the FIFO is full; it stops waiting (and drops) when the interface leaves
    // UART mode or endInput() was called.
    void receive(const uint8_t* bytes, size_t count) override;
    size_t offer(const uint8_t* bytes, size_t count) override;
    // Ends every wait of receive() for good (the wires are being closed).
    void endInput();

    bool uartMode();
    uint8_t extraPortByte();

    static constexpr uint32_t FIFO_SIZE = 4096;

private:
    void pushLocked(uint8_t byte);
    void run();

    const uint16_t base_;
    const uint8_t irq_;
    const MpuFaults faults_;
    MidiOutWire* output_ = nullptr;
    int64_t deadline_ = 0;  // of writeData's bytes; single bytes (MIDI thru) go at once

    std::mutex lock_;
    std::condition_variable raise_;
    std::condition_variable idle_;
    std::condition_variable room_;  // the FIFO has room, or MIDI IN is no longer kept
    bool inputEnded_ = false;
    uint8_t fifo_[FIFO_SIZE] = {};
    uint32_t head_ = 0;
    uint32_t count_ = 0;
    bool uart_ = false;
    uint8_t extra_ = 0;
    InterruptHandler handler_ = nullptr;
    void* context_ = nullptr;
    bool raised_ = false;
    bool inHandler_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vrl
