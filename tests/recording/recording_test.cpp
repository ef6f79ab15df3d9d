// Takes through the real vorlane process: events injected at its MIDI IN, track bytes checked.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/record_setup.h"
#include "platform/semaphore.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "take_fixture.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;


class RecordingTest : public TakeFixture {
protected:
    // Presses Start Recording and waits until the take's time base is set (fake clock at takeStart).
    void startRolling(Hwnd standby) {
        takeStart += 100000;
        fakeNow = takeStart;
        post(standby, WM_COMMAND, SB_START);
        ASSERT_TRUE(waitFor([&] { return record.lastEventTime.load() == takeStart; }))
            << "take did not roll: standby " << int(transport.standbyState) << " mode " << int(transport.transportMode)
            << " pending " << int(record.pendingStart) << " time " << record.lastEventTime.load();
    }
    // Sets the fake clock to ms after the take's start.
    void at(uint32_t ms) { fakeNow = takeStart + ms; }
    // Injects one event at take time ms and waits until it is merged (or dropped: mergedAfter).
    void eventAt(uint32_t ms, const Bytes& bytes, uint32_t mergedAfter) {
        at(ms);
        inject(bytes);
        EXPECT_TRUE(waitMerged(mergedAfter)) << "event at " << ms << " ms not merged";
    }
    static void stop(Hwnd standby) { post(standby, WM_COMMAND, SB_STOP); }

    uint32_t takeStart = 100000;

    // Dropped events leave no trace to wait for: a later event that is merged proves they were seen.
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

TEST_F(RecordingTest, DelaysCountFromTheTakeStartWithNullTimeForLongGaps) {
    useFakeClock();
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        eventAt(7, {0x90, 0x3C, 0x40}, 1);     // tick 1
        eventAt(14, {0x80, 0x3C, 0x40}, 2);    // tick 2: 7 ms after the last, still one tick
        eventAt(1304, {0x90, 0x3E, 0x40}, 3);  // 1290 ms later: 258 ticks = F8 + 18
        eventAt(1304, {0x80, 0x3E, 0x40}, 4);
        at(1400);           // tick 280
        stop(standby);
    });
    const Bytes expected = {0x01, 0x90, 0x3C, 0x40, 0x01, 0x80, 0x3C, 0x40, 0xF8, 0x12, 0x90, 0x3E, 0x40,
                            0x00, 0x80, 0x3E, 0x40, 0x14, 0xFC};
    EXPECT_EQ(trackBytes(0), expected);
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
}

TEST_F(RecordingTest, RepeatsEndWithTheXferBackToTheStart) {
    useFakeClock();
    runTake(MODE_RECORD, 2, 1, 2, [&](Hwnd standby) {
        startRolling(standby);
        eventAt(50, {0x90, 0x3C, 0x40}, 1);
        eventAt(150, {0x80, 0x3C, 0x40}, 2);
        at(2400);  // one 4/4 measure at 5 ms per tick: 480 ticks
        stop(standby);
    });
    // The measure's 480 ticks end on its bar line; the XFER and the end follow it.
    const Bytes expected = {0x0A, 0x90, 0x3C, 0x40, 0x14, 0x80, 0x3C, 0x40, 0xF8, 0xD2, 0xF9,
                            0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, 0x12, 0x00, 0x02, 0xF7,
                            0x00, 0xFC};
    EXPECT_EQ(trackBytes(2), expected);
    // The XFER's target is index 0: index past it - 6 - W.
    EXPECT_EQ(24 - 6 - 0x12, 0);
}

