#include <cstring>

#include "sequencer/meta_event.h"
#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "sequencer/song_values.h"
#include "settings/settings.h"
#include "song_fixture.h"
#include "songfiles/song_io.h"

namespace vrl::test {
namespace {

const Bytes EOT = {0x00, 0xFF, 0x2F, 0x00};

// Pass withEnd = false when the events bring their own End of Track with a delta time, or when it
// is to be absent.
Bytes chunk(std::initializer_list<int> events, bool withEnd = true) {
    Bytes b;
    append(b, events);
    if (withEnd) b.insert(b.end(), EOT.begin(), EOT.end());
    return b;
}

using SmfImport = SongTest;

// Delta times become timing bytes, NULL TIMEs and measure ends at every bar line (480 ticks here).
TEST_F(SmfImport, TimingConversion) {
    // A timing byte goes up to 239; each 240 ticks beyond become a 0xF8, and a bar line adds 0x00
    // 0xF9. The delta 0x87 0x68 = 1000 is two bars of 480, each written 0xF8 0xF8 0x00 0xF9, and a
    // rest of 40 = 0x28. The end of track is treated alike: 0x85 0x50 = 720 is one bar, one 0xF8
    // and a 0x00 before 0xFC.
    const struct {
        const char* name;
        Bytes events;
        Bytes track;
    } cases[] = {
        {"note on and off in one measure", chunk({0x00, 0x90, 0x3C, 0x40, 0x81, 0x70, 0x80, 0x3C, 0x40}),
         {0x00, 0x90, 0x3C, 0x40, 0xF8, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFC}},
        {"event exactly on the bar line", chunk({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40}),
         {0x00, 0x90, 0x3C, 0x40, 0xF8, 0xF8, 0x00, 0xF9, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFC}},
        {"delta 1000 from the start", chunk({0x87, 0x68, 0x90, 0x3C, 0x40}),
         {0xF8, 0xF8, 0x00, 0xF9, 0xF8, 0xF8, 0x00, 0xF9, 0x28, 0x90, 0x3C, 0x40, 0x00, 0xFC}},
        {"end of track after a long rest", chunk({0x00, 0xC0, 0x05, 0x85, 0x50, 0xFF, 0x2F, 0x00}, false),
         {0x00, 0xC0, 0x05, 0xF8, 0xF8, 0x00, 0xF9, 0xF8, 0x00, 0xFC}},
        {"running status", chunk({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00}),
         {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC}},
    };
    for (const auto& c : cases) {
        clearScriptedBoxes();
        ASSERT_EQ(loadBytes(smf(0, 120, {c.events})), SONG_OK) << c.name;
        EXPECT_EQ(trackBytes(0), c.track) << c.name;
        EXPECT_TRUE(boxTexts().empty()) << c.name;
    }
}

// A format 1 file: the conductor chunk's tempo and meter, the note chunks in tracks 1 onwards.
TEST_F(SmfImport, FormatOneTracksAndNames) {
    const Bytes conductor = chunk({0x00, 0xFF, 0x03, 0x04, 'C', 'o', 'n', 'd', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
                                   0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});
    const Bytes piano = chunk({0x00, 0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o', 0x00, 0xFF, 0x20, 0x01, 0x03, 0x00,
                               0x91, 0x40, 0x50});
    const Bytes unnamed = chunk({0x00, 0x92, 0x41, 0x50});
    // The name comes as meta event 0x04 here instead of 0x03, and its 20 letters are more than the
    // 16 a track name holds.
    const Bytes longName = chunk({0x00, 0xFF, 0x04, 0x14, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L',
                                  'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 0x00, 0xFF, 0x20, 0x01, 0x00});
    ASSERT_EQ(loadBytes(smf(1, 96, {conductor, piano, unnamed, longName})), SONG_OK);
    EXPECT_EQ(song.timebase, 96);
    EXPECT_EQ(song.tempo, 120);
    EXPECT_EQ(song.beatsPerMeasure, 3);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x91, 0x40, 0x50, 0x00, 0xFC}));
    EXPECT_EQ(trackBytes(1), (Bytes{0x00, 0x92, 0x41, 0x50, 0x00, 0xFC}));
    // Nothing but a name and a channel prefix was in this chunk, so only the end mark remains in
    // the track.
    EXPECT_EQ(trackBytes(2), (Bytes{0x00, 0xFC}));
    // Names are filled up with blanks to 16 characters; a missing one becomes all blanks.
    EXPECT_EQ(std::string(song.trackName[0], 16), "Piano           ");
    EXPECT_EQ(std::string(song.trackName[1], 16), "                ");
    EXPECT_EQ(std::string(song.trackName[2], 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(song.channelMap[0], 3);
    EXPECT_EQ(song.channelMap[2], 0);
    EXPECT_EQ(cursor[0].measures, 0);
    EXPECT_TRUE(boxTexts().empty());

    // Without a name of its own, track 1 keeps the conductor chunk's.
    ASSERT_EQ(loadBytes(smf(1, 96, {conductor, unnamed})), SONG_OK);
    EXPECT_EQ(std::string(song.trackName[0], 16), "Cond            ");
}

// The tempo changes of a conductor chunk go into the track that replaces it, each at its place,
// one after that track's end before its end mark while the song lasts, none after the song's end.
// The song's tempo is the one at tick 0, 120 before a first change later on. Track 1: a note on at
// 0 and its note off at 480; track 2 lasts 1440 ticks; 480 ticks a measure.
TEST_F(SmfImport, ConductorTempoChangesKeepTheirPlaces) {
    const Bytes notes = chunk({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40});
    const Bytes longer = chunk({0x00, 0x91, 0x3C, 0x40, 0x8B, 0x20, 0x81, 0x3C, 0x40});
    const struct {
        const char* name;
        Bytes conductor;
        uint8_t tempo;
        Bytes track;
    } cases[] = {
        {"at 0, 240, 960 and 1440",
         chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x85, 0x50,
                0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
         120,
         {0x00, 0x90, 0x3C, 0x40, 0xF8, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0xF8, 0x00, 0xF9, 0x00, 0x80, 0x3C,
          0x40, 0xF8, 0xF8, 0x00, 0xF9, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFC}},
        {"first at 240", chunk({0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}), 120,
         {0x00, 0x90, 0x3C, 0x40, 0xF8, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0xF8, 0x00, 0xF9, 0x00, 0x80, 0x3C,
          0x40, 0x00, 0xFC}},
        {"one at 0 only", chunk({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}), 60,
         {0x00, 0x90, 0x3C, 0x40, 0xF8, 0xF8, 0x00, 0xF9, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        ASSERT_EQ(loadBytes(smf(1, 120, {c.conductor, notes, longer})), SONG_OK);
        EXPECT_EQ(trackBytes(0), c.track);
        EXPECT_EQ(trackBytes(1), (Bytes{0x00, 0x91, 0x3C, 0x40, 0xF8, 0xF8, 0x00, 0xF9, 0xF8, 0xF8, 0x00, 0xF9, 0xF8,
                                        0xF8, 0x00, 0xF9, 0x00, 0x81, 0x3C, 0x40, 0x00, 0xFC}));
        EXPECT_EQ(song.tempo, c.tempo);
        EXPECT_EQ(cursor[0].measures, c.track.size() > 25 ? 2 : 1);
        EXPECT_TRUE(boxTexts().empty());
    }
}

TEST_F(SmfImport, OnlySeventeenChunksAreRead) {
    std::vector<Bytes> chunks;
    // Each chunk has a note of its own number, so a track tells which chunk it was filled from.
    for (int k = 1; k <= 18; ++k) chunks.push_back(chunk({0x00, 0x90, k, 0x40}));
    ASSERT_EQ(loadBytes(smf(1, 120, chunks)), SONG_OK);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"W: Note: Only the first 17 tracks loaded; next 1 ignored"});
    // Chunk 1 is the conductor, so track t comes from chunk t + 2. Byte 2 is the note number,
    // after the timing byte and the status; T16 holds note 17 and chunk 18 is left out.
    for (int t = 0; t < 16; ++t) EXPECT_EQ(tracks.buffer[t][2], t + 2) << t;

    clearScriptedBoxes();
    ASSERT_EQ(loadBytes(smf(1, 120, {})), SONG_OK);  // no chunk at all
    // An empty track is two bytes long: a timing byte and the end mark 0xFC.
    EXPECT_EQ(song.usedLength[0], 2);
}

// The tempo is 60000000 / us, kept within the song's range: 100000 would be 600 and becomes 250.
// 0xFFFFFF gives about 3.58 and becomes 3, so the fraction is cut off and not rounded. Zero cannot
// be divided by and takes 100 with a message.
TEST_F(SmfImport, TempoValues) {
    const struct {
        uint32_t us;
        uint8_t tempo;
        bool box;
    } cases[] = {{600000, 100, false}, {500000, 120, false}, {240000, 250, false},
                 {100000, 250, false}, {0xFFFFFF, 3, false}, {0, 100, true}};
    for (const auto& c : cases) {
        clearScriptedBoxes();
        Bytes events = {0x00, 0xFF, 0x51, 0x03};
        appendBE(events, c.us, 3);
        events.insert(events.end(), EOT.begin(), EOT.end());
        ASSERT_EQ(loadBytes(smf(0, 120, {events})), SONG_OK) << c.us;
        EXPECT_EQ(song.tempo, c.tempo) << c.us;
        EXPECT_EQ(boxTexts(), c.box ? std::vector<std::string>{"E: Invalid tempo; forced to 100"}
                                    : std::vector<std::string>{})
            << c.us;
    }
}

// System Exclusive events inside a chunk are dropped with one warning; their time goes on.
TEST_F(SmfImport, SysExEventsAreIgnored) {
    // The note off comes after 0x10 + 0x08 + 0x18 = 0x30 ticks. There is one event of each form,
    // 0xF0 and 0xF7, and the two together raise a single warning.
    const Bytes events = chunk({0x00, 0x90, 0x3C, 0x40, 0x10, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x08, 0xF7, 0x02,
                                0x01, 0x02, 0x18, 0x80, 0x3C, 0x40});
    ASSERT_EQ(loadBytes(smf(0, 120, {events})), SONG_OK);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x30, 0x80, 0x3C, 0x40, 0x00, 0xFC}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"W: System Exclusive data on T:1 ignored"});
}

