/*
 * Checks how native song files are written and read back, comparing exact bytes, the loaded song
 * state and the text of the message boxes. Tests build a file image in memory with nativeFile, or
 * write one with saveAs, load it through loadBytes or loadPath, then inspect globals such as song,
 * tracks, cursor, current and scanner. Because that state and the list of boxes carry over from
 * one load to the next within a test, loops clear the boxes before the step they check. The
 * decoding tests snapshot the globals after a load and again after a hand-driven scan from the
 * same starting values. The save tests also look at the folder itself, so a leftover temporary
 * file counts as a failure.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/transport.h"

#include "song_fixture.h"
#include "ui/msgbox.h"

namespace vrl::test {
namespace {

// A native song file holding the given tracks (the rest empty) over a default header.
Bytes nativeFile(const std::vector<Bytes>& trackData, uint32_t signature = SONG_SIGNATURE,
                 void (*adjust)(SongHeader&) = nullptr) {
    SongHeader h;
    // The lengths in the header must match the bytes appended below, since the track data carries
    // no lengths of its own. A track not given is declared as 2 bytes, the size of the 0x00 0xFC
    // pair written for it.
    for (int t = 0; t < 16; ++t) {
        std::memset(h.trackName[t], ' ', 16);
        h.usedLength[t] = t < static_cast<int>(trackData.size()) ? static_cast<int32_t>(trackData[t].size()) : 2;
    }
    // Runs after the defaults are in place and before encoding, so a test can override any header
    // field, even one set above.
    if (adjust) adjust(h);
    SongReserved r;
    r.signature = signature;
    Bytes b(SONG_IMAGE_SIZE);
    encodeSongImage(h, r, b.data());
    // The old layout is the current image cut short: 388 bytes instead of 420, so the last 32
    // bytes go. This must happen before the tracks are appended, as they follow the header
    // directly.
    if (signature == OLD_SONG_SIGNATURE) b.resize(OLD_SONG_IMAGE_SIZE);
    for (int t = 0; t < 16; ++t) {
        if (t < static_cast<int>(trackData.size())) b.insert(b.end(), trackData[t].begin(), trackData[t].end());
        else append(b, {0x00, 0xFC});
    }
    return b;
}

// Nine bytes: delay 0, note-on 0x3C with velocity 0x40, delay 0x10, the same note with velocity 0
// under running status (a note-off), then delay 0 and the end byte 0xFC. Several sizes and cut
// positions below depend on this length.
const Bytes NOTE_TRACK = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC};

using NativeFile = SongTest;

// The header takes 420 bytes and 16 empty tracks of 2 bytes add 32, which gives 452. Track t
// therefore starts at 420 + 2 * t.
TEST_F(NativeFile, EmptySongIs452Bytes) {
    ASSERT_EQ(saveAs("EMPTY", false), SONG_OK);
    const Bytes b = readFile(path("EMPTY.VR"));
    ASSERT_EQ(b.size(), 452u);
    EXPECT_EQ(b[0], 0xE5);
    EXPECT_EQ(b[1], 0x44);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(b[420 + 2 * t], 0x00);
        EXPECT_EQ(b[421 + 2 * t], 0xFC);
    }
    EXPECT_EQ(b[100], 0x64);
    EXPECT_EQ(b[103], 0xFF);
}

// Save and load give back the same bytes, reserved areas included.
TEST_F(NativeFile, RoundTripKeepsEveryByte) {
    Bytes reservedHeader = nativeFile({NOTE_TRACK, {0xF0, 0x41, 0x10, 0xF7, 0x00, 0xFC}}, SONG_SIGNATURE,
                                      [](SongHeader& h) {
                                          h.tempo = 123;
                                          h.beatsPerMeasure = 3;
                                          h.timebase = 96;
                                          h.channelMap[0] = 5;
                                          h.transpose = -3;
                                          h.songFlags = 0x60;
                                          // Copies nine bytes, so the zero in the middle and the
                                          // spaces after it reach the file. A save that treated
                                          // the name as a C string would lose what follows the
                                          // zero.
                                          std::memcpy(h.trackName[0], "Piano\0   ", 9);
                                      });
    // Both offsets lie inside the 420-byte header and are changed after encoding, so the values
    // reach the loader only as raw bytes. The save must bring them back unchanged.
    reservedHeader[75] = 0x42;
    reservedHeader[400] = 0x99;
    ASSERT_EQ(loadBytes(reservedHeader, "A.VR"), SONG_OK);
    EXPECT_EQ(song.tempo, 123);
    EXPECT_EQ(song.beatsPerMeasure, 3);
    EXPECT_EQ(trackBytes(0), NOTE_TRACK);
    ASSERT_EQ(saveAs("B", false), SONG_OK);
    EXPECT_EQ(readFile(path("B.VR")), reservedHeader);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(NativeFile, OldHeaderLoadsAndSavesAsCurrent) {
    const Bytes old = nativeFile({NOTE_TRACK}, OLD_SONG_SIGNATURE);
    // The old header, one 9-byte track and 15 empty tracks of 2 bytes. After the save only the
    // header part grows, from 388 to 420.
    ASSERT_EQ(old.size(), 388u + 9 + 30);
    ASSERT_EQ(loadBytes(old, "OLD.VR"), SONG_OK);
    EXPECT_EQ(trackBytes(0), NOTE_TRACK);
    ASSERT_EQ(saveAs("NEW", false), SONG_OK);
    const Bytes b = readFile(path("NEW.VR"));
    EXPECT_EQ(b.size(), 420u + 9 + 30);
    EXPECT_EQ(b[0], 0xE5);
}

TEST_F(NativeFile, TrackOfExactlyTrackSizeLoadsOneMoreEnlargesIt) {
    // The buffers are freed and set up again at 1000 bytes a track, so the limit under test is
    // small and known.
    freeTrackBuffers();
    setUpSong(1000);
    Bytes exact(1000, 0x00);  // 998 ticks of zero-delay NO-OPs would not scan: use NULL TIMEs
    for (size_t k = 0; k < 998; ++k) exact[k] = 0xF8;
    exact[998] = 0x00;
    exact[999] = 0xFC;
    ASSERT_EQ(loadBytes(nativeFile({exact}), "X.VR"), SONG_OK);
    EXPECT_EQ(song.usedLength[0], 1000);

    // One byte more enlarges the track; beyond the largest track size the load fails.
    Bytes over = exact;
    // Now 1001 bytes, one more than the buffer holds. The extra byte goes in front, which leaves
    // the closing 0x00 0xFC pair intact.
    over.insert(over.begin(), 0xF8);
    clearScriptedBoxes();
    ASSERT_EQ(loadBytes(nativeFile({NOTE_TRACK, over}), "Y.VR"), SONG_OK);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"W: Note: track 2 was enlarged to 2000 bytes"});
    EXPECT_EQ(trackBytes(1), over);
    EXPECT_EQ(tracks.size[1], 2000);

    // One byte above the largest size, yet otherwise well formed like the tracks above, so size
    // alone is the reason for refusal.
    Bytes huge(TRACK_SIZE_MAX + 1, 0xF8);
    huge[huge.size() - 2] = 0x00;
    huge[huge.size() - 1] = 0xFC;
    // This load has two uses: it shows that the 2000-byte enlargement does not carry over to the
    // next song, and it puts a known song in place that the failing load must leave alone.
    ASSERT_EQ(loadBytes(nativeFile({exact}), "X.VR"), SONG_OK);
    EXPECT_EQ(tracks.size[1], 1000) << "each song starts from the set sizes";
    EXPECT_EQ(loadBytes(nativeFile({NOTE_TRACK, huge}), "Z.VR"), SONG_FAILED);
    EXPECT_EQ(boxTexts().back(), "E: Overrun on T2");
    EXPECT_EQ(trackBytes(0), exact) << "the song loaded before stays";
    // In the song loaded before, track 2 was empty, so a length of 2 shows that nothing of the
    // oversized track was taken over.
    EXPECT_EQ(song.usedLength[1], 2);
}

// Header values the loader must mend or refuse.
TEST_F(NativeFile, HeaderValues) {
    ASSERT_EQ(loadBytes(nativeFile({NOTE_TRACK}, SONG_SIGNATURE, [](SongHeader& h) { h.timebase = 0; }), "T.VR"),
              SONG_OK);
    // A timebase of zero is mended to 120 rather than refused, unlike the zero tempo and zero
    // beats below.
    EXPECT_EQ(song.timebase, 120);
    // Taken from the song that just loaded, so the loop can tell that a refused header changed
    // nothing.
    const uint8_t tempo = song.tempo;

    // The last case has no zero in it: 480 * 200 gives 96000, which is more than 16 bits can hold.
    const struct {
        void (*adjust)(SongHeader&);
    } refused[] = {
        {[](SongHeader& h) { h.tempo = 0; }},
        {[](SongHeader& h) { h.beatsPerMeasure = 0; }},
        {[](SongHeader& h) { h.timebase = 480, h.beatsPerMeasure = 200; }},
    };
    for (const auto& c : refused) {
        clearScriptedBoxes();
        EXPECT_EQ(loadBytes(nativeFile({NOTE_TRACK}, SONG_SIGNATURE, c.adjust), "BAD.VR"), SONG_FAILED);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: BAD.VR cannot be played by Vorlane/2"});
        // The song loaded before stays.
        EXPECT_EQ(trackBytes(0), NOTE_TRACK);
        EXPECT_EQ(song.tempo, tempo);
        EXPECT_EQ(song.timebase, 120);
    }
}

// Files shorter than their header or track lengths declare are invalid and leave the song as it was.
TEST_F(NativeFile, ShortFilesLeaveTheSongAsItWas) {
    const Bytes whole = nativeFile({NOTE_TRACK, NOTE_TRACK});
    // The first three cuts fall inside the 420-byte header. Track 1 covers bytes 420 to 428 and
    // track 2 covers 429 to 437, so 425 and 433 cut into one each. Dropping the final byte of the
    // file damages only track 16.
    for (size_t cut : {size_t{4}, size_t{200}, size_t{419}, size_t{425}, size_t{433}, whole.size() - 1}) {
        // Each round starts from a song with data in one track only, so both a wiped track and a
        // partly loaded one would show in the length checks.
        clearSong();
        setTrack(3, NOTE_TRACK);
        clearScriptedBoxes();
        Bytes shortFile(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_EQ(loadBytes(shortFile, "S.VR"), SONG_FAILED) << cut;
        // A file that ends within the header is reported against track 1, the same as one that
        // ends within the data of track 1.
        const int track = cut < 420 ? 1 : cut < 429 ? 1 : cut < 438 ? 2 : 16;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: This file contains invalid MIDI data\n on track " +
                                                       std::to_string(track)})
            << cut;
        for (int t = 0; t < 16; ++t) EXPECT_EQ(song.usedLength[t], t == 3 ? int32_t(NOTE_TRACK.size()) : 2) << cut;
        EXPECT_EQ(trackBytes(3), NOTE_TRACK) << cut;
    }
}

TEST_F(NativeFile, InvalidTrackDataIsRefused) {
    // 0x80 stands where the velocity is due. Data bytes go up to 0x7F, so this is a status byte in
    // the middle of an event.
    const Bytes bad = {0x00, 0x90, 0x3C, 0x80, 0x00, 0xFC};
    EXPECT_EQ(loadBytes(nativeFile({NOTE_TRACK, bad}), "I.VR"), SONG_FAILED);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: This file contains invalid MIDI data\n on track 2"});
    // Track 1 of the file was valid, but the load is all or nothing: one bad track keeps the good
    // one out as well.
    EXPECT_EQ(song.usedLength[0], 2);
}

// What a load leaves of the tracks' decoding: records, the scanner's working state, cursors.
struct Decoded {
    EventRecord records[16];
    uint8_t lastByte[16];
    int32_t lengthBytes[16], dataPosition[16];
    uint32_t statusReset;
    TrackCursor cursors[16];
    uint16_t measures;

    bool operator==(const Decoded& o) const {
        for (int t = 0; t < 16; ++t) {
            const TrackCursor &a = cursors[t], &b = o.cursors[t];
            // Records are compared as raw bytes, so a leftover value in any field counts as a
            // difference. Cursors are compared by the listed fields only; a new cursor field has
            // to be added here to be covered.
            if (std::memcmp(&records[t], &o.records[t], sizeof(EventRecord)) != 0 || lastByte[t] != o.lastByte[t] ||
                lengthBytes[t] != o.lengthBytes[t] || dataPosition[t] != o.dataPosition[t] || a.buffer != b.buffer ||
                a.index != b.index || a.limit != b.limit || a.source != b.source || a.measures != b.measures ||
                a.xferCount != b.xferCount || a.restCount != b.restCount)
                return false;
        }
        return statusReset == o.statusReset && measures == o.measures;
    }
};

Decoded decoded() {
    Decoded d;
    for (int t = 0; t < 16; ++t) {
        d.records[t] = current[t];
        d.lastByte[t] = scanner.lastByte[t];
        d.lengthBytes[t] = scanner.lengthBytes[t];
        d.dataPosition[t] = scanner.dataPosition[t];
        d.cursors[t] = cursor[t];
    }
    // Only the low 16 bits take part, so higher bits of the mask cannot make two snapshots differ.
    d.statusReset = scanner.statusResetMask.load() & 0xFFFF;
    d.measures = transport.songMeasures;
    return d;
}

// What an earlier play may have left in the records and the scanner's state.
void seedDecoding(uint8_t seed) {
    for (int t = 0; t < 16; ++t) {
        auto* bytes = reinterpret_cast<uint8_t*>(&current[t]);
        // Gives each record a recognisable pattern that wraps at 8 bits. With seed 1, track index
        // 2 starts at 31 + 14 = 45 and counts up from there.
        for (size_t k = 0; k < sizeof(EventRecord); ++k) bytes[k] = uint8_t(seed * 31 + t * 7 + k);
        // The pattern also filled the flags, so all bits but the two editor ones are dropped
        // again.
        current[t].flags &= EV_EDITOR_1 | EV_EDITOR_2;
        scanner.lastByte[t] = uint8_t(seed + t);
        scanner.dataPosition[t] = seed * 3 + t;
        scanner.lengthBytes[t] = 7;
    }
}

// Loads a native file and compares what the load leaves with what one scanNext pass over
// every track and the load's finishing steps leave, from the same records.
template <class Load>
void expectOnePassState(Load&& load, uint8_t seed) {
    clearSong();
    seedDecoding(seed);
    clearScriptedBoxes();
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on with its
    // next call.
    ASSERT_EQ(load(), SONG_OK);
    const Decoded loaded = decoded();

    // The same seed is laid down again so both snapshots start alike. A field that one path writes
    // and the other leaves alone then shows up as a difference instead of being hidden by an
    // earlier value.
    seedDecoding(seed);
    resetPositions(0);
    for (int t = 0; t < 16; ++t) {
        TrackCursor& c = cursor[t];
        c.buffer = tracks.buffer[t];
        c.limit = song.usedLength[t];
        // The cursor of a SysEx track still gets its buffer and limit, because these are compared,
        // but its bytes are not put through the scanner.
        if (isSysExTrack(t)) continue;
        c.source = SOURCE_TRACK;
        c.index = 0;
        while (c.index < song.usedLength[t]) ASSERT_EQ(scanNext(t), SCAN_OK) << "T" << t + 1;
    }
    // The limits are set again after the scan and once more after the last resetPositions, so the
    // comparison sees the full used length whatever those steps did to them.
    for (int t = 0; t < 16; ++t) cursor[t].limit = song.usedLength[t];
    positionSong(-1);
    resetPositions(0);
    for (int t = 0; t < 16; ++t) cursor[t].limit = song.usedLength[t];
    EXPECT_EQ(decoded(), loaded);
}

// A load decodes each track once, along the walk that builds its measure index where that walk
// goes straight through the track; it leaves what one pass of the scanner over the track leaves.
TEST_F(NativeFile, LoadLeavesWhatOnePassOverEachTrackLeaves) {
    // 0xF0 - 0x10 is 224, which stands in the delay position before 0xF9. The CMD_XFER event
    // appended next gives the track a jump, so the walk does not simply run straight through it.
    Bytes loopTrack = {0x00, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00, 0xF0 - 0x10, 0xF9};
    append(loopTrack, {0xFF, CMD_XFER, 9, 0, 2, 0xF7, 0x00, 0xFC});
    // The note after the tempo event has no status byte of its own, so it relies on the 0x91 from
    // before the meta event still being in force.
    const Bytes meta = {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x05, 0x91, 0x40, 0x50, 0x00, 0xFF, 0x51, 0x03, 0x07,
                        0xA1, 0x20, 0x10, 0x40, 0x00, 0x00, 0xFC};
    const Bytes commands = {0xFF, CMD_TRK_INIT, 1, 0, 2, 3, 0x00, 0xC2, 0x05, 0xFF, CMD_ADJUST, 2, 3, 4, 0xF7,
                            0x20, 0xD2, 0x10, 0x00, 0xFC};
    // The used length becomes 15 although an end byte already stands at offset 8, so events after
    // an end byte belong to the comparison as well.
    Bytes pastEnd = NOTE_TRACK;
    append(pastEnd, {0x00, 0x90, 0x40, 0x40, 0x00, 0xFC});
    const Bytes dump = {0xF0, 0x43, 0x90, 0xFF, 0xF7, 0x00, 0xFC};
    writeFile(path("MADE.VR"), nativeFile({NOTE_TRACK, meta, loopTrack, commands, pastEnd, dump, meta}));
    // Two seeds make it unlikely that a stale value matches the right one by chance in both runs.
    for (uint8_t seed : {1, 2}) expectOnePassState([&] { return loadPath(path("MADE.VR")); }, seed);

    const std::vector<std::string> names = realMidiFiles();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Files that do not load are passed over, as this test is only about what a successful
        // load leaves behind.
        if (loadPath(std::string(VRL_MIDI_DIR) + "/" + name) != SONG_OK) continue;
        // The file of the previous round has to go first: saving over it would return
        // SONG_REPLACED and fail the next check.
        std::filesystem::remove(path("REAL.VR"));
        ASSERT_EQ(saveAs("REAL", false), SONG_OK);
        expectOnePassState([&] { return loadPath(path("REAL.VR")); }, uint8_t(name.size()));
    }
}

// Each warning of a load is shown once: the load, its index walk and the pass after it decode the
// same events. A meta event of 251 bytes in a native track, one of 300 in a MIDI file.
TEST_F(NativeFile, EachWarningOfALoadOnce) {
    // In a native track the length is one plain byte, 0xFB for 251. With the 4 bytes before the
    // text, the event ends at offset 255, the position the warning names.
    Bytes longMeta = {0x00, 0xFF, 0x01, 0xFB};
    longMeta.resize(longMeta.size() + 0xFB, 'x');
    append(longMeta, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
    // A MIDI file stores the length as a variable-length quantity: 0x82 0x2C is 2 * 128 + 44 =
    // 300. The 5 bytes before the text put the end at 305.
    Bytes smfMeta = {0x00, 0xFF, 0x01, 0x82, 0x2C};
    smfMeta.resize(smfMeta.size() + 300, 'x');
    append(smfMeta, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    const struct {
        const char* name;
        Bytes file;
        const char* box;
        size_t again;  // boxes of the native copy's load: the MIDI import stored 250 bytes
    } cases[] = {
        {"M.VR", nativeFile({NOTE_TRACK, longMeta}), "W: T2 - Meta event at I:255 truncated to 250 bytes", 1},
        {"M.MID", smf(0, 120, {smfMeta}), "W: T1 - Meta event at I:305 truncated to 250 bytes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        ASSERT_EQ(loadBytes(c.file, c.name), SONG_OK);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        // Saved and loaded again natively: the event kept its bytes, and still one box.
        ASSERT_EQ(saveAs("AGAIN", false), SONG_OK);
        clearScriptedBoxes();
        ASSERT_EQ(loadPath(path("AGAIN.VR")), SONG_OK);
        EXPECT_EQ(boxTexts().size(), c.again);
        // Both cases save under the same name, so without this the second save would be a
        // replacement and not return SONG_OK.
        std::filesystem::remove(path("AGAIN.VR"));
    }
}

TEST_F(NativeFile, SysExTrackIsNotScanned) {
    // 0x90 followed directly by 0xFF would not pass as a channel event, so the load succeeds only
    // if these bytes are taken as they are.
    const Bytes dump = {0xF0, 0x43, 0x90, 0xFF, 0xF7, 0x00, 0xFC};
    ASSERT_EQ(loadBytes(nativeFile({dump}), "D.VR"), SONG_OK);
    EXPECT_EQ(trackBytes(0), dump);
    EXPECT_TRUE(boxTexts().empty());
}

// Meta events stored in tracks take effect in track order: the last one read wins.
TEST_F(NativeFile, TempoOfTheHigherTrackWins) {
    const Bytes t1 = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xA9, 0x80, 0x00, 0xFC};  // 240000 us: 250
    const Bytes t2 = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,                // 600000 us: 100
                      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFC};   // 500000 us: 120
    // Tempo is 60000000 divided by the microseconds per beat. The header's 60 is overridden by 250
    // from track 1, then by 100 and finally 120 from track 2. With the tracks swapped, 250 is read
    // last and stays.
    ASSERT_EQ(loadBytes(nativeFile({t1, t2}, SONG_SIGNATURE, [](SongHeader& h) { h.tempo = 60; }), "M.VR"),
              SONG_OK);
    EXPECT_EQ(song.tempo, 120);
    ASSERT_EQ(loadBytes(nativeFile({t2, t1}), "M.VR"), SONG_OK);
    EXPECT_EQ(song.tempo, 250);
}

TEST_F(NativeFile, IdentifyRefusals) {
    EXPECT_EQ(loadPath(path("MISSING.VR")), SONG_FAILED);
    // Return code 2 is ENOENT, the system's error for a file that does not exist.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: MISSING.VR cannot be opened, Try again  RC:2"});
    // An empty file, one that stops after two signature bytes and one of another format get the
    // same refusal. The two-byte file is not recognised as a song at all, while the four-byte cut
    // in the short-file test is reported as a damaged one.
    for (const Bytes& b : {Bytes{}, Bytes{0xE5, 0x44}, Bytes{'R', 'I', 'F', 'F', 0, 0}}) {
        clearScriptedBoxes();
        setTrack(0, NOTE_TRACK);
        EXPECT_EQ(loadBytes(b, "NOTASONG.TXT"), SONG_FAILED);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: NOTASONG.TXT cannot be played by Vorlane/2"});
        EXPECT_EQ(trackBytes(0), NOTE_TRACK);  // a refusal leaves the song untouched
    }
}

// The name takes the extension of the format; the file is written under the whole name, and only
// the shown name is cut before the extension.
TEST_F(NativeFile, SaveNames) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The names in the table are relative, so the process has to work inside the test folder. The
    // old folder is put back after the loop because the setting holds for the whole process.
    std::filesystem::current_path(dir);
    // Only the part after the last dot is exchanged, so A.B.C becomes A.B.VR. An extension that
    // already suits the format is kept as typed, in lower case too, and .midi counts as a MIDI
    // extension.
    const struct {
        const char* name;
        bool midi;
        const char* saved;
        const char* shown;
    } cases[] = {
        {"SONG.MID", false, "SONG.VR", "SONG.VR"},
        {"SONG", false, "SONG.VR", "SONG.VR"},
        {"A.B.C", false, "A.B.VR", "A.B.VR"},
        {"SONG.VR", true, "SONG.MID", "SONG.MID"},
        {"song.vr", false, "song.vr", "song.vr"},
        {"song.midi", true, "song.midi", "song.midi"},
        {"song.midi", false, "song.VR", "song.VR"},
        // names are not shortened
        {"a-long-name-of-a-song", true, "a-long-name-of-a-song.MID", "a-long-name-of-a-song.MID"},
        {"a-long-name-of-a-song.mid", false, "a-long-name-of-a-song.VR", "a-long-name-of-a-song.VR"},
        {"midifile-MIDIOkFormat0.VR", false, "midifile-MIDIOkFormat0.VR", "midifile-MIDIOkFormat0.VR"},
    };
    for (const auto& c : cases) {
        setSongFileName(c.name);
        songFile.saveAsMidi = c.midi;
        EXPECT_EQ(saveSong(sink), SONG_OK) << c.name;
        EXPECT_STREQ(songFile.fileName, c.shown);
        EXPECT_EQ(songFile.path, c.saved);
        // Looks at the first entry only, which is enough because each round removes its file and
        // the folder starts empty.
        EXPECT_EQ(std::filesystem::directory_iterator(".")->path().filename(), c.saved) << "the only file";
        std::filesystem::remove(c.saved);
    }
    std::filesystem::current_path(cwd);
    // A path in another folder keeps its whole name too.
    setSongFileName(path("a-rather-long-song-name.mid").c_str());
    songFile.saveAsMidi = false;
    EXPECT_EQ(saveSong(sink), SONG_OK);
    EXPECT_TRUE(std::filesystem::exists(path("a-rather-long-song-name.VR")));
    EXPECT_STREQ(songFile.fileName, "a-rather-long-song-name.VR");
    const std::vector<std::string> none;
    EXPECT_EQ(boxTexts(), none);
}

TEST_F(NativeFile, ReplacingLeavesExactlyTheNewBytes) {
    // Larger than the new song, so old bytes left at the end would show in the size check.
    writeFile(path("OLD.VR"), Bytes(5000, 0xAB));
    ::chmod(path("OLD.VR").c_str(), 0640);
    songModified = true;
    // No answer is scripted, and the result shows that the question then counts as answered with
    // yes.
    EXPECT_EQ(saveAs("OLD.VR", false), SONG_REPLACED);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"C: Replace OLD.VR?"});
    EXPECT_EQ(readFile(path("OLD.VR")).size(), 452u);
    EXPECT_FALSE(songModified);
    struct stat st {};
    ::stat(path("OLD.VR").c_str(), &st);
    // The replaced file keeps the permissions of the old one instead of getting those of a newly
    // created file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no file left beside it
}

TEST_F(NativeFile, DecliningTheReplaceKeepsTheOldFile) {
    const Bytes old(777, 0x5A);
    writeFile(path("KEEP.VR"), old);
    songModified = true;
    scriptAnswer(MB_RESULT_NO);
    EXPECT_EQ(saveAs("KEEP.VR", false), SONG_DECLINED);
    EXPECT_EQ(readFile(path("KEEP.VR")), old);
    // The song still has unsaved changes after a declined save, so the flag must not be cleared.
    EXPECT_TRUE(songModified);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A write that fails (the file size limit stands for a full disk) is reported and the old file stays.
TEST_F(NativeFile, FailedWriteKeepsTheOldFile) {
    const Bytes old(300, 0x33);
    writeFile(path("FULL.VR"), old);
    songModified = true;
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Below the 452 bytes of an empty song, so the write cannot complete. Only the soft limit is
    // lowered, which lets the process raise it again afterwards.
    small.rlim_cur = 100;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, the 27 in the message. Limit and handler are
    // restored before the checks, as both apply to the whole process.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int rc = saveAs("FULL.VR", false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, SONG_FAILED);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"C: Replace FULL.VR?", "E: FULL.VR cannot be written  RC:27"}));
    EXPECT_EQ(readFile(path("FULL.VR")), old);
    EXPECT_TRUE(songModified);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Saves killed midway leave nothing that stays: the next save of the name removes what they left,
// and nothing else.
TEST_F(NativeFile, KilledSavesLeaveNoTemporariesBehind) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        // Large tracks make each save take longer, which raises the chance that a kill lands in
        // the middle of one.
        Bytes big(30000, 0);
        for (size_t i = 0; i + 4 < big.size(); i += 4) big[i + 1] = 0x90, big[i + 2] = 0x3C, big[i + 3] = 0x40;
        big.back() = 0xFC;
        setTrack(t, big);
    }
    auto temporaries = [&](const std::string& base) {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // A temporary is named with a dot, the file name, another dot and six characters,
            // hence 8 more than the base. The name ending in toolong has seven and is therefore
            // not counted.
            n += name.size() == base.size() + 8 && name.rfind("." + base + ".", 0) == 0;
        }
        return n;
    };
    // The waits grow from 2 ms to 30.5 ms, so the kills hit different stages of a save. The child
    // saves in an endless loop and ends only by the signal; waiting for it makes sure it is gone
    // before the next one starts.
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) (void)saveAs("KILLED.VR", false);
        }
        ::usleep(useconds_t(2000 + kill * 1500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Left by writers that died: two of the name (one a program still saving holds), one of another.
    writeFile(path(".KILLED.VR.a1B2c3"), Bytes(4000, 0x55));
    writeFile(path(".KILLED.VR.zzzzzz"), Bytes(10, 0x55));
    writeFile(path(".KILLED.VR.held00"), Bytes(10, 0x55));
    writeFile(path(".OTHER.VR.abcdef"), Bytes(10, 0x55));
    writeFile(path(".KILLED.VR.toolong"), Bytes(10, 0x55));
    // A flock lock belongs to the open file, not to the process, so the save meets it as a foreign
    // lock although it runs in this same process. The descriptor must stay open until the save is
    // done, because closing it releases the lock.
    const int held = ::open(path(".KILLED.VR.held00").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Expecting a replacement relies on at least one of the killed children having completed a
    // save before.
    EXPECT_EQ(saveAs("KILLED.VR", false), SONG_REPLACED);
    ::close(held);
    EXPECT_EQ(temporaries("KILLED.VR"), 1) << "only the one still held";
    EXPECT_TRUE(std::filesystem::exists(path(".KILLED.VR.held00")));
    EXPECT_TRUE(std::filesystem::exists(path(".OTHER.VR.abcdef")));
    EXPECT_TRUE(std::filesystem::exists(path(".KILLED.VR.toolong")));
    EXPECT_EQ(loadPath(path("KILLED.VR")), SONG_OK);
    EXPECT_EQ(song.usedLength[15], 30000);
}

// Saving through a link writes into the file it names; a name that is not a file is refused.
TEST_F(NativeFile, LinksAreFollowedAndNonFilesRefused) {
    std::filesystem::create_directory(path("real"));
    writeFile(path("real/SONG.VR"), Bytes(10, 0x11));
    std::filesystem::create_symlink(path("real/SONG.VR"), path("LINK.VR"));
    EXPECT_EQ(saveAs("LINK.VR", false), SONG_REPLACED);
    // The link must still be a link: replacing it by name would leave a plain file here and the
    // old bytes in the real folder.
    EXPECT_TRUE(std::filesystem::is_symlink(path("LINK.VR")));
    EXPECT_EQ(readFile(path("real/SONG.VR")).size(), 452u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("real")), {}), 1);

    clearScriptedBoxes();
    std::filesystem::create_directory(path("DIR.VR"));
    EXPECT_EQ(saveAs("DIR.VR", false), SONG_FAILED);
    // Return code 21 is EISDIR. No replace question is asked before this error.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: DIR.VR cannot be written  RC:21"});
    EXPECT_TRUE(std::filesystem::is_directory(path("DIR.VR")));
}

TEST_F(NativeFile, UnwritableFolderIsAnOpenError) {
    // Permission bits do not stop root from writing, so the save would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    std::filesystem::create_directory(path("ro"));
    ::chmod(path("ro").c_str(), 0555);
    EXPECT_EQ(saveAs("ro/SONG", false), SONG_FAILED);
    // Return code 13 is EACCES. The failure is reported as an open error, unlike the write error
    // of the size limit test.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"E: DosOpen error - Return Code:13"});
    ::chmod(path("ro").c_str(), 0755);
}

}  // namespace
}  // namespace vrl::test
