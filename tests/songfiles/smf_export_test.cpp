/*
 * Checks the Standard MIDI File writer byte by byte: a test fills the shared song, saves it with
 * saveAs, reads the file back and cuts it into chunks to compare with literal bytes. Chunk 0 is
 * the header, chunk 1 the conductor chunk with tempo and meter, and track data starts at chunk 2.
 * The expected head of a track is computed from the song's present name and channel byte, so it
 * must be built while the song still holds what was saved. Several tests then load the file again,
 * which shows that the import puts back the marks the export folded into delta times.
 */
#include <cstring>

#include "song_fixture.h"

namespace vrl::test {
namespace {

using SmfExport = SongTest;

// 14 header bytes, 8 of chunk head and 19 of events make 41. The header says format 1, one chunk
// and 120 ticks a beat; the events are a tempo of 0x0927C0 = 600000 microseconds a beat (100 beats
// a minute), a 4/4 meter and End of Track.
const Bytes EMPTY_SONG = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 120,
                          'M', 'T', 'r', 'k', 0, 0, 0, 19,
                          0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
                          0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                          0x00, 0xFF, 0x2F, 0x00};

// The chunk bodies of a Standard MIDI File, header chunk first.
std::vector<Bytes> chunksOf(const Bytes& file) {
    std::vector<Bytes> chunks;
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const uint32_t len = (uint32_t{file[at + 4]} << 24) | (uint32_t{file[at + 5]} << 16) |
                             (uint32_t{file[at + 6]} << 8) | file[at + 7];
        chunks.emplace_back(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + len));
        at += 8 + len;
    }
    // The chunk lengths must add up to exactly the file size; stray bytes after the last chunk
    // fail here.
    EXPECT_EQ(at, file.size());
    return chunks;
}

