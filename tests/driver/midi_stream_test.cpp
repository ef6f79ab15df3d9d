// Functions 2 and 3: what reaches MIDI OUT for a sequence of send requests.
#include <gtest/gtest.h>

#include "driver_rig.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// One call to the driver and the status it must return. A command passes only bytes[0]; a send
// passes all of bytes as its block.
struct Request {
    uint8_t function;  // FN_SEND_MIDI, FN_SEND_RAW, or FN_COMMAND with bytes[0] the command
    Bytes bytes;
    uint16_t answer;
};

// The requests run in order on one open driver, so running status or the raw mode of 0xD7 carries
// over from one to the next. out is what the whole sequence puts on the wire, including bytes that
// went out ahead of a refusal.
struct StreamCase {
    const char* name;
    std::vector<Request> requests;
    Bytes out;
    bool beeps;  // the refusal beep, 120 Hz for 1000 ms
};

TEST(MidiStream, RequestsToWire) {
    const StreamCase cases[] = {
        {"running status passes as it is",
         {{FN_SEND_MIDI, {0x90, 0x3C, 0x40, 0x3C, 0x00}, ST_DONE}},
         {0x90, 0x3C, 0x40, 0x3C, 0x00}, false},
        {"track marks dropped",
         {{FN_SEND_MIDI, {0x90, 0x3C, 0x40, 0xF9, 0xFC}, ST_DONE}},
         {0x90, 0x3C, 0x40}, false},
        {"marks inside a message dropped",
         {{FN_SEND_MIDI, {0x90, 0xF8, 0x3C, 0x40}, ST_DONE}},
         {0x90, 0x3C, 0x40}, false},
        {"one-data-byte messages",
         {{FN_SEND_MIDI, {0xC0, 0x05, 0x07, 0xD1, 0x40}, ST_DONE}},
         {0xC0, 0x05, 0x07, 0xD1, 0x40}, false},
        {"running status across requests",
         {{FN_SEND_MIDI, {0xB0, 0x07, 0x64}, ST_DONE}, {FN_SEND_MIDI, {0x0A, 0x40}, ST_DONE}},
         {0xB0, 0x07, 0x64, 0x0A, 0x40}, false},
        {"a message cut at the block's end is finished by the next request",
         {{FN_SEND_MIDI, {0x90, 0x3C}, ST_DONE}, {FN_SEND_MIDI, {0x40, 0x3E, 0x40}, ST_DONE}},
         {0x90, 0x3C, 0x40, 0x3E, 0x40}, false},
        {"a cut message abandoned for a new status",
         {{FN_SEND_MIDI, {0x90, 0x3C}, ST_DONE}, {FN_SEND_MIDI, {0x80, 0x3C, 0x00}, ST_DONE}},
         {0x90, 0x3C, 0x80, 0x3C, 0x00}, false},
        {"data byte before any status is refused",
         {{FN_SEND_MIDI, {0x3C, 0x40}, ST_SYSTEM_MESSAGE}},
         {}, true},
        {"system exclusive refused without 0xD7",
         {{FN_SEND_MIDI, {0x90, 0x3C, 0x40, 0xF0, 0x43, 0xF7}, ST_SYSTEM_MESSAGE}},
         {0x90, 0x3C, 0x40}, true},
        {"a refused system message cancels running status",
         {{FN_SEND_MIDI, {0x90, 0x3C, 0x40, 0xF2}, ST_SYSTEM_MESSAGE}, {FN_SEND_MIDI, {0x3C, 0x00}, ST_SYSTEM_MESSAGE}},
         {0x90, 0x3C, 0x40}, true},
        {"0xD7 makes the next send raw, once",
         {{FN_COMMAND, {0xD7}, ST_LEFT_TO_PROGRAM},
          {FN_SEND_MIDI, {0xF0, 0x43, 0x10, 0xF7}, ST_DONE},
          {FN_SEND_MIDI, {0xF0}, ST_SYSTEM_MESSAGE}},
         {0xF0, 0x43, 0x10, 0xF7}, true},
        {"0xD2 as well",
         {{FN_COMMAND, {0xD2}, ST_LEFT_TO_PROGRAM}, {FN_SEND_MIDI, {0xF9, 0xFC}, ST_DONE}},
         {0xF9, 0xFC}, false},
        {"raw send writes every byte",
         {{FN_SEND_RAW, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF8}, ST_DONE}},
         {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF8}, false},
    };
    for (const StreamCase& c : cases) {
        // A new rig for each case keeps a leftover status, an unused 0xD7 or an earlier beep out
        // of the next case.
        DriverRig rig;
        rig.openUart();
        // take() returns the captured bytes and empties the capture, so anything sent while
        // opening is not counted in out.
        rig.wire.take();
        for (const Request& r : c.requests) {
            uint16_t answer = r.function == FN_COMMAND ? rig.command(r.bytes[0]) : rig.send(r.function, r.bytes);
            EXPECT_EQ(answer, r.answer) << c.name;
        }
        EXPECT_EQ(rig.wire.take(), c.out) << c.name;
        // Checked both ways: a case without a refusal must not beep.
        EXPECT_EQ(rig.beeped(120, 1000), c.beeps) << c.name;
    }
}

