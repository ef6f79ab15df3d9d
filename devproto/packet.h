// ParameterPacket: the 16-byte parameter block of every IOCtl, encoded field by field little-endian.
#pragma once

#include <cstdint>

#include "devproto/protocol.h"

namespace vrl {

struct ParameterPacket {
    uint32_t milliseconds = 0;   // offset 0: function 0x24
    uint32_t byteCount = 0;      // offset 4: functions 2, 3 (the driver reads the low 16 bits)
    uint16_t timebase = 0;       // offset 8: command 0xE0 (carried only)
    uint16_t unused10 = 0;       // offset 10
    uint8_t portByte = 0;        // offset 12: beats per measure for 0xE0, the byte of function 0x25
    uint8_t unused13 = 0;        // offset 13
    uint8_t command = 0;         // offset 14: MPU command of function 1
    uint8_t commandData = 0;     // offset 15
};

void encodePacket(const ParameterPacket& packet, uint8_t out[PACKET_SIZE]);
ParameterPacket decodePacket(const uint8_t in[PACKET_SIZE]);
// The driver's byte count: the low 16 bits, 0 to 65535 (the most a request frame carries).
uint16_t packetCount(const ParameterPacket& packet);

}  // namespace vrl
