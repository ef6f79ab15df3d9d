// The scanner over byte fixtures: every event form, the result codes, messages and hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sequencer/scanner.h"
#include "sequencer/track_store.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"

namespace vrl {
namespace {

// Drives scanNext over hand-built byte sequences and checks the record it leaves in current, the
// cursor's end index and the message boxes raised. A test points a cursor at a buffer, then scans
// one event at a time. The cursors, the event records and the status-reset mask are globals that
// carry over from one scan to the next, so table-driven tests call SetUp again before each row.
// The last two tests swap the tables for random bytes and real MIDI files, where what counts is
// that scanning stays inside the buffer and ends.
constexpr int ANY = -1;

// Expected decoded fields of one event; ANY leaves a field unchecked.
struct Ev {
    // The first three have no default, so a row must give them. The result is compared even if it
    // is ANY, while delay and length may be skipped with ANY.
    int result;
    int delay;
    int length;
    int kind = ANY;
    int status = ANY;
    int data1 = ANY;
    int data2 = ANY;
    int flags = ANY;
    int argument = ANY;
    int dataLength = ANY;
    int channel = ANY;
};

// One table row: the bytes, the events expected from them in order, and the cursor index once the
// last listed event has been scanned.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Ev> events;
    int endIndex;
    uint8_t source = SOURCE_TRACK;
    int track = 0;
};

// Running status draws on what earlier events left in the record, so SetUp blanks every record and
// clears the reset mask. Without that, a row could pass or fail because of the row before it.
class Scanner : public ::testing::Test {
protected:
    void SetUp() override {
        installScriptResponder();
        scanner.statusResetMask.store(0);
        for (auto& e : current) e = EventRecord{};
    }
    // Removes whichever backend is installed, including the silent ones that two tests set for
    // themselves.
    void TearDown() override { setMessageBoxBackend(nullptr); }

    // The cursor is given the vector's own storage, so the vector must outlive the scans and must
    // not be resized between them.
    void point(int t, std::vector<uint8_t>& bytes, uint8_t source = SOURCE_TRACK) {
        pointCursor(t, bytes.data(), static_cast<int32_t>(bytes.size()), source);
    }

    // Scans the case's events in order and checks each.
    void run(Case c) {
        // The case arrives by value: the cursor then points into this copy, which lives until the
        // function returns, and the caller's table can stay const.
        SCOPED_TRACE(c.name);
        point(c.track, c.bytes, c.source);
        for (size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i));
            const Ev& x = c.events[i];
            const int rc = scanNext(c.track);
            // Every scan of this track rewrites the same record, so an event has to be checked
            // before the next one is scanned.
            const EventRecord& e = current[c.track];
            EXPECT_EQ(rc, x.result);
            if (x.delay != ANY) { EXPECT_EQ(e.delay, x.delay); }
            if (x.length != ANY) { EXPECT_EQ(e.length, x.length); }
            if (x.kind != ANY) { EXPECT_EQ(e.kind, x.kind); }
            if (x.status != ANY) { EXPECT_EQ(e.status, x.status); }
            if (x.data1 != ANY) { EXPECT_EQ(e.data1, x.data1); }
            if (x.data2 != ANY) { EXPECT_EQ(e.data2, x.data2); }
            if (x.flags != ANY) { EXPECT_EQ(e.flags, x.flags); }
            if (x.argument != ANY) { EXPECT_EQ(e.argument, x.argument); }
            if (x.dataLength != ANY) { EXPECT_EQ(e.dataLength, x.dataLength); }
            if (x.channel != ANY) { EXPECT_EQ(e.channel, x.channel); }
        }
        // Catches a scan that decoded the right fields but consumed too many or too few bytes,
        // which the last event's checks alone would not show.
        EXPECT_EQ(cursor[c.track].index, c.endIndex);
    }
};

// Short names that keep the tables readable. They are compared with the whole flags value, so an
// extra bit fails a row just as a missing one does.
constexpr int MARK = EV_MARK;
// An end of track is also a mark, so both bits are expected. A bare 0xFC in the timing position
// gets the mark bit alone.
constexpr int EOT = EV_MARK | EV_END_OF_TRACK;
constexpr int TWO = EV_TWO_DATA;
constexpr int RUN = EV_RUNNING_STATUS;

