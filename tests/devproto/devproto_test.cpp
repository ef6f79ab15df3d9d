/*
 * Checks, without a device, the byte layouts of the device protocol, the answers drawn from its
 * status words and the record of what is still sounding. The layout tests encode known values,
 * compare the bytes by offset and decode them again, so a swapped field or byte order shows. The
 * last test feeds a stream byte by byte into SoundingNotes and collects the release that
 * endSounding writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devproto/frame.h"
#include "devproto/packet.h"
#include "devproto/protocol.h"
#include "devproto/sounding_notes.h"

namespace vrl {
namespace {

// The fields are filled so that the byte at offset i must be i + 1: 0x04030201 has to come out as
// 1, 2, 3, 4. One loop thus checks both place and byte order.
TEST(ParameterPacket, FieldsSitAtTheirOffsetsLittleEndian) {
    ParameterPacket p;
    p.milliseconds = 0x04030201;
    p.byteCount = 0x08070605;
    p.timebase = 0x0A09;
    p.unused10 = 0x0C0B;
    p.portByte = 0x0D;
    p.unused13 = 0x0E;
    p.command = 0x0F;
    p.commandData = 0x10;
    uint8_t bytes[PACKET_SIZE];
    encodePacket(p, bytes);
    for (int i = 0; i < PACKET_SIZE; ++i) EXPECT_EQ(bytes[i], i + 1) << "offset " << i;

    ParameterPacket back = decodePacket(bytes);
    EXPECT_EQ(back.milliseconds, p.milliseconds);
    EXPECT_EQ(back.byteCount, p.byteCount);
    EXPECT_EQ(back.timebase, p.timebase);
    EXPECT_EQ(back.portByte, p.portByte);
    EXPECT_EQ(back.command, p.command);
    EXPECT_EQ(back.commandData, p.commandData);
}

// packetCount keeps the low 16 bits, unsigned: 0x00010005 gives 5, and 0x8000 gives 32768 rather
// than a negative count.
TEST(ParameterPacket, DriverCountIsTheLowHalf) {
    struct Case {
        uint32_t byteCount;
        uint16_t expected;
    } cases[] = {{5, 5}, {0x00010005, 5}, {0x7FFF, 32767}, {0xFFFF, 65535}, {0x8000, 32768}};
    for (const Case& c : cases) {
        ParameterPacket p;
        p.byteCount = c.byteCount;
        EXPECT_EQ(packetCount(p), c.expected) << std::hex << c.byteCount;
    }
}

TEST(Frames, RequestAndReplyLayout) {
    RequestHeader h;
    h.command = REQ_IOCTL;
    h.category = 0x90;
    h.function = 0x24;
    h.parameterLength = 16;
    h.count = 0x0201;
    h.reserved = 0;
    for (int i = 0; i < PACKET_SIZE; ++i) h.parameter[i] = static_cast<uint8_t>(0xA0 + i);
    uint8_t bytes[REQUEST_HEADER_SIZE];
    encodeRequest(h, bytes);
    // The count 0x0201 goes out low byte first, as 1, 2; the 16 parameter bytes follow at offsets
    // 8 to 23, so the last is 0xA0 + 15 = 0xAF.
    const uint8_t head[] = {16, 0x90, 0x24, 16, 0x01, 0x02, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof(head)), 0);
    EXPECT_EQ(bytes[8], 0xA0);
    EXPECT_EQ(bytes[23], 0xAF);
    RequestHeader back = decodeRequest(bytes);
    EXPECT_EQ(back.count, 0x0201);
    EXPECT_EQ(std::memcmp(back.parameter, h.parameter, PACKET_SIZE), 0);
    EXPECT_EQ(requestDataLength(back), 0x0201);
    back.command = REQ_READ;
    EXPECT_EQ(requestDataLength(back), 0) << "a read carries no data block";

    uint8_t reply[REPLY_HEADER_SIZE];
    encodeReply(ReplyHeader{0x810C, 250}, reply);
    const uint8_t expected[] = {0x0C, 0x81, 250, 0};
    EXPECT_EQ(std::memcmp(reply, expected, sizeof(expected)), 0);
    EXPECT_EQ(decodeReply(reply).status, 0x810C);
}

TEST(ProgramAnswer, StatusWordsAsTheProgramSeesThem) {
    struct Case {
        uint16_t status;
        bool read;
        uint32_t answer;
    } cases[] = {
        {ST_DONE, false, 0},          {ST_LEFT_TO_PROGRAM, false, 0xFFF3}, {ST_COMMAND_UNKNOWN, false, 0xFFF5},
        {ST_NO_ACK, false, 0xFFFC},   {ST_GENERAL_FAILURE, true, 31},      {ST_GENERAL_FAILURE, false, 0xFF0C},
        {ST_INTERRUPTED, true, 0xFF11},
    };
    // The same status can answer differently by direction: ST_GENERAL_FAILURE is 31 for a read and
    // 0xFF0C otherwise.
    for (const Case& c : cases) EXPECT_EQ(programAnswer(c.status, c.read), c.answer) << std::hex << c.status;
}

}  // namespace
}  // namespace vrl

namespace vrl {
namespace {

// What a receiver of the bytes still has sounding, as the release that ends it.
TEST(SoundingNotes, TheReleaseEndsWhatTheStreamLeftOn) {
    using Bytes = std::vector<uint8_t>;
    // In the first case 60 and 62 start under one status byte 0x90 and the pair 60, 0 ends 60, so
    // just 62 is released: 0x80, 62, 0x40. A held pedal is released by its controller 64 set to 0.
    const struct Case {
        const char* name;
        Bytes sent;
        Bytes released;
    } cases[] = {
        {"notes in running status, one ended by velocity 0", {0x90, 60, 100, 62, 90, 60, 0}, {0x80, 62, 0x40}},
        {"note off ends, other channels stay", {0x92, 60, 1, 0x93, 61, 1, 0x82, 60, 0}, {0x83, 61, 0x40}},
        {"a clock inside a message changes nothing", {0x90, 60, 0xF8, 100}, {0x80, 60, 0x40}},
        {"SysEx data are no notes", {0x90, 60, 100, 0xF0, 0x41, 0x10, 0xF7, 0x3C, 0x40}, {0x80, 60, 0x40}},
        {"a system message cancels running status", {0x90, 60, 100, 0xF2, 0x01, 0x02, 62, 100}, {0x80, 60, 0x40}},
        {"a program change takes one data byte", {0xC0, 5, 0x90, 64, 100}, {0x80, 64, 0x40}},
        {"a pedal held, then one let go", {0xB1, 64, 127, 0xB2, 64, 100, 64, 0}, {0xB1, 64, 0}},
        {"a cut message starts nothing", {0x90, 60}, {}},
    };
    for (const Case& c : cases) {
        SoundingNotes notes;
        for (uint8_t b : c.sent) noteSent(notes, b);
        Bytes released;
        endSounding(notes, true, [&](uint8_t b) {
            released.push_back(b);
            return true;
        });
        EXPECT_EQ(released, c.released) << c.name;
        // endSounding leaves the record as it was: anySounding still answers true after a release
        // was written.
        EXPECT_EQ(anySounding(notes), !c.released.empty()) << c.name;
    }
}

}  // namespace
}  // namespace vrl