// Names and channel prefixes are not stored; their delta time is owed to the next event.
TEST_F(SmfImport, UsedMetaEventsKeepTheirTime) {
    // 0x10 before the name and 0x20 before the note add up to the 0x30 expected below.
    const Bytes events = chunk({0x00, 0x90, 0x3C, 0x40, 0x10, 0xFF, 0x03, 0x01, 'X', 0x20, 0x3C, 0x00});
    ASSERT_EQ(loadBytes(smf(0, 120, {events})), SONG_OK);
    // The running-status note after the meta event gets its status byte back.
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x30, 0x90, 0x3C, 0x00, 0x00, 0xFC}));
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(SmfImport, StoredMetaEventsAndCommands) {
    // The command's nine data bytes end in 0x00 here, but the stored copy must end in 0xF7. The
    // last event is a marker text of 0x82 0x2C = 300 bytes.
    Bytes events = {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x05, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40,
                    0x00, 0xF4, 0x00, 0x00, 0xFF, 0x06, 0x82, 0x2C};
    events.insert(events.end(), 300, 'm');
    events.insert(events.end(), EOT.begin(), EOT.end());
    ASSERT_EQ(loadBytes(smf(0, 120, {events})), SONG_OK) << ::testing::PrintToString(boxTexts());
    // A stored meta event has a single length byte, and a text is cut to 250 = 0xFA bytes.
    Bytes expected = {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x05, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40,
                      0x00, 0xF4, 0xF7, 0x00, 0xFF, 0x06, 0xFA};
    expected.insert(expected.end(), 250, 'm');
    append(expected, {0x00, 0xFC});
    EXPECT_EQ(trackBytes(0), expected);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts()[0].find("truncated to 250 bytes"), std::string::npos);
}

