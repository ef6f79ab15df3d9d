/*
 * Converts the parameter block to and from its 16 wire bytes, with the same offsets in both
 * directions.
 */
#include "devproto/packet.h"

#include "platform/byte_order.h"

namespace vrl {

void encodePacket(const ParameterPacket& packet, uint8_t out[PACKET_SIZE]) {
    putLe32(out + 0, packet.milliseconds);
    putLe32(out + 4, packet.byteCount);
    putLe16(out + 8, packet.timebase);
    // The unused fields are carried as well, so decoding a block and encoding it again gives the
    // same bytes.
    putLe16(out + 10, packet.unused10);
    out[12] = packet.portByte;
    out[13] = packet.unused13;
    out[14] = packet.command;
    out[15] = packet.commandData;
}

ParameterPacket decodePacket(const uint8_t in[PACKET_SIZE]) {
    ParameterPacket p;
    p.milliseconds = getLe32(in + 0);
    p.byteCount = getLe32(in + 4);
    p.timebase = getLe16(in + 8);
    p.unused10 = getLe16(in + 10);
    p.portByte = in[12];
    p.unused13 = in[13];
    p.command = in[14];
    p.commandData = in[15];
    return p;
}

uint16_t packetCount(const ParameterPacket& packet) {
    // The high half is dropped: 0x10003 counts as 3.
    return static_cast<uint16_t>(packet.byteCount & 0xFFFFu);
}

}  // namespace vrl
