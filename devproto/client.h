// Blocking client of the driver socket: one connection per thread, one request at a time on it.
#pragma once

#include <cstdint>

#include "devproto/frame.h"
#include "devproto/packet.h"

namespace vrl {

struct DeviceResult {
    int32_t error = 0;    // 0, or a negative errno when the connection failed (status is then 0)
    uint16_t status = 0;  // the driver's status word
    uint16_t count = 0;   // data bytes delivered into the caller's buffer
};

// Connects to the driver's socket; a file descriptor, or a negative errno (-EPERM: the server runs
// as another user, and nothing was sent to it).
[[nodiscard]] int32_t deviceConnect(const char* path);
void deviceDisconnect(int32_t fd);

// Sends one request frame with its data block and reads the reply; reply data beyond
// replyCapacity is read off the socket and reported as -EMSGSIZE.
[[nodiscard]] DeviceResult deviceRequest(int32_t fd, const RequestHeader& header, const uint8_t* data,
                                         uint16_t dataLength, uint8_t* reply, uint16_t replyCapacity);

[[nodiscard]] DeviceResult deviceOpen(int32_t fd);
[[nodiscard]] DeviceResult deviceClose(int32_t fd);
// Reads up to `wanted` bytes of MIDI input into buffer (which holds at least `wanted` bytes).
[[nodiscard]] DeviceResult deviceRead(int32_t fd, uint8_t* buffer, uint16_t wanted);
// IOCtl with a full 16-byte parameter block and `count` data bytes.
[[nodiscard]] DeviceResult deviceIoctl(int32_t fd, uint8_t category, uint8_t function,
                                       const ParameterPacket& packet, const uint8_t* data, uint16_t count);

// IOCtl of category 0x90 whose answer brings up to capacity data bytes into answer.
[[nodiscard]] DeviceResult deviceIoctlAnswer(int32_t fd, uint8_t function, const ParameterPacket& packet,
                                             const uint8_t* data, uint16_t count, uint8_t* answer, uint16_t capacity);

// Conveniences over deviceIoctl for category 0x90.
[[nodiscard]] DeviceResult deviceCommand(int32_t fd, uint8_t command, uint8_t commandData = 0);
[[nodiscard]] DeviceResult deviceSend(int32_t fd, uint8_t function, const uint8_t* bytes, uint16_t count);
[[nodiscard]] DeviceResult deviceWait(int32_t fd, uint32_t milliseconds);
// Function 0x26: done when the driver has timed output; *leadNs how long before its deadline it
// wants a timed request (0 from a driver that does not say).
[[nodiscard]] DeviceResult deviceTimedOutput(int32_t fd, int64_t* leadNs);
// Function 0x29: *owner the process id of the device's owner (0 while free, or from a driver
// that does not say).
[[nodiscard]] DeviceResult deviceOwner(int32_t fd, int32_t* owner);
// Function 0x27: count (at most MAX_TIMED_SEND) MIDI bytes to go out at deadlineNs of CLOCK_MONOTONIC.
constexpr uint16_t MAX_TIMED_SEND = 256;
[[nodiscard]] DeviceResult deviceSendAt(int32_t fd, int64_t deadlineNs, const uint8_t* bytes, uint16_t count);
// Function 0x28: steps (devproto/timed_steps.h, at most MAX_TIMED_STEPS bytes) carried out at deadlineNs.
constexpr uint16_t MAX_TIMED_STEPS = 512;
[[nodiscard]] DeviceResult deviceSendStepsAt(int32_t fd, int64_t deadlineNs, const uint8_t* steps, uint16_t size);

}  // namespace vrl
