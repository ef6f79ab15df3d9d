#include "devproto/packet.h"

#include "devproto/bytes.h"

namespace vrl {

void encodePacket(const ParameterPacket& packet, uint8_t out[PACKET_SIZE]) {
    putU32(out + 0, packet.milliseconds);
    putU32(out + 4, packet.byteCount);
    putU16(out + 8, packet.timebase);
    putU16(out + 10, packet.unused10);
    out[12] = packet.portByte;
    out[13] = packet.unused13;
    out[14] = packet.command;
    out[15] = packet.commandData;
}

ParameterPacket decodePacket(const uint8_t in[PACKET_SIZE]) {
    ParameterPacket p;
    p.milliseconds = getU32(in + 0);
    p.byteCount = getU32(in + 4);
    p.timebase = getU16(in + 8);
    p.unused10 = getU16(in + 10);
    p.portByte = in[12];
    p.unused13 = in[13];
    p.command = in[14];
    p.commandData = in[15];
    return p;
}

uint16_t packetCount(const ParameterPacket& packet) {
    return static_cast<uint16_t>(packet.byteCount & 0xFFFFu);
}

}  // namespace vrl
