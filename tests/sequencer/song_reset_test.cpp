// Track buffers, song clear, positions, tempo values and the SysEx track test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "ui/app_windows.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "ui/controls.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {
namespace {

// Checks the track buffers, the cleared song, the rewound cursors and the timing values that the
// scanner and the player work from. Each test starts with sixteen buffers of 1000 bytes and a
// scripted responder in place of real message boxes. The tests call the setters or clearSong and
// then read the shared globals song, tracks, cursor and current, or the result of songTiming().
// Scanning a track needs its buffer, then resetPositions, then SOURCE_TRACK in its cursor, in that
// order. The globals outlive a test, so buffers, windows and trace settings are put back at the
// end.
class SongReset : public ::testing::Test {
protected:
    void SetUp() override {
        installScriptResponder();
        int32_t sizes[16];
        for (int32_t& s : sizes) s = 1000;
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    }
    void TearDown() override {
        freeTrackBuffers();
        clearAppWindows();
        setMessageBoxBackend(nullptr);
    }
};

TEST_F(SongReset, BuffersTakeValidSizesAndCursorsPointAtThem) {
    // Sizes from 1000 to 999999 are taken as given, and anything else becomes 40000: 999 and
    // 1000000 lie one step outside the range and 1000 and 999999 are its ends. SetUp has allocated
    // already, so this call must also replace existing buffers and point the cursors at the new
    // ones.
    const int32_t sizes[16] = {0, 1, 999, 1000, 999999, 1000000, -1, 2, 40000, 5000, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    const int32_t expected[16] = {40000, 40000, 40000, 1000, 999999, 40000, 40000, 40000,
                                  40000, 5000, 40000, 40000, 40000, 40000, 40000, 40000};
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(tracks.size[t], expected[t]) << t;
        ASSERT_NE(tracks.buffer[t], nullptr);
        EXPECT_EQ(cursor[t].buffer, tracks.buffer[t]);
        EXPECT_EQ(cursor[t].limit, tracks.size[t]);
        // The whole buffer is usable (ASan checks the last byte).
        tracks.buffer[t][tracks.size[t] - 1] = 0xAA;
    }
    // TearDown frees once more after this, so freeing has to accept buffers that are already gone.
    freeTrackBuffers();
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(tracks.buffer[t], nullptr);
        EXPECT_EQ(cursor[t].limit, 0);
    }
    clearSong();  // no buffers: nothing written, nothing crashes
    EXPECT_FALSE(isSysExTrack(0));
}

TEST_F(SongReset, ClearSongLeavesEmptyTracksAndSongDefaults) {
    for (int t = 0; t < 16; ++t) {
        std::memset(tracks.buffer[t], 0x90, 10);
        song.usedLength[t] = 10;
        setChannelMap(t, static_cast<uint8_t>(t + 1));
        std::memcpy(song.trackName[t], "Piano           ", 16);
    }
    // Every value from here on differs from its default, so a field that clearSong forgot would
    // show below.
    setTimebase(96);
    setEnabledTracks(3);
    setActiveTracks(1);
    setFilter(3);
    setQuantizeIndex(5);
    setTranspose(-12);
    setVelocityAdjust(9);
    setSongTempo(140);
    setBeatsPerMeasure(3);
    setSongFlags(SONG_VELOCITY_LEVELING | SONG_NO_MEASURE_CHECK | SONG_EXTERNAL_CONTROL);
    clearSong();
    // An empty track is two bytes, a zero delay and END OF TRACK (0xFC), hence the used length of
    // 2. The name is sixteen blanks with a terminator at index 16.
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(tracks.buffer[t][0], 0x00);
        EXPECT_EQ(tracks.buffer[t][1], 0xFC);
        EXPECT_EQ(song.usedLength[t], 2);
        EXPECT_EQ(song.channelMap[t], 0);
        EXPECT_EQ(std::string(song.trackName[t]), std::string(16, ' '));
        EXPECT_EQ(song.trackName[t][16], '\0');
    }
    EXPECT_EQ(song.timebase, 120);
    EXPECT_EQ(song.enabledTracks, 0);
    EXPECT_EQ(song.activeTracks, 0xFFFF);
    EXPECT_EQ(song.filter, 0);
    EXPECT_EQ(song.quantizeIndex, 0);
    EXPECT_EQ(song.transpose, 0);
    EXPECT_EQ(song.velocityAdjust, 0);
    EXPECT_EQ(song.tempo, 100);
    EXPECT_EQ(song.beatsPerMeasure, 4);
    EXPECT_EQ(song.songFlags, SONG_EXTERNAL_CONTROL);  // external control is kept
    // Without external control set beforehand the flags end at 0, which shows that clearSong keeps
    // that bit and does not set it.
    setSongFlags(SONG_VELOCITY_LEVELING);
    clearSong();
    EXPECT_EQ(song.songFlags, 0);

    // Each cleared track scans as one END OF TRACK from its start.
    resetPositions(0);
    for (int t = 0; t < 16; ++t) {
        cursor[t].source = SOURCE_TRACK;
        ASSERT_EQ(scanNext(t), 0);
        EXPECT_EQ(current[t].flags & (EV_MARK | EV_END_OF_TRACK), EV_MARK | EV_END_OF_TRACK);
    }
}