// Every bar line of a take is an END MEASURE: each measure's delays add up to the measure, an event on a
// bar line follows its mark, and a take stopped on its last bar line ends there.
TEST_F(RecordingTest, ATakeHasAnEndMeasureAtEveryBarLine) {
    useFakeClock();
    runTake(MODE_RECORD, 0, 12, 0, [&](Hwnd standby) {
        startRolling(standby);
        uint32_t merged = 0;
        for (uint32_t beat = 1; beat < 48; ++beat) {  // 600 ms a beat: tempo 100, 5 ms a tick
            if (beat >= 18 && beat < 32) continue;    // a rest over three bar lines
            const uint8_t key = uint8_t(36 + beat);
            eventAt(beat * 600, {0x90, key, 0x40}, ++merged);
            eventAt(beat * 600 + 500, {0x80, key, 0x40}, ++merged);
        }
        at(12 * 2400);
        stop(standby);
    });
    const Bytes track = trackBytes(0);
    ASSERT_GE(track.size(), 2u);
    cursor[0].index = 0;
    cursor[0].source = SOURCE_TRACK;
    cursor[0].limit = song.usedLength[0];
    int marks = 0, notes = 0;
    int32_t sum = 0;
    bool afterMark = false;
    for (int n = 0; n < 2000; ++n) {
        ASSERT_EQ(scanNext(0), 0) << "at index " << cursor[0].index;
        const EventRecord& e = current[0];
        sum += e.delay;
        if (e.flags & EV_END_OF_TRACK) break;
        if ((e.flags & EV_MARK) && e.data1 == 0xF9) {
            ++marks;
            EXPECT_EQ(sum, 480) << "measure " << marks;
            sum = 0;
            afterMark = true;
            continue;
        }
        if (e.flags & EV_MARK) continue;
        if (e.kind == 0x90 && (e.data2 & 0x7F) != 0) {
            ++notes;
            const uint32_t beat = uint32_t(e.data1) - 36;
            if (beat % 4 == 0) {
                EXPECT_TRUE(afterMark && e.delay == 0) << "the note of beat " << beat;
            }
        }
        afterMark = false;
    }
    EXPECT_EQ(marks, 12);
    EXPECT_EQ(notes, 33);
    EXPECT_EQ(sum, 0) << "the end mark is not on the last bar line";
}

// The XFER of the repeats cannot reach back over 64 KB: the take ends without it, and the warning box,
// which waits for the user, leaves the merge free for the window thread (here: the take start's reset).
TEST_F(RecordingTest, ATakeTooLongForRepeatsWarnsWithoutHoldingTheMerge) {
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    sizes[1] = 100000;
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    clearSong();
    std::mutex boxLock;
    std::vector<std::string> texts;
    std::thread windowSide;
    std::atomic<bool> mergeFree{false};
    bool freeDuringBox = false;
    setMessageBoxBackend([&](char, Hwnd, const std::string&, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(boxLock);
            texts.push_back(text);
        }
        if (text.find("too long for repeats") != std::string::npos && !windowSide.joinable()) {
            windowSide = std::thread([&] {
                markTakeStart();
                mergeFree = true;
            });
            freeDuringBox = waitFor([&] { return mergeFree.load(); }, 20000);
        }
        return MB_RESULT_OK;
    });
    useFakeClock();
    runTake(MODE_RECORD, 1, 8, 2, [&](Hwnd standby) {
        startRolling(standby);
        eventAt(48000000, {0x90, 0x3C, 0x40}, 1);  // 9,600,000 ticks: 20,000 empty measures of 4 bytes first
        at(48000100);
        stop(standby);
    });
    if (windowSide.joinable()) windowSide.join();
    EXPECT_TRUE(freeDuringBox) << "the box was shown while the merge was held";
    const Bytes track = trackBytes(1);
    ASSERT_GT(track.size(), 0xFFFFu);
    EXPECT_EQ(track.back(), 0xFC);
    for (uint8_t b : Bytes(track.end() - 12, track.end())) EXPECT_NE(b, 0xF1) << "an XFER was written";
    std::lock_guard<std::mutex> lock(boxLock);
    int warned = 0;
    for (const std::string& t : texts) warned += t == "Track 2 is too long for repeats; the take is kept without them";
    EXPECT_EQ(warned, 1);
}