TEST_F(SmfImport, TextsShownWhileLoading) {
    // With this option texts are shown in boxes during the load. It lives in the global settings,
    // so it is taken back below before the boxes are examined.
    settings.options |= OPTION_SHOW_META;
    Bytes events = {0x00, 0xFF, 0x01, 0x05, 'h', 'e', 'l', 'l', 'o', 0x00, 0xFF, 0x05, 0x81, 0x70};
    events.insert(events.end(), 240, 'x');
    events.insert(events.end(), EOT.begin(), EOT.end());
    ASSERT_EQ(loadBytes(smf(0, 120, {events})), SONG_OK);
    settings.options &= static_cast<uint8_t>(~OPTION_SHOW_META);
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "I: General Text on track 1:\n\nhello");
    // The 3 is the kind letter, colon and blank in front of each box text; the text itself is one
    // character shorter than the buffer.
    EXPECT_EQ(texts[1].size(), 3u + LOAD_TEXT_BUFFER - 1);  // cut to the text buffer
    EXPECT_EQ(texts[1].substr(0, 28), "I: Lyric text on track 1:\n\nx");
    EXPECT_FALSE(loading);
}

// The scanner's messages during an import name the track being filled, not the import's cursor.
TEST_F(SmfImport, ScannerMessagesNameTheTrackBeingFilled) {
    const Bytes good = chunk({0x00, 0x90, 0x3C, 0x40});
    Bytes longText = {0x00, 0xFF, 0x01, 0x82, 0x2C};  // a text of 300 bytes
    longText.insert(longText.end(), 300, 'y');
    longText.insert(longText.end(), EOT.begin(), EOT.end());
    // The first chunk is the conductor, so the long text belongs to T2. Its 5 leading bytes and
    // 300 characters give the index 305 in the message.
    ASSERT_EQ(loadBytes(smf(1, 120, {good, good, longText})), SONG_OK);
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "W: T2 - Meta event at I:305 truncated to 250 bytes");
}