TEST_F(SongReset, ClearSongTellsOpenDialogsToRefresh) {
    resetWindowLayer();
    installHeadlessBackend();
    initWindowThread();
    std::vector<RecordedMessage> panel, prefs, sysex, standby, editor;
    appWindows.controlPanel = createRecorderWindow(&panel);
    appWindows.preferences = createRecorderWindow(&prefs);
    appWindows.sysex = createRecorderWindow(&sysex);
    appWindows.recordStandby = createRecorderWindow(&standby);
    appWindows.songEditor = createRecorderWindow(&editor);
    clearSong();
    pumpMessages();
    // Exactly one message is expected per window. A failing ASSERT leaves only this lambda, so the
    // windows after it are still checked.
    auto only = [](const std::vector<RecordedMessage>& got, uint32_t msg, MParam mp1) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg, msg);
        EXPECT_EQ(got[0].mp1, mp1);
    };
    only(panel, UM_REFRESH, 0);
    only(prefs, UM_REFRESH, 0);
    only(sysex, UM_REFRESH, 0);
    only(standby, WM_COMMAND, DID_CANCEL);
    // The song editor's window is open too, but clearSong sends it nothing.
    EXPECT_TRUE(editor.empty());
    clearAppWindows();
    resetWindowLayer();
}

TEST_F(SongReset, ResetPositionsRewindsEveryTrack) {
    for (int t = 0; t < 16; ++t) {
        cursor[t].index = 77;
        cursor[t].xferCount = 2;
        cursor[t].restCount = 1;
        cursor[t].carry = 30;
        current[t].data1 = current[t].data2 = current[t].status = current[t].kind = 0x55;
        current[t].lastStatus = 0x93;
    }
    scanner.statusResetMask.store(0xFFFF);
    resetPositions(0);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(cursor[t].index, 0);
        // Both counters rest at 0xFF, not at 0, so 0 stays usable as a real count.
        EXPECT_EQ(cursor[t].xferCount, 0xFF);
        EXPECT_EQ(cursor[t].restCount, 0xFF);
        EXPECT_EQ(cursor[t].carry, 0);
        // The four fields are joined with OR, so the result is 0 only when each of them is 0.
        EXPECT_EQ(current[t].data1 | current[t].data2 | current[t].status | current[t].kind, 0);
        EXPECT_EQ(current[t].lastStatus, 0x93);  // not part of the reset
    }
    EXPECT_EQ(scanner.statusResetMask.load(), 0u);
}

// The beat length is 60000 / tempo in whole milliseconds, so tempo 7 gives 8571 and drops the
// fraction. A tick is that length divided by the timebase, a measure is timebase times beats (96 *
// 3 = 288), and the clock interval is half the timebase. In the last row a zero tempo or timebase
// divides as 1 but still gives 0 ticks and a 0 clock interval.
TEST_F(SongReset, TempoValuesAreDerivedWithIntegerBeatLength) {
    struct Case {
        uint8_t tempo;
        uint16_t timebase;
        uint8_t beats;
        uint16_t ticksPerMeasure;
        float msPerBeat;
        float msPerTick;
        uint16_t clock;
    };
    const Case cases[] = {
        {100, 120, 4, 480, 600.0f, 5.0f, 60},
        {7, 120, 4, 480, 8571.0f, 8571.0f / 120.0f, 60},
        {120, 96, 3, 288, 500.0f, 500.0f / 96.0f, 48},
        {250, 480, 7, 3360, 240.0f, 0.5f, 240},
        {0, 0, 4, 0, 60000.0f, 60000.0f, 0},  // damaged values: no division by zero
    };
    for (const Case& c : cases) {
        setSongTiming(c.tempo, c.timebase, c.beats);
        EXPECT_EQ(songTiming().ticksPerMeasure, c.ticksPerMeasure);
        EXPECT_FLOAT_EQ(songTiming().msPerBeat, c.msPerBeat);
        EXPECT_FLOAT_EQ(songTiming().msPerTick, c.msPerTick);
        EXPECT_EQ(songTiming().clockInterval, c.clock);
    }
    applySongHeader(SongHeader{});
}

// The lines go through a plain callback with a void pointer, so the lambda captures nothing and
// casts the pointer back to the vector. Taking them must also remove them: three steps below send
// the same text in a row, and each expects to find it once.
std::vector<std::string> tracedLines() {
    std::vector<std::string> lines;
    takeTraceLines([](const char* line, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(line); },
                   &lines);
    return lines;
}