// Requests longer than the driver's runs of port writes: every byte in order, marks still dropped,
// and a refusal deep inside still lets the bytes before it out.
TEST(MidiStream, LongRequests) {
    // Of the 1500 messages every seventh (215) carries its status; the other 1285 rely on running
    // status and are followed by a 0xF9 mark. The request is 4500 bytes long and the expected
    // output 215 * 3 + 1285 * 2 = 3215.
    Bytes request, out;
    for (int i = 0; i < 1500; ++i) {
        // Keys stay below 100, so they are data bytes and cannot be taken for a status.
        const uint8_t key = uint8_t(i % 100);
        if (i % 7 == 0) {
            request.insert(request.end(), {0x91, key, 0x40});
            out.insert(out.end(), {0x91, key, 0x40});
        } else {
            request.insert(request.end(), {key, 0x00, 0xF9});
            out.insert(out.end(), {key, 0x00});
        }
    }
    DriverRig rig;
    rig.openUart();
    rig.wire.take();
    EXPECT_EQ(rig.send(FN_SEND_MIDI, request), ST_DONE);
    EXPECT_EQ(rig.wire.take(), out);

    request.push_back(0xF2);
    request.insert(request.end(), {0x90, 0x3C, 0x40});
    EXPECT_EQ(rig.send(FN_SEND_MIDI, request), ST_SYSTEM_MESSAGE);
    // The block begins with 0x91 again, so the same 3215 bytes are due; the note behind 0xF2 must
    // not appear.
    EXPECT_EQ(rig.wire.take(), out);

    // A raw send of the same block keeps the marks, the 0xF2 and the note behind it.
    EXPECT_EQ(rig.send(FN_SEND_RAW, request), ST_DONE);
    EXPECT_EQ(rig.wire.take(), request);
}

// The plain port backend's run of writes waits for the ready bit before each byte.
TEST(MidiStream, RunsOfWritesHonourTheReadyBit) {
    // Replaces only the port accesses; the inherited writeData is what is tested. The status port
    // reads busy three times and ready on the fourth poll, and each write starts that count again.
    struct Port final : PortBackend {
        uint32_t pollsPerByte = 3;  // busy this many polls before each byte
        uint32_t polls = 0;
        int32_t stuckAfter = -1;
        Bytes written;
        uint8_t in(uint16_t port) override {
            if (port != 0x331) return 0xFF;
            // A negative stuckAfter never sticks. Once stuck, the status stays busy for good,
            // however often it is polled.
            const bool stuck = stuckAfter >= 0 && int32_t(written.size()) >= stuckAfter;
            return (stuck || polls++ < pollsPerByte) ? STATUS_OUTPUT_BUSY : 0;
        }
        void out(uint16_t port, uint8_t byte) override {
            ASSERT_EQ(port, 0x330);
            // A failed assertion returns from out() before the byte is recorded, so the comparison
            // of written fails as well.
            ASSERT_GE(polls, pollsPerByte) << "written while busy";
            written.push_back(byte);
            polls = 0;
        }
        int32_t attachInterrupt(uint8_t, InterruptHandler, void*) override { return 1; }
        void releaseInterrupt(uint8_t) override {}
    };
    const Bytes bytes = {0x90, 0x3C, 0x40, 0x3E, 0x40};
    Port ready;
    EXPECT_EQ(ready.writeData(0x330, 0x331, bytes.data(), 5, 100), 5);
    EXPECT_EQ(ready.written, bytes);
    Port stuck;
    stuck.stuckAfter = 2;
    // After two bytes the port never gets ready: writeData has to give up and return the number of
    // bytes that did go out.
    EXPECT_EQ(stuck.writeData(0x330, 0x331, bytes.data(), 5, 100), 2);
    EXPECT_EQ(stuck.written, Bytes(bytes.begin(), bytes.begin() + 2));
}

TEST(MidiStream, RunningStatusEndsWithTheOwner) {
    DriverRig rig;
    rig.openUart();
    // Leaves two things behind at the close: the running status 0x92 and a half-finished note,
    // 0x31 without its velocity.
    EXPECT_EQ(rig.send(FN_SEND_MIDI, {0x92, 0x30, 0x50, 0x31}), ST_DONE);
    ASSERT_EQ(rig.close(rig.owner), ST_DONE);
    rig.openUart();
    rig.wire.take();
    // Under the old 0x92 these two bytes would be a complete note.
    EXPECT_EQ(rig.send(FN_SEND_MIDI, {0x30, 0x00}), ST_SYSTEM_MESSAGE) << "a new owner starts without a status";
    EXPECT_EQ(rig.wire.take(), Bytes{});
}

}  // namespace
}  // namespace vrl