// The name as the program shows it: up to its NUL, trailing blanks cut.
std::string shownName(const char* name) {
    // A name of 16 characters need not have a NUL within them, so the search stops at 16.
    std::string s(name, strnlen(name, 16));
    // For a blank name find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The head every ordinary track chunk starts with: its name and channel prefix.
Bytes trackHead(int t) {
    const std::string name = shownName(song.trackName[t]);
    Bytes b = {0x00, 0xFF, 0x03, uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    append(b, {0x00, 0xFF, 0x20, 0x01, song.channelMap[t]});
    return b;
}

// The whole expected chunk of track 1. Call it before the song is cleared or reloaded, as the head
// is read from the live song.
Bytes exported(const Bytes& events) {
    Bytes b = trackHead(0);
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

TEST_F(SmfExport, EmptySongIs41Bytes) {
    ASSERT_EQ(saveAs("E.MID", true), SONG_OK);
    EXPECT_EQ(readFile(path("E.MID")), EMPTY_SONG);
}

// Names are written without their padding: "Chord" is five bytes, a blank name none.
TEST_F(SmfExport, TrackNamesWithoutTrailingBlanks) {
    const struct {
        // 16 characters and the NUL, the same 17 bytes that are copied into the song's name below.
        const char name[17];
        Bytes written;
    } cases[] = {
        {"Chord           ", {'C', 'h', 'o', 'r', 'd'}},
        {"Two words       ", {'T', 'w', 'o', ' ', 'w', 'o', 'r', 'd', 's'}},
        {"                ", {}},
        {"Sixteen chars ok", {'S', 'i', 'x', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r', 's', ' ', 'o', 'k'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSong();
        setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
        std::memcpy(song.trackName[0], c.name, 17);
        std::filesystem::remove(path("N.MID"));
        ASSERT_EQ(saveAs("N.MID", true), SONG_OK);
        const std::vector<Bytes> chunks = chunksOf(readFile(path("N.MID")));
        ASSERT_EQ(chunks.size(), 3u);
        Bytes head = {0x00, 0xFF, 0x03, uint8_t(c.written.size())};
        head.insert(head.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(Bytes(chunks[2].begin(), chunks[2].begin() + long(head.size())), head);
        clearSong();
        ASSERT_EQ(loadPath(path("N.MID")), SONG_OK);
        EXPECT_EQ(shownName(song.trackName[0]), shownName(c.name)) << "the name reads back the same";
    }
}

// The tempo is stored as 60000000 / tempo microseconds in three bytes: 250 gives 240000 =
// 0x03A980. A tempo of 3 would need 20000000, more than three bytes hold, so it is limited to
// 0xFFFFFF.
TEST_F(SmfExport, TempoBytes) {
    const struct {
        uint8_t tempo;
        Bytes bytes;
    } cases[] = {{100, {0x09, 0x27, 0xC0}}, {250, {0x03, 0xA9, 0x80}}, {3, {0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        setSongTempo(c.tempo);
        ASSERT_EQ(saveAs("T.MID", true), SONG_OK);
        const Bytes conductor = chunksOf(readFile(path("T.MID")))[1];
        std::filesystem::remove(path("T.MID"));
        // The value follows the delta time, 0xFF, 0x51 and the length byte, so it stands at
        // offsets 4 to 6.
        EXPECT_EQ(Bytes(conductor.begin() + 4, conductor.begin() + 7), c.bytes)
            << int{c.tempo};
    }
}

// What an ordinary track's events become in its chunk.
TEST_F(SmfExport, TrackEvents) {
    // In a track, 0xF8 in the place of a timing byte adds 240 ticks, 0xF9 after a timing byte ends
    // a measure and 0xFC ends the track. So 0xF8 0x3C is 300 ticks, written as 0x82 0x2C. In the
    // fourth case 0x78, 0xF8, 0x10 give 120 + 240 + 16 = 376 = 0x82 0x78; the second 0xF8 stands
    // after a timing byte and adds nothing. In the REST case 16 ticks, one bar of 480 and the XFER
    // delay of 5 give 501 = 0x83 0x75.
    const struct {
        const char* name;
        Bytes track;
        Bytes events;
    } cases[] = {
        {"300 ticks of silence", {0xF8, 0x3C, 0x90, 0x3C, 0x40, 0x00, 0xFC},
         {0x82, 0x2C, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
        {"measure end folded into the next delta",
         {0x00, 0x90, 0x3C, 0x40, 0x10, 0xF9, 0x20, 0x80, 0x3C, 0x40, 0x00, 0xFC},
         {0x00, 0x90, 0x3C, 0x40, 0x30, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
        {"running status stays", {0x00, 0x90, 0x3C, 0x40, 0x05, 0x3C, 0x00, 0x00, 0xFC},
         {0x00, 0x90, 0x3C, 0x40, 0x05, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
        {"marks after the last event give the end its time",
         {0x00, 0xC0, 0x07, 0x78, 0xF9, 0xF8, 0x10, 0xF8, 0x00, 0xFC},
         {0x00, 0xC0, 0x07, 0x82, 0x78, 0xFF, 0x2F, 0x00}},
        {"the delay before the end mark is the end's time",
         {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x40, 0x38, 0xFC},
         {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x40, 0x38, 0xFF, 0x2F, 0x00}},
        {"marks and the final delay both", {0x00, 0xC0, 0x07, 0x78, 0xF9, 0x01, 0xFC},
         {0x00, 0xC0, 0x07, 0x79, 0xFF, 0x2F, 0x00}},
        {"meta event and new-style command",
         {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x04, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40, 0x00, 0x05,
          0xF7, 0x00, 0xFC},
         {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x04, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40, 0x00, 0x05,
          0xF7, 0x00, 0xFF, 0x2F, 0x00}},
        {"REST adds its bars, XFER its delay",
         {0x00, 0x90, 0x3C, 0x40, 0x10, 0xF9, 0xFF, 0xF4, 0x06, 0x00, 0x01, 0xF7, 0x05, 0xFF, 0x7F, 0x09, 0x00, 0x0A,
          0x1B, 0xFF, 0xF1, 0x0D, 0x00, 0x02, 0xF7, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFC},
         {0x00, 0x90, 0x3C, 0x40, 0x83, 0x75, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
        {"old-style command in the meta form", {0xFF, 0xF3, 0x20, 0x00, 0x0A, 0xF7, 0x00, 0xFC},
         {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x20, 0x00, 0x0A, 0xF7, 0x00, 0xFF, 0x2F, 0x00}},
        {"running status after an old-style command names its status again (a meta event cancels it)",
         {0x00, 0x90, 0x3C, 0x40, 0xFF, 0xF3, 0x20, 0x00, 0x0A, 0xF7, 0x05, 0x3C, 0x00, 0x00, 0xFC},
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x20, 0x00, 0x0A, 0xF7,
          0x05, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
    };
    for (const auto& c : cases) {
        clearSong();
        setTrack(0, c.track);
        ASSERT_EQ(saveAs("X.MID", true), SONG_OK) << c.name;
        const auto chunks = chunksOf(readFile(path("X.MID")));
        std::filesystem::remove(path("X.MID"));
        ASSERT_EQ(chunks.size(), 3u) << c.name;
        EXPECT_EQ(chunks[2], exported(c.events)) << c.name;
    }
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(SmfExport, ChunksOnlyForTracksWithData) {
    setTrack(2, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
    setTrack(4, {0x00, 0x91, 0x3D, 0x41, 0x00, 0xFC});
    setChannelMap(4, 9);
    ASSERT_EQ(saveAs("G.MID", true), SONG_OK);
    const Bytes file = readFile(path("G.MID"));
    // Low byte of the header's chunk count: the conductor and two tracks.
    EXPECT_EQ(file[11], 3);
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[2][8], 0);  // after a blank name: channel byte 0 is written as a prefix of 0
    ASSERT_EQ(loadPath(path("G.MID")), SONG_OK);
    // Empty tracks leave no trace in the file, so T3 and T5 come back as T1 and T2.
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC}));
    EXPECT_EQ(trackBytes(1), (Bytes{0x00, 0x91, 0x3D, 0x41, 0x00, 0xFC}));
    EXPECT_EQ(song.channelMap[1], 9);
    EXPECT_EQ(song.usedLength[2], 2);
}

// A dump track is written without name and channel prefix. Its chunk is 0xF0, a length, the data
// and End of Track. The length counts the 999 data bytes and 0xF7, so 1000 = 0x87 0x68, and 1 + 2
// + 1000 + 4 = 1007 bytes.
TEST_F(SmfExport, SysExDumpTrack) {
    Bytes dump = {0xF0};
    for (int k = 0; k < 999; ++k) dump.push_back(static_cast<uint8_t>(k & 0x7F));
    append(dump, {0xF7, 0x00, 0xFC});
    setTrack(0, dump);
    ASSERT_EQ(saveAs("S.MID", true), SONG_OK);
    const Bytes c = chunksOf(readFile(path("S.MID")))[2];
    ASSERT_EQ(c.size(), 1007u);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 3), (Bytes{0xF0, 0x87, 0x68}));
    EXPECT_EQ(Bytes(c.end() - 4, c.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    ASSERT_EQ(loadPath(path("S.MID")), SONG_OK);
    EXPECT_EQ(trackBytes(0), dump);
}

// A track the scanner rejects ends the save with the message; an existing file stays as it was.
TEST_F(SmfExport, ScanErrorKeepsTheOldFile) {
    writeFile(path("BAD.MID"), EMPTY_SONG);
    setTrack(0, {0x00, 0x90, 0x3C, 0x40});
    // The second data byte of the note is 0x80, which has the status bit set.
    setTrack(1, {0x00, 0x90, 0x3C, 0x80, 0x00, 0xFC});
    EXPECT_EQ(saveAs("BAD.MID", true), SONG_FAILED);
    EXPECT_EQ(boxTexts().back(), "E: Severe error scanning file");
    EXPECT_EQ(readFile(path("BAD.MID")), EMPTY_SONG);
}

// Export and import give back the events, names, channel bytes, tempo and meter.
TEST_F(SmfExport, RoundTrip) {
    setTimebase(96);
    setBeatsPerMeasure(3);  // 288-tick measures
    setSongTempo(87);
    // The marks must stand exactly on the bar lines, since the export drops them and the import
    // sets them anew: 3 * 96 ticks reach the first 0xF9, then 48 + 240 the second.
    const Bytes piano = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x60, 0xB0, 0x07, 0x64, 0x60, 0xF9,
                         0x00, 0xC0, 0x05, 0x30, 0xE0, 0x00, 0x40, 0xF8, 0x00, 0xF9, 0x00, 0xFC};
    const Bytes lyrics = {0x00, 0xFF, 0x05, 0x03, 'l', 'a', 'h', 0x10, 0xA1, 0x3C, 0x22, 0xF8, 0x20, 0xF9, 0x00, 0xFC};
    const Bytes ending = {0x00, 0x92, 0x30, 0x7F, 0x00, 0xFC};
    setTrack(0, piano);
    setTrack(3, lyrics);
    setTrack(15, ending);
    // The blanks after the NUL must not reach the file.
    std::memcpy(song.trackName[0], "Piano\0          ", 16);
    std::memcpy(song.trackName[3], "Sixteen chars ok", 16);
    setChannelMap(0, 2);
    setChannelMap(3, 16);
    setChannelMap(15, 0);
    char names[3][17];
    std::memcpy(names[0], song.trackName[0], 17);
    std::memcpy(names[1], song.trackName[3], 17);
    std::memcpy(names[2], song.trackName[15], 17);

    ASSERT_EQ(saveAs("R.MID", true), SONG_OK);
    clearSong();
    ASSERT_EQ(loadPath(path("R.MID")), SONG_OK);
    EXPECT_EQ(song.timebase, 96);
    EXPECT_EQ(song.beatsPerMeasure, 3);
    // 87 does not divide 60000000: about 689655 microseconds are stored, and the import must still
    // arrive at 87.
    EXPECT_EQ(song.tempo, 87);
    // Tracks 0, 3 and 15 are read back as 0, 1 and 2.
    EXPECT_EQ(trackBytes(0), piano);
    EXPECT_EQ(trackBytes(1), lyrics);
    EXPECT_EQ(trackBytes(2), ending);
    EXPECT_EQ(shownName(song.trackName[0]), "Piano");
    EXPECT_EQ(shownName(song.trackName[1]), shownName(names[1]));
    EXPECT_EQ(shownName(song.trackName[2]), shownName(names[2]));
    EXPECT_EQ(song.channelMap[0], 2);
    EXPECT_EQ(song.channelMap[1], 16);
    EXPECT_EQ(song.channelMap[2], 0);
    EXPECT_EQ(cursor[0].measures, 2);
    EXPECT_TRUE(boxTexts().empty());
}

}  // namespace
}  // namespace vrl::test
