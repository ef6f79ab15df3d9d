// Functions shared by the files of the driver; not for callers outside driver/.
#pragma once

#include <cstdint>
#include <mutex>

#include "driver/driver.h"

namespace vrl {

struct DeviceArguments {
    uint8_t irq = 5;
    uint16_t base = 0x330;
    bool valid = true;  // false when the IRQ is outside 1 to 15
};
DeviceArguments parseDeviceArguments(const char* text);

inline uint16_t dataPort(const Driver& d) { return d.base; }
inline uint16_t commandPort(const Driver& d) { return static_cast<uint16_t>(d.base + 1); }
inline uint16_t extraPort(const Driver& d) { return static_cast<uint16_t>(d.base + 2); }

// Polls the status port until the output is ready, at most OUTPUT_POLL_LIMIT times.
[[nodiscard]] bool waitOutputReady(Driver& d);
// Writes one MIDI byte to the data port; false when the output never became ready.
[[nodiscard]] bool sendPortByte(Driver& d, uint8_t byte);
// Writes bytes to the data port in one call of the backend; false when the output never became ready.
[[nodiscard]] bool sendPortBytes(Driver& d, const uint8_t* bytes, int32_t count);
uint16_t writeMidiStream(Driver& d, Requester& r, const uint8_t* bytes, int32_t count);
uint16_t writeRaw(Driver& d, const uint8_t* bytes, int32_t count);
// Function 0x27: waits (the connection's thread) until deadlineNs on the driver's clock, then writes
// the bytes as function 2 does; ST_DROPPED when dropTimedOutput came first, ST_BUSY while another
// timed request of the owner waits.
uint16_t writeMidiAt(Driver& d, Requester& r, int64_t deadlineNs, const uint8_t* bytes, int32_t count);
// Function 0x28: the same wait, then the steps in order (devproto/timed_steps.h); malformed steps
// are refused with ST_NOT_ACCESSIBLE before anything waits or is written.
uint16_t writeStepsAt(Driver& d, Requester& r, int64_t deadlineNs, const uint8_t* steps, int32_t size);
// Drops the timed bytes still waiting for their deadline; the caller does not hold sendLock.
void dropTimedOutput(Driver& d);
// Ends every note and sustain pedal still on at MIDI OUT and forgets the running status, as a new
// owner or the device's release needs; the caller holds sendLock and the interface is in UART mode.
void releaseOutput(Driver& d);
// The same without sending: the record of the outgoing stream starts anew. sendLock held.
void forgetOutput(Driver& d);

uint16_t mpuCommand(Driver& d, Requester& r, uint8_t command, uint8_t data);
uint16_t mpuReset(Driver& d, Requester& r);
uint16_t mpuUart(Driver& d, Requester& r);
uint16_t mpuTempo(Driver& d, uint8_t tempo);
// Clock timer registration; the caller holds commandLock and not irqLock.
int32_t startClockTimer(Driver& d);
void stopClockTimer(Driver& d);

// Appends to the input buffer with the overflow rule (limit: INPUT_CAPACITY, or one more for the
// second byte of a pair); irqLock held.
void storeInput(Driver& d, uint8_t byte, uint16_t limit = INPUT_CAPACITY);
// Takes received bytes from the interface while the input buffer has room; the rest stay in the
// interface, which holds MIDI IN back. True when a byte was stored. irqLock held.
bool drainInterface(Driver& d);
// Drops the unfinished SysEx message at the end of the input buffer; irqLock held.
void dropInputFragment(Driver& d);
// Ends every pending wait and releases blocked readers; irqLock held.
void releaseWaiters(Driver& d);
void interruptHandler(void* context);
void clockCallback(void* context);
uint16_t waitMilliseconds(Driver& d, Requester& r, uint32_t milliseconds);

}  // namespace vrl