TEST_F(RecordingTest, HeldNotesGetNoteOffsBeforeTheEndOnTheirOwnChannels) {
    useFakeClock();
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        eventAt(0, {0x90, 0x40, 0x50}, 1);
        eventAt(0, {0x90, 0x3C, 0x40}, 2);
        eventAt(0, {0x93, 0x30, 0x40}, 3);
        eventAt(0, {0x90, 0x43, 0x50}, 4);
        eventAt(0, {0x90, 0x43, 0x00}, 5);  // released: no note-off of its own
        at(100);
        stop(standby);
    });
    const Bytes expected = {0x00, 0x90, 0x40, 0x50, 0x00, 0x90, 0x3C, 0x40, 0x00, 0x93, 0x30, 0x40,
                            0x00, 0x90, 0x43, 0x50, 0x00, 0x90, 0x43, 0x00,
                            // note-offs in note order, velocity 64, status when the channel changes
                            0x00, 0x83, 0x30, 0x40, 0x00, 0x80, 0x3C, 0x40, 0x00, 0x40, 0x40, 0x14, 0xFC};
    EXPECT_EQ(trackBytes(0), expected);
}

// A note off whose note on was not recorded (played before the input was on, in the count-off or
// before the take) is not recorded; the notes the take holds keep theirs.
TEST_F(RecordingTest, NoteOffsOfNotesNotRecordedAreDropped) {
    useFakeClock();
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        at(0);
        inject({0x80, 0x45, 0x40});  // released from before the take
        inject({0x91, 0x47, 0x00});  // the same as a note on of velocity 0
        eventAt(10, {0x90, 0x3C, 0x40}, 1);
        eventAt(20, {0x82, 0x3C, 0x40}, 1);  // another channel's key: not held
        eventAt(30, {0x80, 0x3C, 0x40}, 2);
        eventAt(40, {0x80, 0x3C, 0x40}, 2);  // released twice
        eventAt(50, {0x90, 0x3E, 0x40}, 3);
        at(100);
        stop(standby);
    });
    // 10 ms is 2 ticks at tempo 100 and timebase 120.
    const Bytes expected = {0x02, 0x90, 0x3C, 0x40, 0x04, 0x80, 0x3C, 0x40, 0x04, 0x90, 0x3E, 0x40,
                            0x00, 0x80, 0x3E, 0x40, 0x0A, 0xFC};
    EXPECT_EQ(trackBytes(0), expected);
}

TEST_F(RecordingTest, CancelledTakesLeaveTheTrackAsItWas) {
    const Bytes before = {0x00, 0x90, 0x3C, 0x40, 0x78, 0x80, 0x3C, 0x40, 0x00, 0xFC};
    struct Case {
        const char* name;
        bool remoteOn;  // input passes while stopped, so events reach the merge while armed
    } cases[] = {{"armed, input off", false}, {"armed, input on", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.remoteFlags = c.remoteOn ? 0 : REMOTE_DISABLED;
        resetInterface();
        setTrack(5, before);
        runTake(MODE_RECORD, 5, 8, 0, [&](Hwnd standby) {
            inject({0x90, 0x30, 0x7F});
            settle();
            stop(standby);
        });
        EXPECT_EQ(trackBytes(5), before);
        EXPECT_EQ(song.usedLength[5], int32_t(before.size()));
        EXPECT_EQ(cursor[5].index, int32_t(before.size()) - 2);
        EXPECT_EQ(record.mergedEvents.load(), 0u);
    }
}

TEST_F(RecordingTest, CountOffEventsAreWrittenAtDelayZeroAndACancelRestoresThem) {
    useFakeClock();
    useInjectedBeats();  // the count-off waits for the test's beats
    settings.leadIn = 2;  // one bar
    setMetronome(true);
    const Bytes before = {0x00, 0xC0, 0x05, 0x00, 0xFC};
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled in the count-off" : "rolled");
        setTrack(0, before);
        runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
            post(standby, WM_COMMAND, SB_START);
            ASSERT_TRUE(waitFor([] { return transport.standbyState.load() == 2; }));
            halfBeats(7);  // four beats of 4/4 counted: one left
            ASSERT_TRUE(waitFor([] { return record.countOff.load() == 1; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // 0x8B enables the input
            inject({0x90, 0x3C, 0x40});
            EXPECT_TRUE(waitMerged(1));
            // An editor's copy while the take writes: the take's event so far and an end mark.
            uint8_t copy[16];
            const int32_t n = copyTrackAsItStands(0, copy, sizeof copy);
            EXPECT_EQ(Bytes(copy, copy + n), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC}));
            if (cancel) {
                stop(standby);
                return;
            }
            halfBeats(2);
            ASSERT_TRUE(waitFor([] { return transport.standbyState.load() == 0; })) << "the last beat starts the take";
            stop(standby);
        });
        const Bytes track = trackBytes(0);
        if (cancel) {
            EXPECT_EQ(track, before);
        } else {
            ASSERT_GE(track.size(), 10u);
            EXPECT_EQ(Bytes(track.begin(), track.begin() + 8), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x40}));
            EXPECT_EQ(track.back(), 0xFC);
        }
    }
}

