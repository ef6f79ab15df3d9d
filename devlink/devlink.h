// The program's side of the driver protocol: MIDI bytes out, MPU commands, waits, MIDI input.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// sendByte modes
constexpr int SEND_QUEUE = 0;        // append to the send buffer
constexpr int SEND_QUEUE_FLUSH = 3;  // append, then send the buffer
constexpr int SEND_FLUSH = 4;        // send the buffer; the byte is ignored

void sendByte(uint8_t byte, int mode);
// 0 when the driver carried the command out; otherwise its answer (0xFFF1 to 0xFFFC). 0 when simulated.
uint32_t sendCommand(uint8_t command, uint8_t data);
// Blocks the calling thread for n milliseconds.
void waitMilliseconds(uint32_t n);
// Next byte of the MIDI input stream; blocks until one is there (MIDI input thread).
uint8_t readInputByte();
// Appends a line to the data trace when it is open.
void traceLine(const char* text);

// Trace flags
constexpr uint8_t TRACE_COMMANDS = 0x01;
constexpr uint8_t TRACE_OUTGOING = 0x02;
constexpr uint8_t TRACE_INCOMING = 0x04;
constexpr uint8_t TRACE_CLOCK = 0x08;
constexpr uint8_t TRACE_READS = 0x20;

struct DeviceLinkState {
    std::atomic<bool> simulated{false};
    std::atomic<uint8_t> lastCommand{0};
    std::atomic<uint8_t> traceFlags{0};
};
extern DeviceLinkState devlink;

}  // namespace vrl