TEST_F(Scanner, DecodesEveryEventForm) {
    // Byte values depend on position. 0xF8 as a timing byte is a one-byte event of 240 ticks, so
    // two of them and a delay of 16 put the note at tick 496; after a timing byte, 0xF8 is a
    // two-byte mark. Commands starting with 0xFF in the timing position take six bytes, and the
    // argument is stored low byte first: 0x10, 0x01 gives 0x0110. Result 20 still consumes the
    // whole note, while result 8 stops after two bytes with length 0.
    const std::vector<Case> cases = {
        {"empty track", {0x00, 0xFC}, {{0, 0, 2, ANY, ANY, 0xFC, ANY, EOT}}, 2},
        {"null time before a note",
         {0xF8, 0xF8, 0x10, 0x90, 0x3C, 0x40},
         {{0, 240, 1, ANY, ANY, 0xF8, ANY, MARK},
          {0, 240, 1, ANY, ANY, 0xF8, ANY, MARK},
          {0, 16, 4, 0x90, 0x90, 0x3C, 0x40, TWO}},
         6},
        {"running status after an old-style command keeps the note's status and channel",
         {0x00, 0x91, 0x3C, 0x40, 0xFF, 0xF3, 0x22, 0x00, 0x0A, 0xF7, 0x05, 0x3C, 0x00},
         {{0, 0, 4, 0x90, 0x91, 0x3C, 0x40, TWO},
          {0, 0, 6, ANY, 0xF3, ANY, ANY, EV_TRACK_COMMAND},
          {0, 5, 3, 0x90, 0x91, 0x3C, 0x00, TWO | RUN, ANY, ANY, 1}},
         13},
        {"note on then running status velocity 0",
         {0x00, 0x90, 0x3C, 0x40, 0x05, 0x3C, 0x00},
         {{0, 0, 4, 0x90, 0x90, 0x3C, 0x40, TWO}, {0, 5, 3, 0x90, 0x90, 0x3C, 0x00, TWO | RUN}},
         7},
        {"program change with running status",
         {0x00, 0xC3, 0x05, 0x07, 0x06},
         {{0, 0, 3, 0xC0, 0xC3, 0x05, ANY, 0, ANY, ANY, 3}, {0, 7, 2, 0xC0, 0xC3, 0x06, ANY, RUN, ANY, ANY, 3}},
         5},
        {"MPU marks after a timing byte",
         {0x00, 0xF8, 0x78, 0xF9, 0x00, 0xFC},
         {{0, 0, 2, ANY, ANY, 0xF8, ANY, MARK}, {0, 120, 2, ANY, ANY, 0xF9, ANY, MARK}, {0, 0, 2, ANY, ANY, 0xFC, ANY, EOT}},
         6},
        {"bare marks at the timing position",
         {0xF9, 0xFC, 0xF5},
         {{0, 0, 1, ANY, ANY, 0xF9, ANY, MARK}, {0, 0, 1, ANY, ANY, 0xFC, ANY, MARK}, {0, 0, 1, ANY, ANY, 0xF5, ANY, MARK}},
         3},
        {"meta event",
         {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFC},
         {{0, 0, 6, 0x01, ANY, 0x01, ANY, EV_META, ANY, 2}, {0, 0, 2, ANY, ANY, 0xFC, ANY, EOT}},
         8},
        {"old-style XFER",
         {0xFF, 0xF1, 0x07, 0x00, 0x02, 0xF7},
         {{0, 0, 6, ANY, 0xF1, 0x02, ANY, EV_TRACK_COMMAND, 7}},
         6},
        {"old-style TRK INIT",
         {0xFF, 0xF2, 0x10, 0x01, 0x03, 0x80},
         {{0, 0, 6, ANY, 0xF2, 0x03, 0x80, EV_TRACK_COMMAND, 0x0110}},
         6},
        {"old-style ADJ. TRANSPOSE",
         {0xFF, 0xF3, 0x40, 0x00, 0xFE, 0x00},
         {{0, 0, 6, ANY, 0xF3, 0x00, 0xFE, EV_TRACK_COMMAND, ANY, ANY, 0x40}},
         6},
        {"new-style XFER as the recorder writes it",
         {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, 0x07, 0x00, 0x03, 0xF7},
         {{0, 0, 13, 0x7F, 0xF1, 0x03, ANY, EV_TRACK_COMMAND | EV_META, 7, 9}},
         13},
        {"0x7F meta with another identifier is ordinary",
         {0x00, 0xFF, 0x7F, 0x04, 0x00, 0x0A, 0x1C, 0xFF, 0x00, 0xFC},
         {{0, 0, 8, 0x7F, ANY, 0x7F, ANY, EV_META}, {0, 0, 2, ANY, ANY, 0xFC, ANY, EOT}},
         10},
        {"system exclusive after a timing byte",
         {0x00, 0xF0, 0x03, 0x41, 0x10, 0xF7, 0x00, 0xFC},
         {{16, 0, 7, 0xF0, ANY, 0xF0}, {0, 0, 2, ANY, ANY, 0xFC, ANY, EOT}},
         8},
        {"sysex track refused at once", {0xF0, 0x41, 0x10, 0xF7, 0x00, 0xFC}, {{16, ANY, ANY}}, 1},
        {"velocity above 0x7F", {0x00, 0x90, 0x3C, 0x80}, {{20, 0, 4, 0x90, 0x90, 0x3C, 0x80}}, 4},
        {"note number above 0x7F", {0x00, 0x80, 0xC0, 0x10}, {{20, 0, 4, 0x80}}, 4},
        {"system byte in status position", {0x00, 0xF1, 0x00, 0xFC}, {{8, 0, 0, 0xF0, 0xF1}}, 2},
        {"running status with no status known", {0x00, 0x3C, 0x40}, {{8, 0, 0, 0x00}}, 2},
        {"pitch bend", {0x10, 0xE1, 0x00, 0x40}, {{0, 16, 4, 0xE0, 0xE1, 0x00, 0x40, TWO, ANY, ANY, 1}}, 4},
    };
    for (const Case& c : cases) {
        // Starts the row with empty records; otherwise the row expecting no known status would
        // inherit one from an earlier note.
        SetUp();
        run(c);
    }
}

