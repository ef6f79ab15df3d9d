/*
 * Lays out request and reply headers byte by byte at fixed offsets, so the wire form does not
 * depend on struct padding. Each encoder and its decoder mirror each other and must change
 * together. Lengths and counts pass through unchecked.
 */
#include "devproto/frame.h"

#include <cstring>

#include "platform/byte_order.h"

namespace vrl {

void encodeRequest(const RequestHeader& header, uint8_t out[REQUEST_HEADER_SIZE]) {
    out[0] = header.command;
    out[1] = header.category;
    out[2] = header.function;
    out[3] = header.parameterLength;
    putLe16(out + 4, header.count);
    putLe16(out + 6, header.reserved);
    // All 16 bytes are copied whatever parameterLength says, which keeps the header at 8 + 16 = 24
    // bytes.
    std::memcpy(out + 8, header.parameter, PACKET_SIZE);
}

RequestHeader decodeRequest(const uint8_t in[REQUEST_HEADER_SIZE]) {
    RequestHeader h;
    h.command = in[0];
    h.category = in[1];
    h.function = in[2];
    h.parameterLength = in[3];
    h.count = getLe16(in + 4);
    h.reserved = getLe16(in + 6);
    std::memcpy(h.parameter, in + 8, PACKET_SIZE);
    return h;
}

void encodeReply(const ReplyHeader& header, uint8_t out[REPLY_HEADER_SIZE]) {
    putLe16(out + 0, header.status);
    putLe16(out + 2, header.count);
}

ReplyHeader decodeReply(const uint8_t in[REPLY_HEADER_SIZE]) {
    ReplyHeader h;
    h.status = getLe16(in + 0);
    h.count = getLe16(in + 2);
    return h;
}

}  // namespace vrl