TEST_F(RecordingTest, TransposeAndVelocityLevelingOnAnEnabledTrack) {
    useFakeClock();
    struct Case {
        const char* name;
        int8_t transpose;
        bool leveling;
        int8_t velocityAdjust;
        std::vector<Bytes> events;  // injected in order at the take's start
        Bytes written;              // after the delay byte, before the note-offs
    } cases[] = {
        {"transpose +12 writes a second note", 12, false, 0, {{0x90, 0x3C, 0x40}}, {0x90, 0x3C, 0x40, 0x00, 0x48, 0x40}},
        {"a transposed copy above 127 is not written", 12, false, 0, {{0x90, 0x7A, 0x40}}, {0x90, 0x7A, 0x40}},
        {"a transposed copy below 0 is not written", -12, false, 0, {{0x90, 0x05, 0x40}}, {0x90, 0x05, 0x40}},
        {"leveling writes 64 + adjustment", 0, true, -10, {{0x90, 0x3C, 0x70}}, {0x90, 0x3C, 0x36}},
        {"leveled velocity kept at most 127", 0, true, 100, {{0x90, 0x3C, 0x10}}, {0x90, 0x3C, 0x7F}},
        {"leveled velocity kept at least 1", 0, true, -100, {{0x90, 0x3C, 0x10}}, {0x90, 0x3C, 0x01}},
        {"a release stays a release", 0, true, 20, {{0x90, 0x3C, 0x10}, {0x90, 0x3C, 0x00}},
         {0x90, 0x3C, 0x54, 0x00, 0x90, 0x3C, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        setTranspose(c.transpose);
        setVelocityAdjust(c.velocityAdjust);
        setSongFlags(c.leveling ? SONG_VELOCITY_LEVELING : 0);
        setEnabledTracks(0x0002);
        runTake(MODE_RECORD, 1, 8, 0, [&](Hwnd standby) {
            startRolling(standby);
            for (size_t k = 0; k < c.events.size(); ++k) eventAt(0, c.events[k], uint32_t(k + 1));
            stop(standby);
        });
        const Bytes track = trackBytes(1);
        ASSERT_GT(track.size(), c.written.size());
        EXPECT_EQ(Bytes(track.begin() + 1, track.begin() + 1 + ptrdiff_t(c.written.size())), c.written);
        const auto boxes = scriptedBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front().text, " !WARNING - TRANS/VELOC ON!");
    }
}

TEST_F(RecordingTest, AFullTrackEndsTheTakeWithItsEndMarkInside) {
    useFakeClock();
    tracks.size[3] = 48;
    runTake(MODE_RECORD, 3, 8, 3, [&](Hwnd standby) {
        startRolling(standby);
        uint32_t merged = 0;
        for (int i = 0; i < 12 && transport.transportMode.load() != MODE_IDLE; ++i) {
            at(uint32_t(i) * 5000);  // long gaps: F8 bytes as well
            inject({uint8_t(i % 2 ? 0x80 : 0x90), 0x3C, 0x40});
            waitFor([&] { return record.mergedEvents.load() > merged || record.trackFull.load() ||
                                 transport.transportMode.load() == MODE_IDLE; });
            merged = record.mergedEvents.load();
        }
        // Stop Recording came from the merge itself; nothing to press.
    });
    const Bytes track = trackBytes(3);
    ASSERT_GE(track.size(), 2u);
    EXPECT_LE(song.usedLength[3], 48);
    EXPECT_EQ(track.back(), 0xFC);
    // The input thread shows its box aside and reads on.
    auto fullBoxes = [] {
        int full = 0;
        for (const ScriptedBox& b : scriptedBoxes()) full += b.text == "Track 4 is full";
        return full;
    };
    EXPECT_TRUE(waitFor([&] { return fullBoxes() > 0; }));
    EXPECT_EQ(fullBoxes(), 1);
    // The track decodes event by event to its END OF TRACK, without the XFER of the repeats.
    cursor[3].index = 0;
    cursor[3].source = SOURCE_TRACK;
    cursor[3].limit = song.usedLength[3];
    for (int n = 0; n < 64; ++n) {
        ASSERT_EQ(scanNext(3), 0) << "at index " << cursor[3].index;
        EXPECT_FALSE(current[3].flags & EV_TRACK_COMMAND);
        if (current[3].flags & EV_END_OF_TRACK) break;
    }
    EXPECT_EQ(cursor[3].index, song.usedLength[3]);
}

TEST_F(RecordingTest, AnOverdubPlaysTheOtherTracksWhileRecording) {
    setTrack(1, {0x00, 0x91, 0x40, 0x40, 0x3C, 0x81, 0x40, 0x40, 0x00, 0xFC});
    runTake(MODE_OVERDUB, 0, 8, 0, [&](Hwnd standby) {
        post(standby, WM_COMMAND, SB_START);
        ASSERT_TRUE(waitFor([] { return record.pendingStart.load() == MPU_OVERDUB_START; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        inject({0x92, 0x30, 0x40});
        EXPECT_TRUE(waitMerged(1));
        inject({0x82, 0x30, 0x40});
        EXPECT_TRUE(waitMerged(2));
        stop(standby);
    });
    const Bytes out = captured();
    bool played = false;
    for (size_t i = 0; i + 2 < out.size(); ++i) played |= out[i] == 0x91 && out[i + 1] == 0x40 && out[i + 2] == 0x40;
    EXPECT_TRUE(played) << "track 2 was not played during the overdub";
    const Bytes track = trackBytes(0);
    ASSERT_GE(track.size(), 9u);
    EXPECT_EQ(Bytes(track.begin() + 1, track.begin() + 4), (Bytes{0x92, 0x30, 0x40}));
    EXPECT_EQ(track.back(), 0xFC);
    EXPECT_EQ(song.activeTracks, 0xFFFF) << "the record track is active again";
}

// A meta event of a track the overdub plays (its clear turns the interface's input off) leaves the
// take recording what follows it.
TEST_F(RecordingTest, AMetaEventOfAPlayedTrackKeepsTheOverdubRecording) {
    setTrack(1, {0x00, 0xFF, 0x06, 0x01, 'M', 0x00, 0x91, 0x40, 0x40, 0x3C, 0xFF, 0x06, 0x01, 'N', 0x00, 0x81, 0x40,
                 0x40, 0x00, 0xFC});
    runTake(MODE_OVERDUB, 0, 8, 0, [&](Hwnd standby) {
        post(standby, WM_COMMAND, SB_START);
        ASSERT_TRUE(waitFor([] { return record.pendingStart.load() == MPU_OVERDUB_START; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        inject({0x92, 0x30, 0x40});
        EXPECT_TRUE(waitMerged(1, 3000));
        // After the second marker: the note off that follows it went out.
        ASSERT_TRUE(waitFor([&] {
            const Bytes out = captured();
            const Bytes off = {0x81, 0x40, 0x40};
            return std::search(out.begin(), out.end(), off.begin(), off.end()) != out.end();
        }));
        inject({0x82, 0x30, 0x40});
        EXPECT_TRUE(waitMerged(2, 3000));
        stop(standby);
    });
    const Bytes track = trackBytes(0);
    ASSERT_GE(track.size(), 9u);
    EXPECT_EQ(Bytes(track.begin() + 1, track.begin() + 4), (Bytes{0x92, 0x30, 0x40}));
}

TEST_F(RecordingTest, SysExCaptureStoresWholeMessagesAndStopsAtTheTrackEnd) {
    struct Case {
        const char* name;
        int32_t size;
        Bytes expected;
        const char* box;
    } cases[] = {
        {"two messages", DEFAULT_TRACK_SIZE,
         {0xF0, 0x43, 0x20, 0x09, 0xF7, 0xF0, 0x01, 0x02, 0x03, 0xF7, 0x00, 0xFC}, nullptr},
        {"a message cut at the track's size - 8 is left out", 14,
         {0xF0, 0x43, 0x20, 0x09, 0xF7, 0x00, 0xFC}, "Track Overflow"},
    };
    EventSem* sem = nullptr;
    if (createEventSem("\\SEM32\\SYSEX.SEM", sem) != SEM_OK) {
        ASSERT_EQ(openEventSem("\\SEM32\\SYSEX.SEM", sem), SEM_OK);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        resetEventSem(sem);
        tracks.size[4] = c.size;
        beginSysExReceive(4);
        (void)sendCommand(MPU_SYSEX_ON, 0);
        inject({0xF0, 0x43, 0x20, 0x09, 0xF7});
        inject({0xF0, 0x01, 0x02, 0x03, 0xF7});
        // The capture posts the semaphore after each message.
        uint32_t posts = 0;
        while (posts < 2) {
            ASSERT_EQ(waitEventSem(sem, 10000), SEM_OK);
            uint32_t n = 0;
            resetEventSem(sem, &n);
            posts += n;
        }
        stopTake();
        EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
        EXPECT_EQ(trackBytes(4), c.expected);
        // The input thread's box is shown aside.
        auto shown = [&] {
            bool any = false;
            for (const ScriptedBox& b : scriptedBoxes()) any |= c.box && b.text == c.box;
            return any;
        };
        if (c.box) {
            EXPECT_TRUE(waitFor(shown));
        }
        EXPECT_EQ(shown(), c.box != nullptr);
    }
    closeEventSem(sem);
}

std::atomic<bool> sysexReceiving{false};

// The SysEx dialog's stand-in: notes that a capture has begun.
MResult sysexStatusProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == UM_SYSEX_STATUS && mp1 == SYSEX_RECEIVING) sysexReceiving = true;
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// The program closes while a SysEx message is still coming (kept or skipped): the input thread ends.
TEST_F(RecordingTest, ACloseDuringAnUnfinishedSysExEndsTheInputThread) {
    struct Case {
        const char* name;
        bool store;
    } cases[] = {{"captured", true}, {"skipped", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!programStarted) {  // a driver and program of their own for each case
            stopDriver();
            startDriver();
            startProgram();
        }
        record.recordTrack = 4;
        cursor[4].index = 0;
        sysexReceiving = false;
        WindowSpec desc;
        desc.proc = sysexStatusProc;
        appWindows.sysex = createWindow(desc);
        transport.transportMode = MODE_SYSEX;
        (void)sendCommand(MPU_SYSEX_ON, 0);
        if (!c.store) {
            inject({0x90, 0x3C, 0x40});  // input passes: the next message is skipped, not stored
            settle();
            transport.transportMode = MODE_IDLE;
        }
        inject({0xF0, 0x43, 0x20});  // no 0xF7 follows
        if (c.store) {
            ASSERT_TRUE(waitFor([] {
                pumpMessages();
                return sysexReceiving.load();
            })) << "capture did not begin";
        } else {
            settle();
        }
        std::atomic<bool> stopped{false};
        std::thread closer([&] {
            stopProgram();
            stopped = true;
        });
        if (!waitFor([&] { return stopped.load(); }, 30000)) {
            std::fprintf(stderr, "the input thread did not end while a SysEx message was open\n");
            kill(driverPid, SIGKILL);
            std::_Exit(1);
        }
        closer.join();
        programStarted = false;
        EXPECT_EQ(song.usedLength[4], 2) << "an unfinished message is not stored";
    }
}

TEST_F(RecordingTest, OnlyTheAcceptedChannelsAreRecorded) {
    useFakeClock();
    // Channels 1 and 3 to 16: channel 2 is left out.
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        eventAt(10, {0x90, 0x3C, 0x40}, 1);
        at(20);
        inject({0x91, 0x40, 0x40, 0x81, 0x40, 0x40, 0xB1, 0x07, 0x10});  // channel 2: dropped
        eventAt(30, {0x92, 0x3E, 0x40}, 2);  // merged after the dropped ones: they were seen
        eventAt(40, {0x80, 0x3C, 0x40}, 3);
        eventAt(50, {0x82, 0x3E, 0x40}, 4);
        at(60);
        stop(standby);
    }, 0xFFFD);
    const Bytes expected = {0x02, 0x90, 0x3C, 0x40, 0x04, 0x92, 0x3E, 0x40, 0x02, 0x80, 0x3C, 0x40,
                            0x02, 0x82, 0x3E, 0x40, 0x02, 0xFC};
    EXPECT_EQ(trackBytes(0), expected);
    EXPECT_EQ(settings.inputChannels[0].load(), 0xFD);
}

// With the default settings (remote control off) every key is recorded, the remote keys 36, 38, 40 too.
TEST_F(RecordingTest, WithRemoteControlOffEveryKeyIsRecorded) {
    ASSERT_TRUE(settings.remoteFlags & REMOTE_DISABLED);
    useFakeClock();
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        uint32_t merged = 0;
        for (uint32_t n = 0; n < 150; ++n) {
            const uint8_t key = uint8_t(36 + n % 60);
            const uint8_t channel = uint8_t(n % 16);
            eventAt(10 + n * 20, {uint8_t(0x90 | channel), key, 0x40}, ++merged);
            eventAt(20 + n * 20, {uint8_t(0x80 | channel), key, 0x40}, ++merged);
        }
        stop(standby);
    });
    cursor[0].index = 0;
    cursor[0].source = SOURCE_TRACK;
    cursor[0].limit = song.usedLength[0];
    int ons = 0;
    for (int n = 0; n < 2000; ++n) {
        ASSERT_EQ(scanNext(0), 0) << "at index " << cursor[0].index;
        const EventRecord& e = current[0];
        if (e.flags & EV_END_OF_TRACK) break;
        if (!(e.flags & EV_MARK) && e.kind == 0x90 && (e.data2 & 0x7F) != 0) ++ons;
    }
    EXPECT_EQ(ons, 150);
}

TEST_F(RecordingTest, RemoteEventsDriveTheTransportAndAreNotRecorded) {
    settings.remoteFlags = 0;  // remote control on, with the default events
    resetInterface();
    useFakeClock();
    runTake(MODE_RECORD, 0, 8, 0, [&](Hwnd standby) {
        startRolling(standby);
        at(10);
        inject({0x95, 0x24, 0x50, 0x95, 0x24, 0x00, 0x85, 0x24, 0x40});  // note 36 on channel 6, its releases
        eventAt(20, {0x90, 0x3C, 0x40}, 1);
        eventAt(30, {0x80, 0x3C, 0x40}, 2);
        at(40);
        inject({0x90, 0x28, 0x40});  // Pause/Start/Stop while rolling: Stop Recording
    });
    const Bytes expected = {0x04, 0x90, 0x3C, 0x40, 0x02, 0x80, 0x3C, 0x40, 0x02, 0xFC};
    EXPECT_EQ(trackBytes(0), expected);
    pumpMessages();
    int plays = 0;
    for (const RecordedMessage& m : mainMessages) plays += m.msg == WM_COMMAND && shortLow(m.mp1) == BTN_PLAY;
    EXPECT_EQ(plays, 1) << "note 36 posts Play once; its releases do nothing";
}

// The take's length is counted in the interface's clock marks (here from the test's own MIDI clock,
// so the length is a count of half beats, not a time): nothing else arriving at MIDI IN stops or cuts it.
TEST_F(RecordingTest, ATakeEndsAtItsLengthWhateverArrives) {
    std::mt19937 random(17);
    Bytes noise;
    while (noise.size() < 600)
        if (const uint8_t b = uint8_t(random()); b != 0xF8) noise.push_back(b);  // F8 is the clock here
    Bytes marks{0xFF, 0x90, 0x3C, 0x40, 0xF9, 0xFF, 0x80, 0x3C, 0x40};
    marks.insert(marks.begin(), 100, 0xFD);
    const struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"unfinished SysEx", {0x90, 0x3C, 0x40, 0xF0, 0x41, 0x10}},
        {"marks from the line", marks},
        {"random bytes", noise},
    };
    constexpr int LENGTH = 2 * 4 * 2;  // two measures of 4/4 in half beats
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!programStarted) {
            stopDriver();
            startDriver();
            startProgram();
        }
        useFakeClock();
        useInjectedBeats();
        runTake(MODE_RECORD, 2, 2, 0, [&](Hwnd standby) {
            post(standby, WM_COMMAND, SB_START);
            ASSERT_TRUE(waitFor([] { return record.pendingStart.load() == MPU_RECORD_START; }));
            // The bytes in pieces between the half beats of the whole length, each half beat
            // counted before the next piece (the interface's input buffer holds 250 bytes).
            const size_t piece = (c.bytes.size() + LENGTH - 1) / LENGTH;
            for (size_t at = 0, mark = 0; mark < LENGTH; ++mark, at += piece) {
                if (at < c.bytes.size())
                    inject(Bytes(c.bytes.begin() + long(at), c.bytes.begin() + long(std::min(at + piece, c.bytes.size()))));
                const bool phase = transport.beatPhase.load();
                halfBeats(1);
                ASSERT_TRUE(waitFor([&] { return transport.beatPhase.load() != phase; }))
                    << "half beat " << mark + 1 << " was not counted";
            }
            EXPECT_NE(transport.transportMode.load(), MODE_IDLE) << "the take ended before its length";
            EXPECT_EQ(transport.currentMeasure.load(), 3);
            halfBeats(1);  // the first beat after the length
            EXPECT_TRUE(waitFor([] { return transport.transportMode.load() == MODE_IDLE; }))
                << "the take did not end at its length";
        });
        EXPECT_EQ(cursor[2].measures, 2);
        const Bytes track = trackBytes(2);
        ASSERT_GE(track.size(), 2u);
        EXPECT_EQ(track.back(), 0xFC);
        cursor[2].index = 0;
        cursor[2].source = SOURCE_TRACK;
        cursor[2].limit = song.usedLength[2];
        for (int n = 0; n < 1000; ++n) {
            ASSERT_EQ(scanNext(2), 0) << "at index " << cursor[2].index;
            if (current[2].flags & EV_END_OF_TRACK) break;
        }
        EXPECT_EQ(cursor[2].index, song.usedLength[2]);
        stopProgram();
        programStarted = false;
    }
}