// The reported length counts the delta as one byte however long it is: 0x81 0x00 0x90 0x3C 0x40
// takes five bytes but has length 4, and the index still moves by five. A meta length field counts
// in full, so the 128-byte meta event has length 1 + 2 + 2 + 128 = 133.
TEST_F(Scanner, DelayOfEveryEventIsKeptWhenTheSourceIsFileMode) {
    // Delta 0x81 0x00 = 128 ticks; 0x83 0x60 = 480; no timing-byte limit applies.
    std::vector<Case> cases = {
        {"multi-byte delta", {0x81, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00},
         {{0, 128, 4, 0x90, 0x90, 0x3C, 0x40, TWO}, {0, 480, 3, 0x90, 0x90, 0x3C, 0x00, TWO | RUN}}, 9,
         SOURCE_SMF, CURSOR_SCRATCH},
        {"meta with two-byte length", {}, {{0, 0, 133, 0x01, ANY, ANY, ANY, EV_META, ANY, 128}}, 0,
         SOURCE_SMF, CURSOR_SCRATCH},
        {"running status after a meta event of the scratch cursor",
         {0x00, 0x91, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x05, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
         {{0, 0, 4, 0x90, 0x91},
          {0, 0, 4, 0x01, ANY, ANY, ANY, EV_META},
          {0, 5, 3, 0x90, 0x91, 0x3C, 0x00, TWO},
          {0, 0, 4, 0x2F, ANY, 0x2F, ANY, EV_META, ANY, 0}},
         15, SOURCE_SMF, CURSOR_SCRATCH},
    };
    // Fills in the second row, whose 128 data bytes are too many to spell out. The row is found by
    // its position, so inserting a case before it means changing this index.
    cases[1].bytes = {0x00, 0xFF, 0x01, 0x81, 0x00};
    cases[1].bytes.resize(5 + 128, 'x');
    cases[1].endIndex = 5 + 128;
    for (const Case& c : cases) {
        SetUp();
        run(c);
    }
    // This reads what the final row left behind, so it depends on the order of the cases.
    EXPECT_EQ(scanner.lengthBytes[CURSOR_SCRATCH], 1);  // the last length field, FF 2F 00
}

TEST_F(Scanner, RunningStatusAfterAMetaEventSendsTheStatusAgain) {
    // A meta event of the track, then a running-status note: status from lastStatus, flag 0x80 off.
    std::vector<uint8_t> t = {0x00, 0x92, 0x3C, 0x40, 0x00, 0xFF, 0x06, 0x01, 'A', 0x04, 0x3E, 0x40, 0x04, 0x3F, 0x40};
    // The note fills indices 0 to 3 and the meta event 4 to 8. Its timing byte, 0xFF, type and
    // length come first, which puts the single data byte at index 8.
    point(0, t);
    ASSERT_EQ(scanNext(0), 0);
    ASSERT_EQ(scanNext(0), 0);
    EXPECT_EQ(current[0].kind, 0x06);
    // The meta event leaves the track's reset bit set, and the next note uses it up. That is why
    // the second of the two notes is flagged as running status and the first is not.
    EXPECT_TRUE(statusResetSet(0));
    EXPECT_EQ(scanner.dataPosition[0], 8);
    ASSERT_EQ(scanNext(0), 0);
    EXPECT_EQ(current[0].status, 0x92);
    EXPECT_EQ(current[0].kind, 0x90);
    EXPECT_EQ(current[0].channel, 2);
    EXPECT_EQ(current[0].flags, EV_TWO_DATA);
    EXPECT_FALSE(statusResetSet(0));
    ASSERT_EQ(scanNext(0), 0);  // the next one is plain running status again
    EXPECT_EQ(current[0].flags, EV_TWO_DATA | EV_RUNNING_STATUS);
}

TEST_F(Scanner, StatusResetBitOfOneTrackLeavesOthersAlone) {
    std::vector<uint8_t> a = {0x00, 0x3C, 0x40};
    std::vector<uint8_t> b = {0x00, 0x3C, 0x40};
    point(3, a);
    point(4, b);
    // Neither buffer holds a status byte, so a status has to be planted in the records; with none
    // known, the scan would return 8.
    current[3].lastStatus = current[4].lastStatus = 0x95;
    current[3].status = current[4].status = 0x95;
    current[3].kind = current[4].kind = 0x90;
    setStatusReset(3);
    ASSERT_EQ(scanNext(3), 0);
    ASSERT_EQ(scanNext(4), 0);
    EXPECT_EQ(current[3].flags, EV_TWO_DATA);  // status will be sent again
    EXPECT_EQ(current[4].flags, EV_TWO_DATA | EV_RUNNING_STATUS);
    // Track 3's scan cleared its own bit, and track 4's scan set none.
    EXPECT_EQ(scanner.statusResetMask.load(), 0u);
}

TEST_F(Scanner, EditorFlagsSurviveAndOthersAreCleared) {
    std::vector<uint8_t> t = {0x00, 0x90, 0x3C, 0x40};
    point(0, t);
    // Starting with every bit set shows which ones a scan keeps: the two editor bits survive, and
    // the rest are rebuilt from the event.
    current[0].flags = 0xFF;
    ASSERT_EQ(scanNext(0), 0);
    EXPECT_EQ(current[0].flags, EV_EDITOR_1 | EV_EDITOR_2 | EV_TWO_DATA);
}

// Messages count tracks from 1, so track 15 appears as 16. Both invalid commands raise an error
// box yet return 0, so a caller going by the result alone would not notice them; the own meta
// without its marker returns 12.
TEST_F(Scanner, MessagesNameTrackAndIndex) {
    struct MsgCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int track;
        int result;
        char kind;
        std::string text;
        int length;
    };
    // Track data holds the meta length in one plain byte, so 0xFB means 251 and not the start of a
    // longer number. That is one byte over the limit: the length is reported as 4 + 250 = 254,
    // while the index named in the message is 4 + 251 = 255.
    std::vector<uint8_t> longMeta = {0x00, 0xFF, 0x05, 0xFB};
    longMeta.resize(4 + 251, 'a');
    longMeta.push_back(0x00);
    longMeta.push_back(0xFC);
    const std::vector<MsgCase> cases = {
        {"own meta without its marker", {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0x00, 0xF1, 0x07, 0x00, 0x03, 0xF7},
         1, 12, 'E', "T2 - Invalid Vorlane/2 Meta event at I:4", 13},
        {"invalid old-style command", {0xFF, 0xF5, 0x00, 0x00, 0x00, 0x00}, 0, 0, 'E',
         "T:1 - Invalid Track Order at I:1", 6},
        {"invalid new-style command", {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xE0, 0, 0, 0, 0}, 15, 0, 'E',
         "T:16 - Invalid Track Order at I:4", 13},
        {"meta longer than 250 bytes", longMeta, 2, 0, 'W', "T3 - Meta event at I:255 truncated to 250 bytes", 254},
    };
    std::vector<uint8_t> bytes;  // outlives the loop: the last case is scanned on below
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bytes = c.bytes;
        point(c.track, bytes);
        EXPECT_EQ(scanNext(c.track), c.result);
        EXPECT_EQ(current[c.track].length, c.length);
        const auto boxes = scriptedBoxes();
        // Stops here on a wrong count, since the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, c.kind);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].title, "Vorlane/2");
    }
    // The truncated meta is handled as 250 bytes long and the scan goes on after all its bytes.
    EXPECT_EQ(current[2].dataLength, 250);
    // Succeeds only if the cursor skipped all 251 data bytes. Stopping after 250 would leave it on
    // the last 'a', which would be taken for a timing byte.
    EXPECT_EQ(scanNext(2), 0);
    EXPECT_EQ(current[2].flags, EV_MARK | EV_END_OF_TRACK);
}

