// capture:FILE — every MIDI OUT byte as a line "NANOSECONDS HH" (CLOCK_MONOTONIC, hex byte),
// written by a thread of its own so that put() waits for the file only when a burst fills the ring.
// The writer sleeps while nothing is queued; the first byte after a pause wakes it, and it writes a
// burst at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "driver/host/midi_wire.h"

namespace vrl {

class CaptureWire final : public MidiOutWire {
public:
    CaptureWire() = default;
    ~CaptureWire() override;
    CaptureWire(const CaptureWire&) = delete;
    CaptureWire& operator=(const CaptureWire&) = delete;

    // Creates or truncates the file and starts the writer; 0, or an errno.
    [[nodiscard]] int32_t open(const std::string& path);
    // Single producer (the interface's lock serialises callers); a full ring makes it wait for the
    // writer, so no byte is lost.
    void put(uint8_t byte) override;
    // Writes what is queued, flushes, closes and ends the writer.
    void close();
    uint64_t lost() const { return lost_.load(); }

    static constexpr uint32_t RING = 1u << 18;

private:
    struct Entry {
        int64_t nanoseconds;
        uint8_t byte;
    };
    bool drain();
    bool nearlyFull() const;
    void wake();
    void run();

    static constexpr uint32_t BURST_MS = 10;

    Entry* ring_ = nullptr;
    std::atomic<uint32_t> head_{0};  // next to write by the producer
    std::atomic<uint32_t> tail_{0};  // next to take by the writer
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> sleeping_{false};  // the writer waits on wakeFd_ for the next byte
    int wakeFd_ = -1;
    FILE* file_ = nullptr;
    std::thread thread_;
};

}  // namespace vrl