// A capture keeps the clock going and ends at the next status byte, which is then taken as itself.
TEST_F(RecordingTest, SysExCaptureLetsClockMarksThroughAndEndsAtAStatusByte) {
    EventSem* sem = nullptr;
    if (createEventSem("\\SEM32\\SYSEX.SEM", sem) != SEM_OK) {
        ASSERT_EQ(openEventSem("\\SEM32\\SYSEX.SEM", sem), SEM_OK);
    }
    resetEventSem(sem);
    beginSysExReceive(4);
    (void)sendCommand(MPU_SYSEX_ON, 0);
    (void)sendCommand(MPU_STOPPED_INPUT_ON, 0);  // the note after the cut passes too
    setSongTempo(250);
    inject({0xF0, 0x43, 0x20});
    const bool phase = transport.beatPhase.load();
    (void)sendCommand(MPU_CLOCK_TO_HOST_ON, 0);  // the driver's clock marks arrive inside the message
    EXPECT_TRUE(waitFor([&] { return transport.beatPhase.load() != phase; })) << "clock marks were swallowed";
    (void)sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    inject({0x09, 0xF7, 0xF0, 0x01, 0x90, 0x3C, 0x40});
    uint32_t posts = 0;
    while (posts < 2) {
        ASSERT_EQ(waitEventSem(sem, 10000), SEM_OK);
        uint32_t n = 0;
        resetEventSem(sem, &n);
        posts += n;
    }
    stopTake();
    // The message the status byte cut short is not kept: the track holds whole messages only.
    EXPECT_EQ(trackBytes(4), (Bytes{0xF0, 0x43, 0x20, 0x09, 0xF7, 0x00, 0xFC}));
    closeEventSem(sem);
}

TEST_F(RecordingTest, RetakeNeedsAnEarlierTake) {
    record.lastRecordMode = 0;
    EXPECT_FALSE(retake());
    const auto boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, 'W');
    EXPECT_EQ(boxes[0].text, "You must set up a Record or Overdub first...");
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
}

}  // namespace
}  // namespace vrl