// Tracks that end without END OF TRACK, or whose last event runs past the readable bytes.
TEST_F(Scanner, NeverReadsPastTheLimit) {
    struct Hostile {
        const char* name;
        std::vector<uint8_t> bytes;
        int goodEvents;  // events decoded before the overrun
        int startOfBad;  // index reported
    };
    // An event cut short is reported at the index where it starts, not where the bytes ran out.
    // The cut running-status note begins at 4, although its missing byte would be at 6.
    const std::vector<Hostile> cases = {
        {"empty buffer", {}, 0, 0},
        {"note without END OF TRACK", {0x00, 0x90, 0x3C, 0x40}, 1, 4},
        {"note cut after its status", {0x00, 0x90, 0x3C}, 0, 0},
        {"timing byte alone", {0x00}, 0, 0},
        {"meta cut in its type", {0x00, 0xFF}, 0, 0},
        {"meta cut in its length", {0x00, 0xFF, 0x01}, 0, 0},
        {"meta data beyond the end", {0x00, 0xFF, 0x01, 0x10, 'a', 'b'}, 0, 0},
        {"old-style command cut", {0xFF, 0xF1, 0x07}, 0, 0},
        {"own meta cut after its marker", {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1}, 0, 0},
        {"sysex data beyond the end", {0x00, 0xF0, 0x20, 0x41}, 0, 0},
        {"running status cut", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C}, 1, 4},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        SetUp();
        // The bytes sit inside a larger buffer whose rest must never be touched.
        std::vector<uint8_t> backing(h.bytes);
        // The filler is chosen to expose an overrun: for the lone timing byte, reading one byte
        // too far would find 0xFC and report a normal end of track instead of the expected error.
        backing.resize(h.bytes.size() + 16, 0xFC);
        pointCursor(5, backing.data(), static_cast<int32_t>(h.bytes.size()), SOURCE_TRACK);
        int rc = 0;
        int good = 0;
        while ((rc = scanNext(5)) == 0 && !(current[5].flags & EV_END_OF_TRACK) && good < 100) ++good;
        // The loop also stops on an end of track or after 100 events, and both would leave a
        // result of 0 and fail here.
        EXPECT_EQ(rc, SCAN_END_OF_BUFFER);
        EXPECT_EQ(good, h.goodEvents);
        ASSERT_EQ(scriptedBoxes().size(), 1u);
        EXPECT_EQ(scriptedBoxes().back().kind, 'E');
        EXPECT_EQ(scriptedBoxes().back().text,
                  "T6 - Track data ends without END OF TRACK at I:" + std::to_string(h.startOfBad));
        // After the failure the cursor sits at the limit, not at the start of the bad event, so a
        // repeated scan has nothing left to decode.
        EXPECT_EQ(cursor[5].index, static_cast<int32_t>(h.bytes.size()));
        // A further scan fails again without reading.
        EXPECT_EQ(scanNext(5), SCAN_END_OF_BUFFER);
        EXPECT_EQ(cursor[5].index, static_cast<int32_t>(h.bytes.size()));
    }
}

