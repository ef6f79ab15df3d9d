/*
 * Checks how sequencer events become text at two levels: single records passed to formatEventLine,
 * and whole byte tracks passed to buildEventList. The Renderer tests build EventRecord values by
 * hand and compare the return code with the text left in the shared render state. The TrackList
 * tests write raw bytes into a track buffer, build the list and compare its rows, records and
 * section fields. Measure number and tick count persist in render between calls, so the order of
 * formatting calls matters and the Renderer fixture resets both. Message boxes go to a script
 * responder, which lets the tests read back errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "eventeditor/event_line.h"
#include "eventeditor/event_list.h"
#include "platform/beep.h"
#include "sequencer/song_reset.h"
#include "ui/headless/script_responder.h"

namespace vrl {
namespace {

// Splits the status byte as MIDI does: 0x8F gives kind 0x80 and channel 15, which the renderer
// prints as Ch16 because displayed channels start at 1. With running set, the expected result is a
// plain line without a header.
EventRecord channel(uint8_t status, uint8_t d1, uint8_t d2, int32_t delay, bool running = false) {
    EventRecord r;
    r.status = status;
    r.kind = status & 0xF0;
    r.channel = status & 0x0F;
    r.data1 = d1;
    r.data2 = d2;
    r.delay = delay;
    r.flags = running ? EV_RUNNING_STATUS : 0;
    return r;
}

// Builds a track command, whose code sits in status. The delay is left at its default, which the
// expected lines show as T:0. Passing meta as false clears EV_META, and that selects the old-style
// text for 0xF1.
EventRecord command(uint8_t cmd, uint16_t argument, uint8_t d1, uint8_t d2, uint8_t ch, bool meta = true) {
    EventRecord r;
    r.status = cmd;
    r.argument = argument;
    r.data1 = d1;
    r.data2 = d2;
    r.channel = ch;
    r.flags = EV_TRACK_COMMAND | (meta ? EV_META : 0);
    return r;
}

// Marks carry their byte in data1 rather than in status. Only 0xFC also gets the end-of-track
// flag.
EventRecord mark(uint8_t byte, int32_t delay) {
    EventRecord r;
    r.data1 = byte;
    r.delay = delay;
    r.flags = EV_MARK | (byte == 0xFC ? EV_END_OF_TRACK : 0);
    return r;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        installScriptResponder();
        // Formatting changes these counters, so without a reset a test would inherit the measure
        // position of the one before it.
        render.measureNumber = 1;
        render.measureTicks = 0;
    }
};

// Covers the choices the renderer makes within one code. 0xF8 reads as NULL TIME with a delay of
// 240 but as NO-OP with 7. For 0xF3 the channel field selects transpose (0x40), velocity (0x20) or
// MPU command (0x11), and the adjustment is a signed byte, so 0xF4 prints as -12. For 0xF2 the
// track map joins data2 and data1, so 0x80 and 0x03 print as $8003.
TEST_F(Renderer, LineTexts) {
    EventRecord meta;
    meta.flags = EV_META;
    meta.kind = 0x51;
    meta.dataLength = 3;
    meta.delay = 9;
    EventRecord oldStyle = command(0xF1, 7, 2, 0, 0, false);
    // A null header means the header text is not compared for that case.
    const struct {
        EventRecord r;
        uint32_t index;
        int result;
        const char* header;
        const char* line;
    } cases[] = {
        {channel(0x90, 60, 64, 0), 0, LINE_WITH_HEADER, "* NOTE ON - Ch1 *", "0    T:0   C3/60  V64"},
        {channel(0x90, 60, 0, 16, true), 4, LINE_PLAIN, nullptr, "4    T:16  C3/60  V0"},
        {channel(0x8F, 0, 0, 3), 12345, LINE_WITH_HEADER, "* NOTE OFF - Ch16 *", "12345 T:3   C-2/0  V0"},
        {channel(0x91, 127, 1, 0), 9, LINE_WITH_HEADER, "* NOTE ON - Ch2 *", "9    T:0   G8/127 V1"},
        {channel(0xA2, 61, 70, 1), 5, LINE_WITH_HEADER, "* POLY AFTER-TOUCH - Ch3 *", "5    T:1   Note:61  PV:70 "},
        {channel(0xB0, 7, 100, 5, true), 12, LINE_PLAIN, nullptr, "12   T:5   Main Vol: 100"},
        {channel(0xB3, 99, 1, 0), 1, LINE_WITH_HEADER, "* CONTROLLER CHANGE - Ch4 *", "1    T:0   Gen'l control: 1  "},
        {channel(0xC9, 5, 0, 2), 3, LINE_WITH_HEADER, "* PROGRAM CHANGE - Ch10 *", "3    T:2   Pgm:5 "},
        {channel(0xD0, 33, 0, 0), 7, LINE_WITH_HEADER, "* CHANNEL AFTER-TOUCH - Ch1 *", "7    T:0   PV:33 "},
        {channel(0xE1, 0, 64, 0), 8, LINE_WITH_HEADER, "* PITCH BEND - Ch2 *", "8    T:0   LSB:0   MSB:64 "},
        {mark(0xF8, 240), 20, LINE_PLAIN, nullptr, "20   T:240 * NULL TIME *"},
        {mark(0xF8, 7), 21, LINE_PLAIN, nullptr, "21   T:7   * NO-OP *"},
        {mark(0xFC, 0), 22, LINE_END_OF_TRACK, nullptr, "22   T:0   * END OF TRACK *"},
        {meta, 30, LINE_PLAIN, nullptr, "30   T:9   * META EVENT X'51' Length:3 *"},
        {command(0xF1, 107, 2, 0, 0), 100, LINE_PLAIN, nullptr, "100  T:0   * XFER to 0; 2 repeat(s) *"},
        {command(0xF2, 512, 0x03, 0x80, 0), 40, LINE_PLAIN, nullptr, "40   T:0   * TRK INIT - Trk Map:$8003  Start:512 *"},
        {command(0xF3, 0, 0, 0xF4, 0x40), 41, LINE_PLAIN, nullptr, "41   T:0   * ADJ. TRANSPOSE: -12 *"},
        {command(0xF3, 0, 0, 7, 0x40), 41, LINE_PLAIN, nullptr, "41   T:0   * ADJ. TRANSPOSE: +7 *"},
        {command(0xF3, 0, 0, 10, 0x20), 42, LINE_PLAIN, nullptr, "42   T:0   * ADJ. VELOCITY: +10 *"},
        {command(0xF3, 0, 0xE0, 90, 0x11), 43, LINE_PLAIN, nullptr, "43   T:0   * MPU CMD:$E0  Data:90 *"},
        {oldStyle, 44, LINE_PLAIN, nullptr, "44   T:0   * OLD-STYLE TRK ORDER *"},
    };
    for (const auto& c : cases) {
        // Clearing the buffer keeps a header written by an earlier case from satisfying this one.
        std::memset(render.headerText, 0, sizeof render.headerText);
        EXPECT_EQ(formatEventLine(c.r, c.index), c.result) << c.line;
        EXPECT_STREQ(render.lineText, c.line);
        if (c.header) {
            EXPECT_STREQ(render.headerText, c.header);
        }
    }
    EXPECT_TRUE(scriptedBoxes().empty());
}

// END MEASURE lines number the measures and show the ticks counted since the last one.
TEST_F(Renderer, MeasureCounting) {
    // Two delays of 240 add up to the 480 shown at END MEASURE, which then moves the number from 3
    // to 4 and zeroes the ticks. The rest advances the number by 3, to 7, although its text says 4
    // bars.
    render.measureNumber = 3;
    EXPECT_EQ(formatEventLine(mark(0xF8, 240), 0), LINE_PLAIN);
    EXPECT_EQ(formatEventLine(mark(0xF8, 240), 1), LINE_PLAIN);
    EXPECT_EQ(formatEventLine(mark(0xF9, 0), 2), LINE_END_MEASURE);
    EXPECT_STREQ(render.lineText, "2    T:0   * END MEASURE 3 (480) *");
    EXPECT_EQ(render.measureNumber, 4);
    EXPECT_EQ(render.measureTicks, 0);
    EXPECT_EQ(formatEventLine(command(0xF4, 6, 3, 0xF7, 0), 4), LINE_PLAIN);
    EXPECT_STREQ(render.lineText, "4    T:0   * REST - 4 Bar(s) *");
    EXPECT_EQ(render.measureNumber, 7);
    EventRecord separator;
    separator.flags = SEPARATOR_LINE;
    // The nonzero delay proves that separator records add nothing to the tick count.
    separator.delay = 50;
    EXPECT_EQ(formatEventLine(separator, 9), LINE_NONE);
    EXPECT_EQ(render.measureTicks, 0);
}

// An unrecognized record yields LINE_UNKNOWN and also raises an error box naming its index, so two
// such calls leave two boxes.
TEST_F(Renderer, UnknownKinds) {
    EventRecord sysex;
    sysex.status = 0xF0;
    EXPECT_EQ(formatEventLine(sysex, 17), LINE_UNKNOWN);
    EXPECT_EQ(formatEventLine(mark(0xFA, 0), 18), LINE_UNKNOWN);
    const auto boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, 'E');
    EXPECT_EQ(boxes[0].text, "Unknown event type at Index 17");
}

// Octaves start at -2: 60 / 12 is 5, giving C3, and 127 is 10 octaves plus 7 semitones, giving G8.
// Black keys mix spellings, with C# but Bb.
TEST(NoteNames, Table) {
    EXPECT_STREQ(noteName(60, true), "C3/60");
    EXPECT_STREQ(noteName(60, false), "C3");
    EXPECT_STREQ(noteName(0, true), "C-2/0");
    EXPECT_STREQ(noteName(127, true), "G8/127");
    EXPECT_STREQ(noteName(61, false), "C#3");
    EXPECT_STREQ(noteName(70, false), "Bb3");
    EXPECT_STREQ(controllerName(64), "Sustain");
    EXPECT_STREQ(controllerName(125), "OMNI On");
    // These numbers have no name of their own and share the generic text.
    for (int n : {0, 3, 8, 9, 11, 63, 68, 95, 98, 122, 126, 127}) EXPECT_STREQ(controllerName(static_cast<uint8_t>(n)), "Gen'l control");
}

class TrackList : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        openSimulatedLink();
        setBeepWaits(false);
        // Buffers must exist before setTrack copies into them. A failure here is fatal, so the
        // test body is skipped.
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        clearSong();
        resetPositions(0);
        installScriptResponder();
    }
    void TearDown() override { freeTrackBuffers(); }

    // The bytes must fit the allocated buffer, since the copy has no bound of its own. The used
    // length is set to match the new data.
    void setTrack(int t, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), tracks.buffer[t]);
        song.usedLength[t] = static_cast<int32_t>(b.size());
    }

    // Builds the list and keeps the result code and full list for later checks. Separator rows are
    // reduced to "-" so expectations don't depend on their exact text. The default range takes in
    // every measure these tracks contain.
    std::vector<std::string> lines(int t, int32_t start = 0, uint16_t first = 0, uint16_t last = 9999) {
        EventList list;
        lastResult = buildEventList(t, start, first, last, list);
        lastList = list;
        std::vector<std::string> out;
        for (const std::string& s : list.lines) out.push_back(isSeparatorLine(s) ? "-" : s);
        return out;
    }

    int lastResult = 0;
    EventList lastList;
};

TEST_F(TrackList, WholeTrackShape) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC});
    cursor[0].index = 4;
    const std::vector<std::string> expected = {"-", "* NOTE ON - Ch1 *", "-", "0    T:0   C3/60  V64",
                                               "4    T:16  C3/60  V0", "-", "7    T:0   * END OF TRACK *"};
    EXPECT_EQ(lines(0), expected);
    EXPECT_EQ(lastResult, 0);
    EXPECT_EQ(cursor[0].index, 4);  // the read index is put back
    EXPECT_EQ(lastList.topLine, 3);
    // Records run parallel to the text rows, so separators and headers have records too; the
    // header's has length 0 because it covers no track bytes.
    ASSERT_EQ(lastList.records.size(), expected.size());
    EXPECT_EQ(lastList.records[0].flags, SEPARATOR_LINE);
    EXPECT_TRUE(lastList.records[1].flags & HEADER_LINE);
    EXPECT_EQ(lastList.records[1].length, 0);
    EXPECT_EQ(lastList.records[3].length, 4);
    EXPECT_TRUE(lastList.records.back().reserved20 & LAST_RECORD);

    clearSong();
    EXPECT_EQ(lines(0), (std::vector<std::string>{"-", "0    T:0   * END OF TRACK *"}));
}

TEST_F(TrackList, MeasuresMetaAndSection) {
    // Events start at bytes 0, 6, 9, 10, 11, 13, 17, 18, 21 and 22. A lone 0xF8 counts 240 ticks,
    // so measure 2 totals 16 + 240 + 224 = 480. The note at 18 has no status byte and still reuses
    // 0x90 across the 0xF8 before it.
    setTrack(1, {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xC0, 0x05, 0xF8, 0xF8, 0x00, 0xF9,
                 0x10, 0x90, 0x40, 0x40, 0xF8, 0xE0, 0x40, 0x00, 0xF9, 0x00, 0xFC});
    const std::vector<std::string> whole = {
        "-", "0    T:0   * META EVENT X'01' Length:2 *", "-", "* PROGRAM CHANGE - Ch1 *", "6    T:0   Pgm:5 ",
        "9    T:240 * NULL TIME *", "10   T:240 * NULL TIME *", "11   T:0   * END MEASURE 1 (480) *", "-", "-",
        "* NOTE ON - Ch1 *", "13   T:16  E3/64  V64", "17   T:240 * NULL TIME *", "18   T:224 E3/64  V0",
        "21   T:0   * END MEASURE 2 (480) *", "-", "-", "22   T:0   * END OF TRACK *"};
    EXPECT_EQ(lines(1), whole);
    ASSERT_EQ(lastList.metaData.size(), 1u);
    EXPECT_EQ(lastList.metaData[0], (std::vector<uint8_t>{'h', 'i'}));
    // The record holds 1 while its payload sits at metaData[0].
    EXPECT_EQ(lastList.records[1].reserved0, 1u);

    // A section of measure 1 only: the list stops after its END MEASURE; the tail follows it.
    EXPECT_EQ(lines(1, 0, 0, 1).size(), 9u);
    // The END MEASURE occupies bytes 11 and 12, so the tail is the 11 bytes from 13 on.
    EXPECT_EQ(lastList.sectionTail.size(), 24u - 13);
    // A section that starts with a zero-delay END MEASURE begins after it.
    const auto section = lines(1, 11, 1, 9999);
    EXPECT_EQ(lastList.sectionStart, 13);
    EXPECT_EQ(section[1], "* NOTE ON - Ch1 *");
    EXPECT_EQ(section.back(), "22   T:0   * END OF TRACK *");
}

TEST_F(TrackList, InvalidDataAndSysExTrack) {
    // The 0x80 at byte 3 has its high bit set, which a MIDI data byte can't have. The message
    // counts tracks from 1, so track 2 appears as T3, and it gives index 4, the byte after the bad
    // one.
    setTrack(2, {0x00, 0x90, 0x3C, 0x80, 0x00, 0xFC});
    lines(2);
    EXPECT_EQ(lastResult, 8);
    ASSERT_EQ(scriptedBoxes().size(), 1u);
    EXPECT_EQ(scriptedBoxes()[0].text, "Invalid data (T3) at index 4");
    // A track whose first byte is 0xF0 yields an empty list with result 0, not an error.
    setTrack(3, {0xF0, 0x41, 0xF7, 0x00, 0xFC});
    EXPECT_TRUE(lines(3).empty());
    EXPECT_EQ(lastResult, 0);
}

}  // namespace
}  // namespace vrl