// Divisions the song cannot hold as they are: a too fine one is rescaled, a time code converted at
// the file's tempo; every delta lands on its rounded place and the events keep their order.
TEST_F(SmfImport, FineAndTimeCodeDivisionsAreConverted) {
    // Notes at file ticks 0, 1, 2, 9600 and 19201: one beat of 19200 is 6400 song ticks.
    const Bytes fine = chunk({0x00, 0x90, 0x3C, 0x40, 0x01, 0x80, 0x3C, 0x40, 0x01, 0x90, 0x3E, 0x40, 0xCA, 0x7E,
                              0x80, 0x3E, 0x40, 0xCB, 0x01, 0x90, 0x40, 0x40});
    // 25 frames of 40 ticks: 1000 ticks a second; at 60 beats a minute a beat is 1000 file ticks.
    const Bytes tempo60 = chunk({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x87, 0x68, 0x90, 0x3C, 0x40});
    const Bytes plain = chunk({0x83, 0x74, 0x90, 0x3C, 0x40});  // 500 file ticks
    // A division with its top bit set is a time code: the high byte of 0xE728 is -25 for 25 frames
    // a second, the low byte 40 ticks a frame. The 1000 ticks a second make 1000 ticks a beat at
    // tempo 60, but 500 at the 120 that is taken when the file names no tempo.
    const struct {
        const char* name;
        Bytes file;
        uint16_t timebase;
        uint8_t tempo;
        std::vector<int> ticks;  // song ticks of the note events, in order
        std::string box;
    } cases[] = {
        {"division 19200", smf(0, 19200, {fine}), 6400, 100, {0, 0, 1, 3200, 6400},
         "W: Note: the division of 19200 ticks a beat was converted to 6400 ticks a beat"},
        {"division 8191 stays", smf(0, 8191, {chunk({0x00, 0x90, 0x3C, 0x40, 0x01, 0x80, 0x3C, 0x40})}), 8191, 100,
         {0, 1}, ""},
        {"time code at the file's tempo", smf(0, 0xE728, {tempo60}), 1000, 60, {1000},
         "W: Note: the time-code division (25 frames of 40 ticks a second) was converted to 1000 ticks a beat at 60 "
         "beats a minute"},
        {"time code without a tempo: 120", smf(0, 0xE728, {plain}), 500, 120, {500},
         "W: Note: the time-code division (25 frames of 40 ticks a second) was converted to 500 ticks a beat at "
         "120 beats a minute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSong();
        clearScriptedBoxes();
        ASSERT_EQ(loadBytes(c.file), SONG_OK);
        EXPECT_EQ(boxTexts(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_EQ(song.timebase, c.timebase);
        EXPECT_EQ(song.tempo, c.tempo);
        // Walk the track: the time of every channel event.
        std::vector<int> ticks;
        // The cursor is put at the start of the track by hand, since the scanner reads from
        // wherever the cursor's buffer, limit and index point.
        TrackCursor& cur = cursor[0];
        cur.buffer = tracks.buffer[0];
        cur.limit = song.usedLength[0];
        cur.source = SOURCE_TRACK;
        cur.index = 0;
        int at = 0;
        while (cur.index < song.usedLength[0] && scanNext(0) == SCAN_OK) {
            // Delays of marks and meta events count too. Leaving them out would lose the ticks
            // before each bar line, and later notes would seem too early.
            at += current[0].delay;
            if (!(current[0].flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) ticks.push_back(at);
        }
        // Entries beyond the expected ones are cut off before the comparison; a missing note still
        // fails it.
        if (ticks.size() > c.ticks.size()) ticks.resize(c.ticks.size());
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST_F(SmfImport, SysExDumpChunk) {
    // A dump track has no length field, so the 0x05 of the chunk is dropped and the data up to
    // 0xF7 is copied. The time before the end is converted as elsewhere: 0x82 0x2C = 300 becomes
    // 0xF8 0x3C in front of 0xFC.
    const struct {
        Bytes chunk;
        Bytes track;
    } cases[] = {
        {{0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7, 0x00, 0xFF, 0x2F, 0x00},
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7, 0x00, 0xFC}},
        {{0xF0, 0x02, 0x41, 0xF7, 0x82, 0x2C, 0xFF, 0x2F, 0x00}, {0xF0, 0x41, 0xF7, 0xF8, 0x3C, 0xFC}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(loadBytes(smf(0, 120, {c.chunk})), SONG_OK);
        EXPECT_EQ(trackBytes(0), c.track);
    }
    // Such a track is written back in the same form.
    ASSERT_EQ(saveAs("DUMP.MID", true), SONG_OK);
    ASSERT_EQ(loadPath(path("DUMP.MID")), SONG_OK);
    // The song saved was the one loaded last, so the second case is expected.
    EXPECT_EQ(trackBytes(0), cases[1].track);
    EXPECT_TRUE(boxTexts().empty());
}

// Files refused or failed, with their message and what is left of the song.
TEST_F(SmfImport, Failures) {
    const Bytes good = chunk({0x00, 0x90, 0x3C, 0x40});
    Bytes longHeader = smf(0, 120, {good});
    longHeader[7] = 7;
    Bytes notATrack = smf(1, 120, {good, good, good});
    notATrack[14 + 2 * (8 + good.size()) + 3] = 'x';
    Bytes truncated = smf(1, 120, {good, good});
    truncated.resize(truncated.size() - 2);
    Bytes bigDelta = {0x00, 0x90, 0x3C, 0x40};
    const Bytes v = varLen(480 * 300000);  // 1.2 MB of measure ends: past the largest track size
    bigDelta.insert(bigDelta.end(), v.begin(), v.end());
    append(bigDelta, {0x80, 0x3C, 0x40});
    bigDelta.insert(bigDelta.end(), EOT.begin(), EOT.end());

    const struct {
        const char* name;
        Bytes file;
        std::vector<std::string> boxes;
        int keptTracks;  // after a warning: tracks that keep their converted data
    } cases[] = {
        {"header length 7", longHeader, {"E: Unsupported MIDI file"}, 0},
        {"division 0", smf(0, 0, {good}), {"E: Unsupported MIDI file"}, 0},
        {"time code of no frame rate", smf(0, 0xF060, {good}), {"E: Unsupported MIDI file"}, 0},
        {"time code of no ticks a frame", smf(0, 0xE700, {good}), {"E: Unsupported MIDI file"}, 0},
        {"meter 0", smf(1, 120, {good, good, chunk({0x00, 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08})}),
         {"E: Unsupported MIDI file"}, 1},
        {"no MTrk", notATrack, {"E: Track Chunk not found for T2"}, 1},
        {"short chunk", truncated, {"E: This file contains invalid MIDI data\n on track 1"}, 0},
        {"bad data", smf(1, 120, {good, good, chunk({0x00, 0x90, 0x3C, 0xCC})}),
         {"E: This file contains invalid MIDI data\n on track 2"}, 0},
        {"no end of track", smf(1, 120, {good, good, chunk({0x00, 0x90, 0x3C, 0x40}, false)}),
         {"W: Warning - End-of-Track not found for T2"}, 2},
        {"track overrun", smf(1, 120, {good, good, bigDelta}), {"E: Track overrun"}, 1},
        {"dump without end", smf(0, 120, {{0xF0, 0x02, 0x41, 0xF7, 0x00, 0xFF, 0x01, 0x00}}),
         {"E: T1: End-of-Track must follow SysEx data"}, 0},
    };
    for (const auto& c : cases) {
        clearSong();
        setTrack(5, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
        clearScriptedBoxes();
        const int rc = loadBytes(c.file);
        EXPECT_EQ(rc, c.boxes[0][0] == 'W' ? SONG_OK : SONG_FAILED) << c.name;
        EXPECT_EQ(boxTexts(), c.boxes) << c.name;
        // A failed load leaves the song as it was: T6 keeps its bytes.
        const bool failed = rc == SONG_FAILED;
        for (int t = 0; t < 16; ++t) {
            const bool six = failed ? t == 5 : t < c.keptTracks;
            EXPECT_EQ(song.usedLength[t], six ? 6 : 2) << c.name << " T" << t + 1;
        }
        if (failed) {
            EXPECT_EQ(trackBytes(5), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC})) << c.name;
        }
        EXPECT_FALSE(loading) << c.name;
    }
}

// A chunk or a converted track larger than its track's set size enlarges the track, up to the
// largest track size; the next song starts from the set sizes again. Beyond the largest size the
// chunk is refused. Tracks of 1000 bytes; program changes of 3 bytes each, in the chunk and track.
TEST_F(SmfImport, ChunkLongerThanTheTrack) {
    freeTrackBuffers();
    setUpSong(1000);
    auto programs = [](size_t length) {  // length - 4 a multiple of 3
        Bytes events(length - 4, 0);
        for (size_t k = 0; k + 3 <= events.size(); k += 3) events[k] = 0x00, events[k + 1] = 0xC0, events[k + 2] = 1;
        events.insert(events.end(), EOT.begin(), EOT.end());
        events.resize(length);
        return events;
    };
    const struct {
        const char* name;
        Bytes file;
        int rc;
        std::vector<std::string> boxes;
        int32_t size1, size2;  // of tracks 1 and 2 after the load
    } cases[] = {
        {"fits", smf(0, 120, {programs(901)}), SONG_OK, {}, 1000, 1000},
        {"1501 bytes", smf(0, 120, {programs(1501)}), SONG_OK, {"W: Note: track 1 was enlarged to 2000 bytes"}, 2000,
         1000},
        {"two chunks to one track and one more", smf(1, 120, {programs(1501), programs(2602), programs(30001)}),
         SONG_OK,
         {"W: Note: track 1 was enlarged to 3000 bytes", "W: Note: track 2 was enlarged to 30000 bytes"}, 3000, 30000},
        {"the largest size", smf(0, 120, {programs(999991)}), SONG_OK,
         {"W: Note: track 1 was enlarged to 999999 bytes"}, 999999, 1000},
        // The song before stays, with its track sizes.
        {"beyond the largest size", smf(0, 120, {programs(1000002)}), SONG_FAILED,
         {"E: Overrun on T1; 1000002 bytes required"}, 999999, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        EXPECT_EQ(loadBytes(c.file), c.rc);
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_EQ(tracks.size[0], c.size1);
        EXPECT_EQ(tracks.size[1], c.size2);
        EXPECT_LE(song.usedLength[0], tracks.size[0]);
    }
    // The song loaded before a failed load keeps its enlarged track.
    ASSERT_EQ(loadBytes(smf(0, 120, {programs(1501)})), SONG_OK);
    EXPECT_EQ(tracks.size[0], 2000) << "each song starts from the set sizes";
    const Bytes before = trackBytes(0);
    EXPECT_EQ(loadBytes(smf(0, 120, {programs(1000002)})), SONG_FAILED);
    EXPECT_EQ(tracks.size[0], 2000);
    EXPECT_EQ(trackBytes(0), before);
}


// The scratch cursor's state: record, index, the scanner's working state for it.
std::string scratchState() {
    std::string s;
    char b[8];
    const auto* r = reinterpret_cast<const uint8_t*>(&current[CURSOR_SCRATCH]);
    // The record is dumped as raw bytes, so a field that one way of loading sets and the other
    // leaves alone shows up as a difference.
    for (size_t k = 0; k < sizeof(EventRecord); ++k) {
        std::snprintf(b, sizeof b, "%02X", r[k]);
        s += b;
    }
    return s + " index " + std::to_string(cursor[CURSOR_SCRATCH].index) + " last " +
           std::to_string(scanner.lastByte[CURSOR_SCRATCH]) + " lengthBytes " +
           std::to_string(scanner.lengthBytes[CURSOR_SCRATCH]) + " data " +
           std::to_string(scanner.dataPosition[CURSOR_SCRATCH]) + " reset " +
           std::to_string(statusResetSet(CURSOR_SCRATCH));
}

// Every report of a load, each with the scratch state as it stood then.
class ScratchSink final : public SongFileSink {
public:
    // The state is taken at the moment of the call; looked at after the load it would only show
    // how things ended, not where two loads went apart.
    void message(char kind, const char* text) override { log.push_back(std::string(1, kind) + ":" + text + " @ " + scratchState()); }
    bool confirmReplace(const char*) override { return true; }
    void busy(bool) override {}
    void trackLoaded(int t) override { log.push_back("track " + std::to_string(t + 1) + " @ " + scratchState()); }
    void songLoaded(bool loaded) override { log.push_back(loaded ? "loaded" : "not loaded"); }
    std::vector<std::string> log;
};

// What a load leaves: its reports and boxes, every track buffer whole, the song values, the
// measure indexes and counts.
struct LoadOutcome {
    int rc = 0;
    std::vector<std::string> log, boxes, song;

    bool operator==(const LoadOutcome&) const = default;
};

// Writes the walk's counters and the raw bytes of its event record as text, so that index entries
// can be compared as strings and a difference can be read.
std::string walkText(const WalkState& w) {
    std::string s = std::to_string(w.ticks) + "/" + std::to_string(w.index) + "/" + std::to_string(w.xferCount) +
                    "/" + std::to_string(w.restCount) + "/" + std::to_string(w.written) + "/" +
                    std::to_string(w.statusReset) + "/";
    const auto* r = reinterpret_cast<const uint8_t*>(&w.event);
    for (size_t k = 0; k < sizeof(EventRecord); ++k) s += std::to_string(r[k]) + ",";
    return s;
}

// The import converts runs of channel messages itself; without them the scanner decodes every
// event. Both must leave the same: bytes, messages, the scratch state, the indexes.
class SmfRuns : public SongTest {
protected:
    void TearDown() override {
        smfChannelRuns = true;
        smfTrackRoom = TRACK_SIZE_MAX;
        SongTest::TearDown();
    }

    // Loads the file with the run conversion on or off and gathers what can be observed
    // afterwards. Two calls compare only if they start alike, so the scratch records, cursor and
    // scanner fields are reset first.
    LoadOutcome loadWith(bool runs, const Bytes& file) {
        smfChannelRuns = runs;
        for (EventRecord& r : current) r = EventRecord{};
        cursor[CURSOR_SCRATCH] = TrackCursor{};
        scanner.lastByte[CURSOR_SCRATCH] = 0;
        scanner.lengthBytes[CURSOR_SCRATCH] = 0;
        scanner.dataPosition[CURSOR_SCRATCH] = 0;
        // The whole buffers get a fixed pattern, so a byte written beyond a track's used length is
        // found as well. This stands before clearSong, so that the pattern cannot overwrite what
        // clearSong puts into the tracks.
        for (int t = 0; t < 16; ++t) std::memset(tracks.buffer[t], 0xA5, size_t(tracks.size[t]));
        clearSong();
        clearScriptedBoxes();
        writeFile(path("runs.mid"), file);
        setSongFileName(path("runs.mid").c_str());
        ScratchSink scratch;
        LoadOutcome o;
        o.rc = identifySongFile(scratch);
        // Loading needs the file identified first; if that fails, its result is the outcome and
        // the rest is still collected.
        if (o.rc == SONG_OK) o.rc = loadSong(scratch);
        o.log = scratch.log;
        o.boxes = boxTexts();
        SongHeader h;
        readSongHeader(h);
        o.song.push_back(std::to_string(h.timebase) + " " + std::to_string(h.tempo) + " " +
                         std::to_string(h.beatsPerMeasure));
        for (int t = 0; t < 16; ++t) {
            o.song.push_back(std::string(h.trackName[t], 16) + " " + std::to_string(h.channelMap[t]) + " " +
                             std::to_string(song.usedLength[t]) + " " + std::to_string(cursor[t].measures));
            // The full buffer, not just the used length, so that the pattern behind the data is
            // compared too.
            o.song.push_back(std::string(tracks.buffer[t], tracks.buffer[t] + tracks.size[t]));
            bool recorded = false;
            std::string index;
            for (const WalkState& w : trackIndexEntries(t, &recorded)) index += walkText(w) + ";";
            // Whether the entries were recorded is part of the text, so both loads must agree in
            // that as well as in the entries.
            o.song.push_back(index + (recorded ? " recorded" : " walked"));
        }
        return o;
    }

    void expectSame(const Bytes& file, const std::string& name) {
        // The scanner's load is the reference. The run conversion comes second, so after this call
        // the song holds its result, which TrackFullInARun reads.
        const LoadOutcome general = loadWith(false, file);
        const LoadOutcome runs = loadWith(true, file);
        EXPECT_EQ(runs.rc, general.rc) << name;
        EXPECT_EQ(runs.log, general.log) << name;
        EXPECT_EQ(runs.boxes, general.boxes) << name;
        // Compared as a plain truth value, because these strings hold raw track buffers that are
        // of no use when printed.
        EXPECT_TRUE(runs.song == general.song) << name;
    }
};

TEST_F(SmfRuns, RunsConvertAsTheScannerDoes) {
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const auto note = [](uint32_t delta, std::initializer_list<int> body) {
        Bytes b = varLen(delta);
        append(b, body);
        return b;
    };
    const Bytes on = {0x00, 0x90, 0x3C, 0x40};
    const struct {
        const char* name;
        Bytes events;
        bool end;
    } cases[] = {
        {"running status across a stored meta event",
         cat({on, {0x10, 0x3C, 0x00, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x10, 0x3C, 0x40, 0x10, 0x3C, 0x00}}), true},
        {"running status across a meta event, then at the chunk's end",
         {0x00, 0xC0, 0x05, 0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x06, 0x00, 0x07}, true},
        {"running status across used meta events, their time owed",
         cat({on, {0x20, 0xFF, 0x03, 0x01, 'X', 0x20, 0xFF, 0x20, 0x01, 0x02, 0x20, 0x3C, 0x00, 0x00, 0x3D, 0x40}}),
         true},
        {"running status across System Exclusive",
         cat({on, {0x10, 0xF0, 0x02, 0x7E, 0xF7, 0x10, 0x3C, 0x00, 0x05, 0x3C, 0x40, 0x00, 0xF7, 0x01, 0x01, 0x3C, 0x00}}),
         true},
        {"status bytes after running status, one and two data bytes",
         {0x00, 0xC0, 0x05, 0x00, 0x06, 0x00, 0xB0, 0x07, 0x64, 0x00, 0x0A, 0x40, 0x00, 0xD0, 0x30, 0x01, 0x31, 0x00,
          0xE0, 0x00, 0x40, 0x00, 0xC1, 0x07, 0x00, 0xA0, 0x3C, 0x10},
         true},
        {"delta times 0, 239, 240 and across measure ends",
         cat({on, note(239, {0x3C, 0x00}), note(240, {0x3C, 0x40}), note(1, {0x3C, 0x00}), note(0, {0x3E, 0x40}),
              note(480, {0x3E, 0x00}), note(481, {0x3F, 0x40}), note(1440, {0x3F, 0x00}), note(2000, {0xC0, 0x01}),
              note(479, {0x02}), note(1, {0x03}), note(100000, {0x04})}),
         true},
        {"delta times of 4 and 5 bytes", cat({on, {0x80, 0x80, 0x80, 0x05, 0x3C, 0x00, 0x80, 0x80, 0x80, 0x80, 0x05,
                                                   0x3C, 0x40, 0x8F, 0xFF, 0x7F, 0x3C, 0x00}}),
         true},
        {"a meter change inside the measure",
         cat({on, note(384, {0x3C, 0x00}), {0x00, 0xFF, 0x58, 0x04, 0x02, 0x02, 0x18, 0x08}, note(16, {0x3C, 0x40}),
              note(300, {0x3C, 0x00}), note(10, {0x3C, 0x40})}),
         true},
        {"marks in the place of a status", cat({on, {0x10, 0xF8, 0x10, 0x3C, 0x00, 0x10, 0xF9, 0x00, 0x3C, 0x40}}),
         true},
        {"a track command between messages",
         cat({on, {0x05, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40, 0x00, 0xF4, 0x00, 0x05, 0x3C, 0x00,
                   0x00, 0x3C, 0x40}}),
         true},
        {"a message of one data byte ends the run", cat({on, {0x00, 0x3C, 0x41, 0x00, 0xC0, 0x05}}), true},
        {"chunk ends inside a message", cat({on, on, {0x10, 0x3C}}), false},
        {"chunk ends inside a delta time", cat({on, on, {0x81}}), false},
        {"chunk ends after a message", cat({on, on, {0x10, 0x3C, 0x00}}), false},
        {"data byte above 0x7F", cat({on, on, {0x10, 0x3C, 0xC0}, on, on}), true},
        {"unsupported status 0xF1", cat({on, on, {0x10, 0xF1, 0x01}, on, on}), true},
        {"unsupported status 0xF4", cat({on, on, {0x10, 0xF4}, on, on}), true},
        {"running status without a status", {0x00, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00}, true},
    };
    for (const auto& c : cases) {
        const Bytes events = cat({c.events, c.end ? EOT : Bytes{}});
        expectSame(smf(0, 120, {events}), c.name);
        // The same after a conductor chunk, and with a meter of 3 beats set before.
        const Bytes conductor = {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00};
        expectSame(smf(1, 96, {conductor, events, events}), c.name + std::string(" after a conductor"));
        // And with a conductor's tempo changes among the messages, at and between their ticks.
        Bytes tempos;
        for (uint32_t delta : {1u, 3u, 49u, 70u, 120u, 241u, 519u, 4000u}) {
            const Bytes v = varLen(delta);
            tempos.insert(tempos.end(), v.begin(), v.end());
            append(tempos, {0xFF, 0x51, 0x03, 0x07, 0xA1, int(delta & 0x7F)});
        }
        tempos.insert(tempos.end(), EOT.begin(), EOT.end());
        expectSame(smf(1, 96, {tempos, events, events}), c.name + std::string(" with tempo changes"));
    }
    // A rescaled division is the scanner's alone.
    expectSame(smf(0, 19200, {cat({on, note(30000, {0x3C, 0x00}), note(7, {0x3C, 0x40}), EOT})}), "division 19200");
}

// A track that becomes full within a run, its last message ending at every byte of the room: the
// same bytes written, the same "Track overrun" at the same message. The import's room is 1000
// bytes here, as the tracks' set size.
TEST_F(SmfRuns, TrackFullInARun) {
    freeTrackBuffers();
    setUpSong(1000);
    smfTrackRoom = 1000;
    const struct {
        const char* name;
        Bytes lead;     // sets the running status
        Bytes message;  // repeated until the track is full
        double written;  // bytes it takes in the track, on average
        int beats = 4;  // of the meter (measures of 120 ticks a beat)
    } forms[] = {
        {"timing byte alone", {0x00, 0x90, 0x3C, 0x40}, {0x00, 0x3C, 0x40}, 3},
        {"with a status", {}, {0x01, 0x90, 0x3C, 0x40}, 4},
        {"one data byte", {}, {0x02, 0xC1, 0x05}, 3},
        {"running, one data byte", {0x00, 0xC0, 0x05}, {0x02, 0x05}, 2},
        {"a measure end before each", {0x00, 0x90, 0x3C, 0x40}, {0x83, 0x60, 0x3C, 0x40}, 7},
        {"a measure end before each, with a status", {}, {0x83, 0x60, 0x90, 0x3C, 0x40}, 8},
        {"overflows before each", {0x00, 0x90, 0x3C, 0x40}, {0x81, 0x70, 0x3C, 0x00}, 5},
        {"overflows before each, 8 beats", {0x00, 0x90, 0x3C, 0x40}, {0x81, 0x70, 0x3C, 0x00}, 4.5, 8},
        {"two overflows before each, 8 beats", {0x00, 0x90, 0x3C, 0x40}, {0x84, 0x58, 0x3C, 0x00}, 6.25, 8},
        {"two overflows and a status before each, 8 beats", {}, {0x84, 0x58, 0x90, 0x3C, 0x00}, 7.25, 8},
        {"a meta event and a measure end before each", {0x00, 0x90, 0x3C, 0x40},
         {0x00, 0xFF, 0x01, 0x00, 0x83, 0x60, 0x3C, 0x40}, 12},
        {"five overflows before each, 16 beats", {0x00, 0x90, 0x3C, 0x40}, {0x8A, 0x14, 0x3C, 0x00}, 9, 16},
    };
    for (const auto& f : forms) {
        int loaded = 0, overran = 0;
        // 50 measure ends first (4 bytes in, 7 written), and 0 to 7 messages of 3 bytes so that the
        // form's messages stand at every place, then the form up to the track's end.
        for (int pad = 0; pad < 8; ++pad) {
            Bytes head = {0x00, 0x90, 0x3C, 0x40};
            for (int k = 0; k < 50; ++k) append(head, {0x83, 0x60, 0x3C, 0x40});
            for (int k = 0; k < pad; ++k) append(head, {0x00, 0xC3, 0x05});
            head.insert(head.end(), f.lead.begin(), f.lead.end());
            const int room = 1000 - 4 - int((f.beats == 4 ? 354 : f.beats == 8 ? 304 : 279) + 3 * pad + f.lead.size());
            const int about = int(room / f.written);
            for (int k = about - 2; k <= about + 2; ++k) {
                Bytes events = head;
                for (int n = 0; n < k; ++n) events.insert(events.end(), f.message.begin(), f.message.end());
                // Closed by an End of Track, or by three bytes of a message: the last of the form
                // then stands as far from the chunk's end as a run reads.
                Bytes closed = events;
                closed.insert(closed.end(), EOT.begin(), EOT.end());
                const std::string name = std::string(f.name) + " pad " + std::to_string(pad) + " x" + std::to_string(k);
                const Bytes meter = {0x00, 0xFF, 0x58, 0x04, uint8_t(f.beats), 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00};
                expectSame(smf(1, 120, {meter, closed}), name);
                (song.usedLength[0] > 2 ? loaded : overran) += 1;
                append(events, {0x00, 0xC2, 0x05});
                expectSame(smf(1, 120, {meter, events}), name + " unclosed");
            }
        }
        // The cases reach the track's end from both sides.
        EXPECT_GT(loaded, 0) << f.name;
        EXPECT_GT(overran, 0) << f.name;
    }
}

}  // namespace
}  // namespace vrl::test
