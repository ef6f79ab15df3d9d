// Request and reply frames of the driver socket (all numbers little-endian).
#pragma once

#include <cstdint>

#include "devproto/protocol.h"

namespace vrl {

constexpr uint16_t REQUEST_HEADER_SIZE = 24;  // command .. parameter[16]
constexpr uint16_t REPLY_HEADER_SIZE = 4;     // status, count
constexpr uint8_t MAX_PARAMETER_LENGTH = 16;

struct RequestHeader {
    uint8_t command = 0;
    uint8_t category = 0;
    uint8_t function = 0;
    uint8_t parameterLength = 0;  // valid bytes of parameter (0 to 16)
    uint16_t count = 0;           // read: bytes wanted; IOCtl: data bytes that follow
    uint16_t reserved = 0;
    uint8_t parameter[PACKET_SIZE] = {};
};

struct ReplyHeader {
    uint16_t status = 0;
    uint16_t count = 0;  // data bytes that follow
};

void encodeRequest(const RequestHeader& header, uint8_t out[REQUEST_HEADER_SIZE]);
RequestHeader decodeRequest(const uint8_t in[REQUEST_HEADER_SIZE]);
void encodeReply(const ReplyHeader& header, uint8_t out[REPLY_HEADER_SIZE]);
ReplyHeader decodeReply(const uint8_t in[REPLY_HEADER_SIZE]);

// Number of data bytes that follow a request header on the wire.
inline uint16_t requestDataLength(const RequestHeader& header) {
    return header.command == REQ_IOCTL ? header.count : 0;
}

}  // namespace vrl