// A missing buffer and an index on either side of it count as the end of the buffer. A cursor
// number out of range gets a different code.
TEST_F(Scanner, CursorOutsideItsBufferIsRefused) {
    std::vector<uint8_t> t = {0x00, 0xFC};
    pointCursor(0, nullptr, 0, SOURCE_TRACK);
    EXPECT_EQ(scanNext(0), SCAN_END_OF_BUFFER);
    // Points the cursor at a real buffer first, so that the two failures below come from the index
    // alone.
    pointCursor(0, t.data(), 2, SOURCE_TRACK);
    cursor[0].index = -5;
    EXPECT_EQ(scanNext(0), SCAN_END_OF_BUFFER);
    cursor[0].index = 3;
    EXPECT_EQ(scanNext(0), SCAN_END_OF_BUFFER);
    EXPECT_EQ(scanNext(18), SCAN_UNSUPPORTED);
    EXPECT_EQ(scanNext(-1), SCAN_UNSUPPORTED);
}

TEST_F(Scanner, ReadVarLenOverBytes) {
    struct V {
        std::vector<uint8_t> bytes;
        int rc;
        uint32_t value;
        int32_t count;
        int32_t end;
    };
    // Each byte adds seven bits, so 0xFF 0xFF 0xFF 0x7F gives 28 one bits, 0x0FFFFFFF. If the
    // bytes run out, the value and count so far are still stored: a lone 0x81 leaves value 1 and
    // count 1.
    const std::vector<V> cases = {
        {{0x00}, 0, 0, 1, 1},
        {{0x7F}, 0, 127, 1, 1},
        {{0x81, 0x00}, 0, 128, 2, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0, 0x0FFFFFFF, 4, 4},
        {{0x80, 0x80, 0x80, 0x80, 0x01}, 0, 1, 5, 5},  // no limit on the number of bytes
        {{0x81}, SCAN_END_OF_BUFFER, 1, 1, 1},
        {{}, SCAN_END_OF_BUFFER, 0, 0, 0},
    };
    for (const V& v : cases) {
        int32_t pos = 0;
        // The odd starting values show that both outputs are written even for empty input, which
        // must set them to 0.
        uint32_t value = 99;
        int32_t count = 99;
        EXPECT_EQ(readVarLen(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), pos, value, count), v.rc);
        EXPECT_EQ(value, v.value);
        EXPECT_EQ(count, v.count);
        EXPECT_EQ(pos, v.end);
    }
    // The cursor form records the byte count.
    std::vector<uint8_t> t = {0x83, 0x60, 0x81};
    point(CURSOR_SCRATCH, t, SOURCE_SMF);
    EXPECT_EQ(readVarLen(CURSOR_SCRATCH), 480u);
    EXPECT_EQ(scanner.lengthBytes[CURSOR_SCRATCH], 2);
    EXPECT_EQ(cursor[CURSOR_SCRATCH].index, 2);
    (void)readVarLen(CURSOR_SCRATCH);  // cut: stops at the limit
    EXPECT_EQ(cursor[CURSOR_SCRATCH].index, 3);
}