// Each setter alone leaves the timing values and the interface's tempo right: no second call.
TEST_F(SongReset, EachTimingSetterPublishesItsValueAndSendsTheTempo) {
    clearSong();
    clearTrace();
    devlink.traceOpen = true;
    devlink.traceFlags = TRACE_COMMANDS;
    struct Step {
        const char* name;
        void (*set)();
        uint16_t ticksPerMeasure;
        float msPerTick;
        const char* command;
    };
    // The steps build on each other, starting from tempo 100, timebase 120 and 4 beats: the
    // timebase step gives 96 * 4 = 384 ticks, and the meter step then 96 * 3 = 288. The string is
    // split after \x03 because the C of Cmd is a hex digit and would be read as part of the
    // escape.
    const Step steps[] = {
        {"tempo", [] { setSongTempo(120); }, 480, 500.0f / 120.0f, "\x03" "Cmd E0 Data:120  "},
        {"timebase", [] { setTimebase(96); }, 384, 500.0f / 96.0f, "\x03" "Cmd E0 Data:120  "},
        {"meter", [] { setBeatsPerMeasure(3); }, 288, 500.0f / 96.0f, "\x03" "Cmd E0 Data:120  "},
        {"tempo and meter", [] { setTempoAndMeter(60, 5); }, 480, 1000.0f / 96.0f, "\x03" "Cmd E0 Data: 60  "},
        {"header", [] {
             SongHeader h;
             h.tempo = 200;
             h.timebase = 48;
             h.beatsPerMeasure = 2;
             applySongHeader(h);
         }, 96, 300.0f / 48.0f, "\x03" "Cmd E0 Data:200  "},
        {"clear", [] { clearSong(); }, 480, 5.0f, "\x03" "Cmd E0 Data:100  "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.set();
        EXPECT_EQ(songTiming().ticksPerMeasure, s.ticksPerMeasure);
        EXPECT_FLOAT_EQ(songTiming().msPerTick, s.msPerTick);
        const std::vector<std::string> lines = tracedLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(s.command)), 1);
    }
    devlink.traceOpen = false;
    devlink.traceFlags = 0;
}

// The play thread sets tempo and meter (meta events, loop restarts) while the window thread sets
// the timebase: neither undoes the other, and the song's values agree with the timing word.
TEST_F(SongReset, TimingSettersOnTwoThreadsKeepBothValues) {
    clearSong();
    int playLost = 0, windowLost = 0;
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> go{false};
        // Each thread checks only a value that follows from what it alone sets, the beat length
        // from the tempo here and the clock interval from the timebase below. So the checks hold
        // however the calls interleave, and any mismatch is a lost update. The counters need no
        // atomics, as each has one writer and is read after the join.
        std::thread play([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 100000; ++i) {
                const uint8_t tempo = uint8_t(40 + i % 200);
                setTempoAndMeter(tempo, uint8_t(2 + i % 7));
                if (songTiming().msPerBeat != float(60000 / tempo)) ++playLost;
            }
            setTempoAndMeter(90, 6);
        });
        go = true;
        for (int i = 0; i < 100000; ++i) {
            const uint16_t timebase = uint16_t(48 + i % 400);
            setTimebase(timebase);
            if (songTiming().clockInterval != timebase / 2) ++windowLost;
        }
        setTimebase(192);
        play.join();
    }
    // Whichever thread finished last, the final calls of both must survive: 6 * 192 = 1152 ticks a
    // measure, and 60000 / 90 = 666 ms a beat, so 666 / 192 ms a tick.
    EXPECT_EQ(playLost, 0);
    EXPECT_EQ(windowLost, 0);
    EXPECT_EQ(song.tempo, 90);
    EXPECT_EQ(song.beatsPerMeasure, 6);
    EXPECT_EQ(song.timebase, 192);
    EXPECT_EQ(songTiming().ticksPerMeasure, 6 * 192);
    EXPECT_FLOAT_EQ(songTiming().msPerTick, float(60000 / 90) / 192.0f);
    clearSong();
}

TEST_F(SongReset, SysExTrackIsKnownByItsFirstByte) {
    clearSong();
    EXPECT_FALSE(isSysExTrack(3));
    tracks.buffer[3][0] = 0xF0;
    EXPECT_TRUE(isSysExTrack(3));
    // Track numbers outside 0 to 15 answer false instead of reading past the arrays.
    EXPECT_FALSE(isSysExTrack(-1));
    EXPECT_FALSE(isSysExTrack(16));
    // Played from index 0 it is refused at once.
    resetPositions(0);
    cursor[3].source = SOURCE_TRACK;
    EXPECT_EQ(scanNext(3), SCAN_SYSEX);
}

}  // namespace
}  // namespace vrl
