// The MIDI OUT byte stream cut into whole messages for ALSA and JACK.
#include <gtest/gtest.h>

#include "driver/host/midi_assembler.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds the bytes one at a time and collects what assemblerFeed completes: a return of 0 means no
// message is complete yet, otherwise msg points at n bytes. The list is in order of completion, so
// a real-time byte inside a note comes out ahead of that note.
std::vector<Bytes> feed(MidiAssembler& a, const Bytes& in) {
    std::vector<Bytes> out;
    for (uint8_t b : in) {
        const uint8_t* msg = nullptr;
        size_t n = assemblerFeed(a, b, &msg);
        // The bytes are copied before the next feed, so the result does not depend on how long msg
        // stays valid.
        if (n > 0) out.emplace_back(msg, msg + n);
    }
    return out;
}

TEST(MidiAssembler, StreamToMessages) {
    struct Case {
        const char* name;
        Bytes in;
        std::vector<Bytes> out;
    } cases[] = {
        {"note on and running status", {0x90, 0x3C, 0x40, 0x3C, 0x00}, {{0x90, 0x3C, 0x40}, {0x90, 0x3C, 0x00}}},
        {"program change, running", {0xC1, 0x05, 0x06}, {{0xC1, 0x05}, {0xC1, 0x06}}},
        {"real-time inside a message comes first", {0x90, 0x3C, 0xF8, 0x40}, {{0xF8}, {0x90, 0x3C, 0x40}}},
        {"SysEx whole", {0xF0, 0x43, 0x10, 0x4C, 0xF7}, {{0xF0, 0x43, 0x10, 0x4C, 0xF7}}},
        {"real-time inside SysEx", {0xF0, 0x43, 0xFE, 0xF7}, {{0xFE}, {0xF0, 0x43, 0xF7}}},
        {"SysEx cut by a status is dropped", {0xF0, 0x43, 0x90, 0x3C, 0x40}, {{0x90, 0x3C, 0x40}}},
        {"SysEx ends running status", {0x90, 0x3C, 0x40, 0xF0, 0xF7, 0x3C, 0x00}, {{0x90, 0x3C, 0x40}, {0xF0, 0xF7}}},
        {"song position and tune request", {0xF2, 0x10, 0x01, 0xF6}, {{0xF2, 0x10, 0x01}, {0xF6}}},
        {"system common cancels running status", {0x90, 0x3C, 0x40, 0xF3, 0x02, 0x3C, 0x00}, {{0x90, 0x3C, 0x40}, {0xF3, 0x02}}},
        {"data without status dropped", {0x3C, 0x40, 0x80, 0x3C, 0x00}, {{0x80, 0x3C, 0x00}}},
        {"stray end of SysEx ignored", {0xF7, 0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
        {"a status abandons a cut message", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {{0x80, 0x3C, 0x00}}},
    };
    for (const Case& c : cases) {
        MidiAssembler a;
        // Each case starts from a fresh assembler, since a running status left by one could
        // complete the data bytes of the next.
        assemblerInit(a);
        EXPECT_EQ(feed(a, c.in), c.out) << c.name;
    }
}

TEST(MidiAssembler, OverlongSysExIsDroppedAndTheStreamRecovers) {
    MidiAssembler a;
    assemblerInit(a);
    // The braces make a vector holding the one byte 0xF0; parentheses would make 240 zero bytes.
    Bytes in{0xF0};
    in.insert(in.end(), MAX_SYSEX + 10, 0x11);
    in.push_back(0xF7);
    in.insert(in.end(), {0x90, 0x3C, 0x40});
    EXPECT_EQ(feed(a, in), (std::vector<Bytes>{{0x90, 0x3C, 0x40}}));
    // Counted once for the whole SysEx, not once for each byte beyond the limit.
    EXPECT_EQ(a.droppedSysEx, 1u);
}

}  // namespace
}  // namespace vrl