// Random bytes in both modes: every scan ends inside the buffer and the index always moves on.
TEST_F(Scanner, ArbitraryBytesEndEveryScanInsideTheBuffer) {
    // Random input can raise a great many messages, so they are answered with OK and not recorded.
    setMessageBoxBackend([](char, Hwnd, const std::string&, const std::string&) { return MB_RESULT_OK; });
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = rng() % 64;
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) {
            const uint32_t r = rng();
            // When bits 8 and 9 are both clear, one time in four, the byte is forced into 0xF0 to
            // 0xFF. Evenly spread bytes would reach the system and meta branches far less often.
            b = (r & 0x300) == 0 ? static_cast<uint8_t>(0xF0 | (r & 0x0F)) : static_cast<uint8_t>(r);
        }
        const uint8_t source = round % 2 ? SOURCE_SMF : SOURCE_TRACK;
        std::vector<uint8_t> copy = bytes;
        // The event record is not reset between rounds, so running status left by one round can
        // shape how the next is decoded.
        pointCursor(7, copy.data(), static_cast<int32_t>(n), source);
        int scans = 0;
        for (;;) {
            const int32_t before = cursor[7].index;
            const int rc = scanNext(7);
            ASSERT_LE(cursor[7].index, static_cast<int32_t>(n));
            // Has to come before the progress check, because a scan that fails at the limit leaves
            // the index where it was.
            if (rc == SCAN_END_OF_BUFFER) break;
            ASSERT_GT(cursor[7].index, before);
            ASSERT_TRUE(rc == 0 || rc == 8 || rc == 12 || rc == 16 || rc == 20) << rc;
            // If each scan consumes at least one byte, n bytes allow at most n scans, which also
            // keeps this loop finite.
            ASSERT_LE(++scans, static_cast<int>(n));
        }
    }
}

// Every track chunk of the real MIDI files, scanned in file mode up to its end-of-track meta.
TEST_F(Scanner, ScansTheTrackChunksOfRealMidiFiles) {
    setMessageBoxBackend([](char, Hwnd, const std::string&, const std::string&) { return MB_RESULT_OK; });
    int files = 0;
    int notes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VRL_MIDI_DIR)) {
        if (entry.path().extension() != ".mid") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        size_t pos = 0;
        // A chunk is a four-byte tag, a four-byte length and the data. Requiring all eight header
        // bytes keeps the reads below in range and start no greater than the file size.
        while (pos + 8 <= file.size()) {
            // The length is stored high byte first: 00 00 01 02 is 258. The top byte is widened to
            // unsigned before the shift so that a value of 0x80 or more cannot run into a sign
            // bit.
            const uint32_t len = (uint32_t{file[pos + 4]} << 24) | (file[pos + 5] << 16) | (file[pos + 6] << 8) | file[pos + 7];
            const bool track = file[pos] == 'M' && file[pos + 1] == 'T' && file[pos + 2] == 'r' && file[pos + 3] == 'k';
            const size_t start = pos + 8;
            // Limits the chunk to what the file holds: a stated length of 100 with 60 bytes left
            // gives 60.
            const size_t avail = file.size() - start < len ? file.size() - start : len;
            if (track) {
                std::vector<uint8_t> chunk(file.begin() + static_cast<long>(start),
                                           file.begin() + static_cast<long>(start + avail));
                pointCursor(CURSOR_SCRATCH, chunk.data(), static_cast<int32_t>(chunk.size()), SOURCE_SMF);
                scanner.statusResetMask.store(0);
                // One pass more than there are bytes is enough, as a scan that does not fail moves
                // the cursor on.
                for (int guard = 0; guard <= static_cast<int>(chunk.size()); ++guard) {
                    const int rc = scanNext(CURSOR_SCRATCH);
                    ASSERT_LE(cursor[CURSOR_SCRATCH].index, static_cast<int32_t>(chunk.size()));
                    if (rc == SCAN_END_OF_BUFFER) break;
                    const EventRecord& e = current[CURSOR_SCRATCH];
                    // The flag is needed as well as the number, because kind holds the meta type
                    // for meta events and the status without its channel for channel events.
                    if (rc == 0 && (e.flags & EV_META) && e.kind == 0x2F) break;
                    // Counts note-ons with velocity 0 too, since they keep kind 0x90.
                    if (rc == 0 && e.kind == 0x90) ++notes;
                }
            }
            pos = start + avail;
        }
    }
    // Minimum counts keep the test from passing when the folder holds few or no files, or when
    // scanning yields hardly any notes.
    EXPECT_GE(files, 20);
    EXPECT_GT(notes, 1000);
}

}  // namespace
}  // namespace vrl
