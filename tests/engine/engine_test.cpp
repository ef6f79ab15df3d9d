// End to end: songs played through the real vorlane process, checked on its capture wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/window_engine_sink.h"
#include "platform/thread.h"
#include "resources/resource_ids.h"
#include "sequencer/input_thread.h"
#include "tests/support/vorlane_process.h"
#include "tests/sequencer/engine_test_support.h"

namespace vrl::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Note {
    int64_t timeNs;
    Bytes bytes;
};

class DriverEngineTest : public EngineTest {
protected:
    void openLink() override {
        ASSERT_TRUE(driver.start()) << "vorlane did not start";
        ASSERT_EQ(openDeviceLink(driver.socket), 0);
        sendCommand(MPU_RESET, 0);
        ASSERT_EQ(sendCommand(MPU_UART_MODE, 0), 0u);
        ASSERT_EQ(startInputThread(), 0);
    }

    void TearDown() override {
        EngineTest::TearDown();
        stopInputThread();
        driver.stop();
    }

    // The captured channel messages, without the all-notes-off and sustain releases at the end.
    std::vector<Note> capturedNotes(size_t atLeast) {
        std::vector<Note> out;
        for (int round = 0; round < 2; ++round) {
            out.clear();
            uint8_t status = 0;
            for (const CapturedByte& c : driver.waitCaptured(round == 0 ? 1 : 0, 3000)) {
                if (c.byte >= 0xF0) continue;
                if (c.byte & 0x80) {
                    status = c.byte;
                    out.push_back({c.timeNs, {c.byte}});
                } else if (!out.empty() && out.back().bytes.size() < 3 && (out.back().bytes[0] & 0x80)) {
                    out.back().bytes.push_back(c.byte);
                } else if (status) {
                    out.push_back({c.timeNs, {status, c.byte}});
                }
            }
            std::vector<Note> kept;
            for (Note& n : out)
                if (!((n.bytes[0] & 0xF0) == 0xB0 && n.bytes.size() > 1 && (n.bytes[1] == 0x7B || n.bytes[1] == 64)))
                    kept.push_back(n);
            out = kept;
            if (out.size() >= atLeast) break;
            sleepMilliseconds(300);
        }
        return out;
    }

    // Note ons the program sent so far.
    size_t sentNoteOns() {
        size_t n = 0;
        for (const SentMessage& m : channelMessages())
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] != 0) ++n;
        return n;
    }

    // After a looping play: the next plays from measure 1 to the song's end again.
    void clearLoopPlay() {
        transport.endMeasure = 9999;
        play.stopRequest = false;
        play.startMeasure = 1;
        play.positioned = false;
    }

    // A song of `measures` measures of 2/4 at 2 ms a tick (480 ms each), one note per measure whose
    // key is the measure number.
    void measureSong(int measures) {
        fastTempo();
        setBeatsPerMeasure(2);
        Bytes t;
        for (int i = 1; i <= measures; ++i)
            t.insert(t.end(), {0, 0x90, uint8_t(i), 100, 100, 0x80, uint8_t(i), 0, 140, 0xF9});
        t.insert(t.end(), {0, 0xFC});
        setActiveTracks(0x0001);
        setTrack(0, t);
    }

    std::vector<int> noteOnKeys(const std::vector<Note>& notes) {
        std::vector<int> keys;
        for (const Note& n : notes)
            if ((n.bytes[0] & 0xF0) == 0x90 && n.bytes.size() == 3 && n.bytes[2] != 0) keys.push_back(n.bytes[1]);
        return keys;
    }

    // The capture once more than `from` bytes are there and no more came for a while: the notes off
    // after a play are on the wire.
    std::vector<CapturedByte> settledCapture(size_t from) {
        size_t n = 0;
        for (int round = 0; round < 50; ++round) {
            sleepMilliseconds(60);
            const size_t now = driver.captured().size();
            if (now == n && n > from) break;
            n = now;
        }
        return driver.captured();
    }

    // Runs the main window's part of posted Play and Pause commands.
    void runPostedCommands(size_t& seen) {
        pumpMessages();
        for (; seen < notes.size(); ++seen) {
            if (notes[seen].msg != WM_COMMAND) continue;
            if (notes[seen].mp1 == BTN_PLAY) startPlay();
            if (notes[seen].mp1 == BTN_PAUSE) togglePause();
        }
    }

    VorlaneProcess driver;
};

TEST_F(DriverEngineTest, TwoTrackSongPlaysItsBytesInOrderWithTheRightGaps) {
    fastTempo();  // 2 ms per tick
    setActiveTracks(0x0003);
    setTrack(0, {0, 0x90, 60, 100, 100, 0x80, 60, 64, 0, 0xFC});
    setTrack(1, {50, 0x91, 67, 90, 100, 0x81, 67, 64, 0, 0xFC});
    const int64_t before = monotonicNanoseconds();  // the play's timeline starts after this
    ASSERT_TRUE(playToEnd());
    auto n = capturedNotes(4);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(n[1].bytes, (Bytes{0x91, 67, 90}));
    EXPECT_EQ(n[2].bytes, (Bytes{0x80, 60, 64}));
    EXPECT_EQ(n[3].bytes, (Bytes{0x81, 67, 64}));
    const double ideal[4] = {0, 100, 200, 300};
    for (int i = 0; i < 4; ++i) {
        double at = double(n[i].timeNs - before) / 1e6;
        EXPECT_GT(at, ideal[i] - 0.5) << "event " << i << " early";
        EXPECT_LT(at, ideal[i] + 150.0) << "event " << i << " late";
    }
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(double(n[i].timeNs - n[0].timeNs) / 1e6, ideal[i], 60.0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DriverEngineTest, XferWithRepeatTwoPlaysItsSegmentThreeTimes) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    Bytes t = {0, 0x90, 60, 100, 20, 0x80, 60, 0};
    t.insert(t.end(), {0, 0xFF, 0x7F, 9, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, 15, 0, 2, 0xF7});  // back to 0
    t.insert(t.end(), {0, 0x90, 72, 100, 0, 0xFC});
    setTrack(0, t);
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(noteOnKeys(capturedNotes(7)), (std::vector<int>{60, 60, 60, 72}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DriverEngineTest, TimingErrorStopsPlayWithItsMessage) {
    fastTempo();
    setActiveTracks(0x0001);
    setTrack(0, {0, 0x90, 60, 100, 100, 0x80, 60, 0, 0, 0xF9, 0, 0x90, 61, 100, 0, 0xFC});
    startPlay();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitForScriptedBoxes(1, 5000));
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "Timing Error: T1 measure 0 totals 100, should be 480");
    EXPECT_TRUE(play.stopRequest);
    EXPECT_EQ(noteOnKeys(capturedNotes(2)), (std::vector<int>{60}));
}

TEST_F(DriverEngineTest, PositioningAtMeasureThreeStartsThere) {
    measureSong(4);
    play.startMeasure = 3;
    play.startChanged = true;
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(noteOnKeys(capturedNotes(4)), (std::vector<int>{3, 4}));
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
    EXPECT_EQ(countNotes(UM_BUTTON_TEXT, MParam(BUTTON_PLAY)), 3u);  // "locating", "SP ready", then " Play"
    play.startMeasure = 1;
    play.positioned = false;
}

// A start at a later measure first sends what the channel had met: bank, program, controllers and
// bend arrive before the first note, and a note begun before the start gets no note off.
TEST_F(DriverEngineTest, AChasedStartSendsProgramControllersAndBendFirst) {
    fastTempo();
    setBeatsPerMeasure(2);  // 240 ticks a measure
    Bytes t = {0, 0xC0, 0x05, 0, 0xB0, 0x07, 0x64, 0, 0xB0, 0x00, 0x02, 0, 0xE0, 0x00, 0x50,
               0, 0x90, 0x3C, 0x64,        // held into measure 2
               0, 0x91, 0x30, 0x64, 0, 0x81, 0x30, 0x00,  // channel 2: a note, and no program
               120, 0xB0, 0x0A, 0x20, 0, 0xB0, 0x07, 0x50,  // the later volume wins
               120, 0xF9,
               0, 0x80, 0x3C, 0x00, 0, 0x90, 0x3E, 0x64, 100, 0x80, 0x3E, 0x00, 140, 0xF9, 0, 0xFC};
    setActiveTracks(0x0001);
    setTrack(0, t);
    play.startMeasure = 2;
    play.startChanged = true;
    ASSERT_TRUE(playToEnd());
    std::vector<Bytes> got;
    for (const Note& n : capturedNotes(6)) got.push_back(n.bytes);
    const std::vector<Bytes> want = {{0xB0, 0x00, 0x02}, {0xC0, 0x05}, {0xB0, 0x07, 0x50}, {0xB0, 0x0A, 0x20},
                                     {0xE0, 0x00, 0x50}, {0x90, 0x3E, 0x64}, {0x80, 0x3E, 0x00}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
    play.startMeasure = 1;
    play.positioned = false;
}

TEST_F(DriverEngineTest, PauseAndContinueLoseAndRepeatNothing) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    Bytes t;
    for (int i = 0; i < 10; ++i) t.insert(t.end(), {50, 0x90, uint8_t(40 + i), 100});
    t.insert(t.end(), {0, 0xFC});
    setTrack(0, t);
    startPlay();
    sleepMilliseconds(450);
    togglePause();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(play.stopRequest);
    size_t before = noteOnKeys(capturedNotes(1)).size();
    EXPECT_GE(before, 1u);
    EXPECT_LT(before, 10u);
    sleepMilliseconds(300);
    EXPECT_EQ(noteOnKeys(capturedNotes(0)).size(), before) << "notes went out while paused";
    togglePause();
    ASSERT_TRUE(waitIdle());
    std::vector<int> want;
    for (int i = 0; i < 10; ++i) want.push_back(40 + i);
    std::vector<int> keys;
    for (int round = 0; round < 100 && keys.size() < want.size(); ++round) {
        keys = noteOnKeys(capturedNotes(want.size()));
        if (keys.size() < want.size()) sleepMilliseconds(30);
    }
    EXPECT_EQ(keys, want);
}

// Handed over ahead with its deadline or sent at its time: the same bytes in the same order.
TEST_F(DriverEngineTest, TimedAndPlainOutputPutTheSameBytesOnTheWire) {
    ASSERT_TRUE(devlink.timedOutput) << "the driver answers the timed output request";
    fastTempo();
    setActiveTracks(0x0007);
    setTrack(0, {0, 0x90, 60, 100, 10, 62, 90, 0, 0xB0, 7, 100, 20, 0x80, 60, 64, 0, 0x90, 62, 0, 30, 0xFC});
    setTrack(1, {0, 0xC1, 5, 10, 0x91, 67, 90, 0, 0xE1, 0, 64, 20, 0x81, 67, 64, 5, 0xD1, 30, 0, 0xFC});
    setTrack(2, {10, 0x92, 70, 80, 0, 0x92, 72, 80, 20, 0x82, 70, 0, 0, 0x82, 72, 0, 0, 0xFC});
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    auto wire = [&](size_t from) {
        Bytes out;
        for (const CapturedByte& c : driver.captured()) out.push_back(c.byte);
        return Bytes(out.begin() + std::ptrdiff_t(std::min(from, out.size())), out.end());
    };
    auto settled = [&] {
        size_t n = 0;
        for (int round = 0; round < 50; ++round) {
            sleepMilliseconds(60);
            const size_t now = driver.captured().size();
            if (now == n && n > 0) break;
            n = now;
        }
        return n;
    };
    devlink.timedOutputAllowed = false;
    ASSERT_TRUE(playToEnd());
    const size_t plainEnd = settled();
    const Bytes plain = wire(0);
    devlink.timedOutputAllowed = true;
    ASSERT_TRUE(playToEnd());
    (void)settled();
    const Bytes timed = wire(plainEnd);
    EXPECT_GE(plain.size(), 30u);
    EXPECT_EQ(timed, plain);
    for (const ScriptedBox& b : boxes()) ADD_FAILURE() << b.text;
}

// Meta events and track commands inside instants, between other tracks' messages: handed over ahead,
// each instant is still one request (the clear and the tempo travel inside it), the wire shows the
// same bytes as when sent at their time, and the clear still reaches the driver: it turns real-time
// messages off, so the stop at the end sends no MIDI stop.
TEST_F(DriverEngineTest, MetaEventsInsideInstantsCostNoRequestOfTheirOwnAndKeepTheWireAsItWas) {
    ASSERT_TRUE(devlink.timedOutput && devlink.timedSteps) << "the driver takes steps";
    setActiveTracks(0x0007);
    setEnabledTracks(0x0007);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    const Bytes newStyle = {0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF};
    auto command = [&](uint8_t delay, std::initializer_list<uint8_t> tail) {
        Bytes b{delay};
        b.insert(b.end(), newStyle.begin(), newStyle.end());
        b.insert(b.end(), tail);
        return b;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Ticks 0, 10 and 20: a track name, a tempo (the song's own, 250), a note in running status after a meta.
    const Bytes t0 = join({{0, 0x90, 60, 100, 0, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd', 0, 62, 90},
                           {10, 0xFF, 0x51, 3, 0x03, 0xA9, 0x80, 0, 0x80, 60, 64, 10, 0x80, 62, 64, 0, 0xFC}});
    // A tempo command at tick 0; a segment (ticks 10 and 15) that XFER plays twice; at tick 30 a
    // transpose of +2 before a note.
    const Bytes t1 = join({{0, 0xC1, 5}, command(0, {0xF3, 0x00, 0xE0, 250, 0x00}),
                           {10, 0x91, 67, 80, 5, 0x81, 67, 0}, command(0, {0xF1, 15, 0, 1, 0xF7}),
                           command(0, {0xF3, 0x40, 0x00, 2, 0x00}), {0, 0x91, 69, 80, 10, 0x81, 69, 0, 0, 0xFC}});
    // Notes after the other tracks' meta events of ticks 0 and 10, and a text before a note at tick 15.
    const Bytes t2 = join({{0, 0x92, 72, 80, 10, 0x82, 72, 0, 5, 0xFF, 0x01, 3, 'a', 'b', 'c', 0, 0x92, 74, 80},
                           {15, 0x82, 74, 0, 0, 0xFC}});
    SendRecord sent;
    auto play = [&](bool timed, bool withMeta) {
        fastTempo();
        setTranspose(0);
        if (withMeta) {
            setTrack(0, t0);
            setTrack(1, t1);
            setTrack(2, t2);
        } else {
            setTrack(0, {0, 0x90, 60, 100, 10, 0x80, 60, 64, 0, 0xFC});
            setTrack(1, {0, 0xFC});
            setTrack(2, {0, 0xFC});
        }
        devlink.timedOutputAllowed = timed;
        (void)sendCommand(MPU_REALTIME_ON, 0);  // real-time messages on
        const size_t from = driver.captured().size();
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        setSendObserver(recordSend, &sent);
        EXPECT_TRUE(playToEnd());
        const std::vector<CapturedByte> all = settledCapture(from);
        setSendObserver(nullptr, nullptr);
        Bytes wire;
        for (size_t i = from; i < all.size(); ++i) wire.push_back(all[i].byte);
        std::lock_guard<std::mutex> lock(sent.mutex);
        return std::make_pair(wire, sent.buffers.size());
    };
    const auto [control, controlRequests] = play(true, false);
    EXPECT_EQ(std::count(control.begin(), control.end(), 0xFC), 1) << "without a clear the stop sends MIDI stop";
    const auto [plain, plainRequests] = play(false, true);
    const auto [timed, timedRequests] = play(true, true);
    devlink.timedOutputAllowed = true;
    EXPECT_EQ(timed, plain);
    ASSERT_GE(plain.size(), 40u);
    EXPECT_EQ(plain.front(), 0xFA) << "real-time on at the start";
    EXPECT_EQ(std::count(plain.begin(), plain.end(), 0xFC), 0) << "the clear turned real-time messages off";
    EXPECT_EQ(std::count(timed.begin(), timed.end(), 0xFC), 0) << "the clear turned real-time messages off";
    const Bytes transposed = {0x91, 71, 80};
    EXPECT_NE(std::search(timed.begin(), timed.end(), transposed.begin(), transposed.end()), timed.end());
    // Sent at their time, the instant of tick 0 goes in three requests and that of tick 15 in two;
    // handed over ahead, each goes in one. The transpose waits for the bytes before it on both paths.
    EXPECT_EQ(plainRequests - timedRequests, 3u);
    for (const ScriptedBox& b : boxes()) ADD_FAILURE() << b.text;
}

// Sixteen tracks of three-note chords: 112 bytes at each instant, more than the plain path's buffer.
// Handed over ahead, each instant still goes in one request, with the same bytes on the wire.
TEST_F(DriverEngineTest, ADenseInstantGoesInOneTimedRequest) {
    ASSERT_TRUE(devlink.timedOutput);
    fastTempo();
    setActiveTracks(0xFFFF);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    for (int t = 0; t < 16; ++t) {
        const uint8_t k = uint8_t(30 + 3 * t);
        setTrack(t, {0, uint8_t(0x90 | t), k, 90, 0, uint8_t(k + 1), 90, 0, uint8_t(k + 2), 90, 20, k, 0, 0,
                     uint8_t(k + 1), 0, 0, uint8_t(k + 2), 0, 0, 0xFC});
    }
    SendRecord sent;
    auto play = [&](bool timed) {
        devlink.timedOutputAllowed = timed;
        const size_t from = driver.captured().size();
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        setSendObserver(recordSend, &sent);
        EXPECT_TRUE(playToEnd());
        setSendObserver(nullptr, nullptr);
        const std::vector<CapturedByte> all = settledCapture(from);
        Bytes wire;
        for (size_t i = from; i < all.size(); ++i) wire.push_back(all[i].byte);
        std::lock_guard<std::mutex> lock(sent.mutex);
        size_t song = 0;  // the play's own requests, not the notes off after it (0xB0 and 0x80 messages)
        for (const SentBuffer& b : sent.buffers)
            if (!b.bytes.empty() && (b.bytes[0] < 0x80 || (b.bytes[0] & 0xF0) == 0x90)) ++song;
        return std::make_pair(wire, song);
    };
    const auto [plain, plainRequests] = play(false);
    const auto [timed, timedRequests] = play(true);
    devlink.timedOutputAllowed = true;
    EXPECT_EQ(timed, plain);
    EXPECT_EQ(plainRequests, 4u) << "two at each instant";
    EXPECT_EQ(timedRequests, 2u) << "one at each instant";
}

// Instants closer together than the hand-over window: a pause nearly always finds one queued in the
// driver. The dropped instant is sent by Continue, once.
TEST_F(DriverEngineTest, APauseDropsTheQueuedInstantAndContinueSendsIt) {
#if defined(__SANITIZE_THREAD__)
    // Its pauses must land inside the 3 ms hand-over window, which the sanitizer's slowdown on a
    // busy machine leaves too rarely; the plain build runs it.
    GTEST_SKIP() << "timing-bound: not under ThreadSanitizer";
#endif
    ASSERT_TRUE(devlink.timedOutput);
    const struct Case {
        const char* name;
        Bytes before;  // ahead of each note, in its instant
    } cases[] = {
        {"notes alone", {}},
        {"a tempo and a marker before each note: the clear and the tempo travel with it",
         {0xFF, 0x51, 3, 0x03, 0xA9, 0x80, 0, 0xFF, 0x06, 1, 'M', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fastTempo();
        setActiveTracks(0x0001);
        changeSongFlags(SONG_NO_MEASURE_CHECK, true);
        Bytes t;
        std::vector<int> want;
        for (int i = 0; i < 80; ++i) {
            t.push_back(2);
            t.insert(t.end(), c.before.begin(), c.before.end());
            t.insert(t.end(), {0x90, uint8_t(20 + i), 100});
            want.push_back(20 + i);
        }
        t.insert(t.end(), {0, 0xFC});
        setTrack(0, t);
        const size_t earlier = noteOnKeys(capturedNotes(0)).size();  // the cases before this one
        auto keysNow = [&](size_t atLeast) {
            std::vector<int> keys = noteOnKeys(capturedNotes(earlier + atLeast));
            return std::vector<int>(keys.begin() + std::ptrdiff_t(std::min(earlier, keys.size())), keys.end());
        };
        const uint32_t droppedBefore = devlink.droppedSends;
        startPlay();
        for (int cycle = 0; cycle < 8 && devlink.droppedSends == droppedBefore; ++cycle) {
            sleepMilliseconds(25);
            if (!playThreadRunning()) break;
            togglePause();
            ASSERT_TRUE(waitIdle());
            const std::vector<int> keys = keysNow(0);
            ASSERT_LE(keys.size(), want.size());
            EXPECT_TRUE(std::equal(keys.begin(), keys.end(), want.begin())) << "only what was due went out";
            togglePause();
            for (int i = 0; i < 500 && !playThreadRunning(); ++i) {
                pumpMessages();
                sleepMilliseconds(1);
            }
        }
        ASSERT_TRUE(waitIdle());
        EXPECT_GT(devlink.droppedSends, droppedBefore) << "no pause found an instant queued";
        std::vector<int> keys;
        for (int round = 0; round < 100 && keys.size() < want.size(); ++round) {
            keys = keysNow(want.size());
            if (keys.size() < want.size()) sleepMilliseconds(30);
        }
        EXPECT_EQ(keys, want);
        for (const ScriptedBox& b : boxes()) ADD_FAILURE() << b.text;
    }
}

// Stop and Notes Off end each note the program started with its own note off, not only with
// all-notes-off, which many instruments ignore.
TEST_F(DriverEngineTest, StopAndNotesOffEndTheNotesTheProgramStarted) {
    const struct Case {
        const char* name;
        bool pause;
        Bytes released;
    } cases[] = {
        {"pause", true, {0x80, 0x3C, 0x40, 0x81, 0x40, 0x40}},
        {"notes off", false, {0x82, 0x30, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pause) {
            fastTempo();
            setActiveTracks(0x0001);
            changeSongFlags(SONG_NO_MEASURE_CHECK, true);
            setTrack(0, {0, 0x90, 0x3C, 100, 0, 0x91, 0x40, 100, 0xF8, 0xF8, 0xF8, 0xF8, 0, 0x80, 0x3C, 0, 0, 0xFC});
            startPlay();
            ASSERT_EQ(noteOnKeys(capturedNotes(2)).size(), 2u);
            togglePause();
            ASSERT_TRUE(waitIdle());
        } else {
            sendByte(0x92, SEND_QUEUE);
            sendByte(0x30, SEND_QUEUE);
            sendByte(0x64, SEND_QUEUE_FLUSH);
            notesOff();
        }
        bool found = false;
        for (int round = 0; round < 100 && !found; ++round) {
            Bytes out;
            for (const CapturedByte& b : driver.captured()) out.push_back(b.byte);
            found = std::search(out.begin(), out.end(), c.released.begin(), c.released.end()) != out.end();
            if (!found) sleepMilliseconds(30);
        }
        EXPECT_TRUE(found) << "no note offs of their own";
    }
}

// A driver killed while notes sound: the program reopens the interface at a new driver and ends
// first what it had started there (not what it sent into the void meanwhile), then the pedal.
TEST_F(DriverEngineTest, ReopenedAfterALostDriverTheProgramEndsItsNotesFirst) {
    for (uint8_t b : {0x92, 0x30, 0x64, 0xB2, 0x40, 0x7F}) sendByte(b, SEND_QUEUE);
    sendByte(0, SEND_FLUSH);
    ASSERT_GE(driver.waitCaptured(6).size(), 6u);
    kill(driver.pid, SIGKILL);
    waitpid(driver.pid, nullptr, 0);
    driver.pid = -1;
    for (uint8_t b : {0x92, 0x32, 0x64}) sendByte(b, SEND_QUEUE);
    sendByte(0, SEND_FLUSH);
    ASSERT_TRUE(devlink.lost) << "the send found the driver gone";
    const std::string runtimeDir = driver.socket.substr(0, driver.socket.rfind('/'));
    VorlaneProcess second;
    ASSERT_TRUE(second.start({"--midi-in", "none"}, {true, false, runtimeDir}));
    ASSERT_TRUE(reopenDeviceLink());
    Bytes out;
    for (const CapturedByte& b : second.waitCaptured(6)) out.push_back(b.byte);
    EXPECT_EQ(out, (Bytes{0x82, 0x30, 0x40, 0xB2, 0x40, 0x00}));
    closeDeviceLink();
    second.stop();
}

TEST_F(DriverEngineTest, LoopingRestartsAtTheStartMeasure) {
    setPlayClock(&SteppedClock::clock);  // the play moves 40 ms each time the test says so
    measureSong(3);
    settings.options.fetch_or(OPTION_LOOP);
    play.startMeasure = 2;
    play.startChanged = true;
    startPlay();
    size_t seen = 0;
    auto sentKeys = [&] {
        std::vector<int> keys;
        for (const SentMessage& m : channelMessages())
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] != 0) keys.push_back(m.bytes[1]);
        return keys;
    };
    auto step = [&] {
        SteppedClock::advance(40'000'000);
        runPostedCommands(seen);
        sleepMilliseconds(1);
    };
    // Let it loop once, then turn looping off so that the second pass ends the play.
    for (int i = 0; i < 1000 && sentKeys().size() < 3; ++i) step();
    settings.options.fetch_and(uint8_t(~OPTION_LOOP));
    for (int i = 0; i < 1000 && (playThreadRunning() || transport.transportMode != MODE_IDLE); ++i) step();
    setPlayClock(nullptr);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sentKeys(), (std::vector<int>{2, 3, 2, 3}));
    EXPECT_EQ(noteOnKeys(capturedNotes(4)), (std::vector<int>{2, 3, 2, 3}));
    play.startMeasure = 1;
    play.positioned = false;
}

// Every pass of a loop starts as the first did: what the start measure's chase sent goes out again
// at the restart, so a controller moved inside the loop is back at its value at the loop's start.
TEST_F(DriverEngineTest, ALoopRestartSendsTheChasedValuesAgain) {
    setPlayClock(&SteppedClock::clock);
    measureSong(4);
    // Volume 100 in measure 1, before the loop; 50 in measure 3, inside it.
    Bytes t = {0, 0xB0, 0x07, 100};
    t.insert(t.end(), tracks.buffer[0], tracks.buffer[0] + song.usedLength[0]);
    const size_t third = 4 + 2 * 10;  // measure 3's first event
    t.insert(t.begin() + third, {0, 0xB0, 0x07, 50});
    setTrack(0, t);
    settings.options.fetch_or(OPTION_LOOP);
    play.startMeasure = 2;
    play.startChanged = true;
    transport.endMeasure = 4;
    startPlay();
    size_t seen = 0;
    for (int i = 0; i < 1000 && sentNoteOns() < 3; ++i) {
        SteppedClock::advance(40'000'000);
        runPostedCommands(seen);
        sleepMilliseconds(1);
    }
    settings.options.fetch_and(uint8_t(~OPTION_LOOP));
    play.stopRequest = true;
    setPlayClock(nullptr);
    ASSERT_TRUE(waitIdle());
    // The volume in force at each note on, as the wire carried them.
    std::vector<std::pair<int, int>> heard;
    int volume = -1;
    for (const Note& n : capturedNotes(7)) {
        if (n.bytes.size() == 3 && (n.bytes[0] & 0xF0) == 0xB0 && n.bytes[1] == 0x07) volume = n.bytes[2];
        if (n.bytes.size() == 3 && (n.bytes[0] & 0xF0) == 0x90 && n.bytes[2] != 0) heard.push_back({n.bytes[1], volume});
    }
    ASSERT_GE(heard.size(), 3u);
    heard.resize(3);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 100}, {3, 50}, {2, 100}}));
    // The restart's volume goes out in the one request of the restart's instant, before its note.
    const std::vector<SentMessage> sentNow = channelMessages();
    size_t volumes = 0;
    for (size_t i = 0; i + 1 < sentNow.size(); ++i) {
        if (sentNow[i].bytes != Bytes{0xB0, 0x07, 100} || ++volumes != 2) continue;
        EXPECT_EQ(sentNow[i + 1].bytes, (Bytes{0x90, 2, 100}));
        EXPECT_EQ(sentNow[i + 1].timeNs, sentNow[i].timeNs);
    }
    EXPECT_EQ(volumes, 2u);
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
    clearLoopPlay();
}

// A meter change inside the loop holds for the rest of that pass; the next pass has the start's meter.
TEST_F(DriverEngineTest, ALoopRestartPutsBackTheStartsMeter) {
    setPlayClock(&SteppedClock::clock);
    measureSong(4);  // two beats a measure
    // From measure 3 on, three beats: a time signature at its start, and measures of 360 ticks.
    Bytes t(tracks.buffer[0], tracks.buffer[0] + 20);
    t.insert(t.end(), {0, 0xFF, 0x58, 4, 3, 2, 24, 8});
    for (uint8_t m : {3, 4}) t.insert(t.end(), {0, 0x90, m, 100, 100, 0x80, m, 0, 0xF8, 20, 0xF9});
    t.insert(t.end(), {0, 0xFC});
    setTrack(0, t);
    settings.options.fetch_or(OPTION_LOOP);
    play.startMeasure = 2;
    play.startChanged = true;
    transport.endMeasure = 4;
    startPlay();
    size_t seen = 0;
    std::vector<uint8_t> meterAtNote;  // the meter when each note on went out
    for (int i = 0; i < 1000 && meterAtNote.size() < 3; ++i) {
        SteppedClock::advance(40'000'000);
        runPostedCommands(seen);
        sleepMilliseconds(1);
        if (sentNoteOns() > meterAtNote.size()) meterAtNote.push_back(song.beatsPerMeasure);
    }
    settings.options.fetch_and(uint8_t(~OPTION_LOOP));
    play.stopRequest = true;
    setPlayClock(nullptr);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(meterAtNote, (std::vector<uint8_t>{2, 3, 2})) << "measures 2, 3, then 2 again";
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
    clearLoopPlay();
}

// A loop restarts on the beat: the start measure's first note follows the end measure's last tick
// on the same timeline, whether the loop ends at the end measure or at the song's end. The play runs
// in virtual time, so the times are those of the play's own timeline; the driver carries the notes.
TEST_F(DriverEngineTest, LoopsRestartOnTheBeat) {
    const struct {
        const char* name;
        uint16_t start, end;
        std::vector<int> keys;  // measure numbers heard, two passes
        bool endsInsideMeasure;  // the last measure stops after its note: the loop waits out the measure
        int slowerFrom = 0;      // a tempo event at this measure's start halves the tempo
    } cases[] = {
        {"measures 2 to 3 of 4", 2, 4, {2, 3, 2, 3}, false},
        {"one measure", 1, 2, {1, 1, 1}, false},
        {"to the song's end", 3, 9999, {3, 4, 3, 4}, false},
        {"to a song ending inside its last measure", 3, 9999, {3, 4, 3, 4}, true},
        {"with a tempo change inside the loop", 2, 4, {2, 3, 2, 3}, false, 3},
    };
    useVirtualTime();
    size_t before = 0;  // note ons of earlier cases on the wire
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (before != 0) {
            (void)settledCapture(0);  // the notes an earlier case sent after it looked
            before = noteOnKeys(capturedNotes(0)).size();
        }
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        measureSong(c.endsInsideMeasure ? 3 : 4);
        if (c.endsInsideMeasure) {
            Bytes t(tracks.buffer[0], tracks.buffer[0] + song.usedLength[0] - 2);  // without its END OF TRACK
            t.insert(t.end(), {0, 0x90, 4, 100, 100, 0x80, 4, 0, 0, 0xFC});
            setTrack(0, t);
        }
        if (c.slowerFrom != 0) {
            Bytes t(tracks.buffer[0], tracks.buffer[0] + song.usedLength[0]);
            const Bytes tempo = {0, 0xFF, 0x51, 3, 0x07, 0x53, 0x00};  // 480000 us a beat: half of 250
            t.insert(t.begin() + 10 * (c.slowerFrom - 1), tempo.begin(), tempo.end());
            setTrack(0, t);
        }
        settings.options.fetch_or(OPTION_LOOP);
        play.startMeasure = c.start;
        play.startChanged = true;
        play.positioned = false;
        transport.endMeasure = c.end;
        pumpMessages();
        size_t seen = notes.size();  // the commands earlier cases posted are theirs
        startPlay();
        uint32_t start = timerCounter();
        std::vector<SentMessage> heard;
        while (timerCounter() - start < 10000) {
            runPostedCommands(seen);
            heard.clear();
            for (const SentMessage& m : channelMessages())
                if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] != 0) heard.push_back(m);
            if (heard.size() >= c.keys.size()) break;
            sleepMilliseconds(2);
        }
        settings.options.fetch_and(uint8_t(~OPTION_LOOP));
        play.stopRequest = true;
        ASSERT_TRUE(waitIdle());
        ASSERT_GE(heard.size(), c.keys.size());
        std::vector<int> keys;
        for (size_t i = 0; i < c.keys.size(); ++i) keys.push_back(heard[i].bytes[1]);
        EXPECT_EQ(keys, c.keys);
        // One note per measure of 480 ms (960 ms from a halved tempo on): every note, the restarts'
        // included, on its measure's beat, and every pass at the start's tempo again.
        double due = 0;
        for (size_t i = 1; i < c.keys.size(); ++i) {
            due += (c.slowerFrom != 0 && c.keys[i - 1] >= c.slowerFrom) ? 960.0 : 480.0;
            EXPECT_NEAR(msBetween(heard[0], heard[i]), due, 0.01) << "note " << i;
        }
        // The notes reached the driver's MIDI OUT in that order.
        std::vector<int> wire;
        for (const uint32_t waited = timerCounter(); timerCounter() - waited < 5000; sleepMilliseconds(10)) {
            wire = noteOnKeys(capturedNotes(0));
            if (wire.size() >= before + c.keys.size()) break;
        }
        ASSERT_GE(wire.size(), before + c.keys.size());
        EXPECT_EQ(std::vector<int>(wire.begin() + long(before), wire.begin() + long(before + c.keys.size())), c.keys);
        before = wire.size();
        EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
        play.stopRequest = false;
        transport.endMeasure = 9999;
    }
    play.startMeasure = 1;
    play.positioned = false;
}

// A Song Position Pointer from outside counts the measures on the input thread (at position 0)
// while the window thread draws them, as the Song Editor does with every track's length.
TEST_F(DriverEngineTest, ASongPositionPointerCountsMeasuresWhileTheWindowThreadDrawsThem) {
    measureSong(4);
    changeSongFlags(SONG_EXTERNAL_CONTROL, true);
    resetInterface();            // the interface passes system messages on
    (void)sendCommand(MPU_STOPPED_INPUT_ON, 0);  // and their data bytes
    positionSong(-1);
    ASSERT_EQ(cursor[0].measures, 4);
    ASSERT_EQ(transport.songMeasures, 4);
    // The input thread starts anew after the song was set up, as it does before the user's songs.
    stopInputThread();
    setClosing(false);
    ASSERT_EQ(startInputThread(), 0);
    std::thread device([&] {
        for (int i = 0; i < 20; ++i) {
            driver.inject({0xF2, 0x00, 0x00});
            sleepMilliseconds(5);
        }
    });
    // The window thread's reads; the posted notes wait, so only the count orders the threads.
    uint32_t drawn = 0;
    const uint32_t start = timerCounter();
    while (transport.songMeasures != 1 && timerCounter() - start < 10000) drawn += cursor[0].measures;
    device.join();
    EXPECT_EQ(transport.songMeasures, 1) << "the pointer did not arrive";
    EXPECT_GT(drawn, 0u);
    changeSongFlags(SONG_EXTERNAL_CONTROL, false);
    resetInterface();
}

// External control with remote control off (the defaults): the master's Song Position Pointer reaches
// the program with its data while stopped, positions the song, and its Continue plays from there.
TEST_F(DriverEngineTest, AMastersSongPositionPointerPositionsTheSongAndContinuePlaysFromThere) {
    measureSong(4);
    ASSERT_TRUE(settings.remoteFlags & REMOTE_DISABLED);
    changeSongFlags(SONG_EXTERNAL_CONTROL, true);
    transport.externalControl = 1;
    resetInterface();
    positionSong(-1);
    stopInputThread();
    setClosing(false);
    ASSERT_EQ(startInputThread(), 0);
    // Sent again until it arrives: the input thread may not read yet when the first one comes.
    uint32_t start = timerCounter();
    for (uint32_t sent = 0; transport.currentMeasure != 3 && timerCounter() - start < 20000; sleepMilliseconds(5)) {
        if (timerCounter() - sent >= 500) {
            driver.inject({0xF2, 0x10, 0x00});  // 16 sixteenths: measure 3 of 2/4
            sent = timerCounter();
        }
    }
    EXPECT_EQ(transport.currentMeasure, 3) << "the pointer did not position the song";
    driver.inject({0xFB});
    start = timerCounter();
    while (sentNoteOns() == 0 && timerCounter() - start < 20000) sleepMilliseconds(5);
    const std::vector<Note> heard = capturedNotes(1);
    ASSERT_FALSE(heard.empty()) << "Continue played nothing: mode " << int(transport.transportMode) << " mask "
                                << play.playMask << " running " << playThreadRunning();
    EXPECT_EQ(heard.front().bytes, (Bytes{0x90, 3, 100})) << "Continue did not play from measure 3";
    play.stopRequest = true;
    start = timerCounter();
    while (transport.transportMode != MODE_IDLE && timerCounter() - start < 20000) sleepMilliseconds(5);
    changeSongFlags(SONG_EXTERNAL_CONTROL, false);
    transport.externalControl = 0;
    resetInterface();
    play.positioned = false;
    play.startMeasure = 1;
}

TEST_F(DriverEngineTest, TheMessagesOfOneTickGoOutInOneRequestInTheirOrder) {
    fastTempo();
    setActiveTracks(0x000F);
    for (int t = 0; t < 4; ++t) {
        const uint8_t key = uint8_t(60 + t);
        setTrack(t, {0, uint8_t(0x90 | t), key, 100, 50, uint8_t(0x80 | t), key, 0, 0, 0xFC});
    }
    ASSERT_TRUE(playToEnd());
    std::vector<SentBuffer> b;
    {
        std::lock_guard<std::mutex> lock(sent.mutex);
        b = sent.buffers;
    }
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0].bytes, (Bytes{0x90, 60, 100, 0x91, 61, 100, 0x92, 62, 100, 0x93, 63, 100}));
    EXPECT_EQ(b[1].bytes, (Bytes{0x80, 60, 0, 0xFC, 0x81, 61, 0, 0xFC, 0x82, 62, 0, 0xFC, 0x83, 63, 0, 0xFC}));
    EXPECT_NEAR(double(b[1].timeNs - b[0].timeNs) / 1e6, 100.0, 60.0);
    // The driver wrote them as they were sent, the END OF TRACK marks left out.
    Bytes wire;
    for (const CapturedByte& c : driver.waitCaptured(24)) wire.push_back(c.byte);
    ASSERT_GE(wire.size(), 24u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 24),
              (Bytes{0x90, 60, 100, 0x91, 61, 100, 0x92, 62, 100, 0x93, 63, 100,
                     0x80, 60, 0, 0x81, 61, 0, 0x82, 62, 0, 0x83, 63, 0}));
    EXPECT_TRUE(boxes().empty());
}

// A burst beyond the driver's 250-byte buffer is held back at MIDI IN until reads make room: it all
// arrives, with no overflow and no box.
TEST_F(DriverEngineTest, AnInputBurstBeyondTheBufferIsHeldBackNotLost) {
    (void)sendCommand(MPU_STOPPED_INPUT_ON, 0);  // MIDI data to the host
    devlink.traceOpen = true;
    devlink.traceFlags = TRACE_READS;
    std::vector<std::string> reads;
    auto readBytes = [&] {
        takeTraceLines(
            [](const char* line, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(line); }, &reads);
        unsigned total = 0;
        for (const std::string& r : reads) {
            unsigned n = 0, rc = 0;
            if (std::sscanf(r.c_str(), "Read %u, rc:%X", &n, &rc) == 2) total += n;
        }
        return total;
    };
    // Whatever the set-up left in the input (the reset's acknowledgement) is read first.
    driver.inject({0xC0, 0});
    uint32_t start = timerCounter();
    while (readBytes() == 0 && timerCounter() - start < 10000) sleepMilliseconds(20);
    reads.clear();
    const uint32_t overflowsBefore = devlink.inputOverflows;
    Bytes burst;
    for (int i = 0; i < 1500; ++i) burst.insert(burst.end(), {0xC0, uint8_t(i & 0x7F)});
    driver.inject(burst);
    start = timerCounter();
    while (readBytes() < burst.size() && timerCounter() - start < 10000) sleepMilliseconds(20);
    EXPECT_EQ(readBytes(), burst.size());
    for (const std::string& r : reads) EXPECT_NE(r.find("rc:0."), std::string::npos) << r;
    EXPECT_EQ(devlink.inputOverflows - overflowsBefore, 0u);
    EXPECT_TRUE(boxes().empty());
}

// The control panel's moves while a dense song plays: 16 tracks of sixteenths, an instant every
// 15 ticks, while another thread moves tempo, transpose, velocity, leveling, solo and channel map
// through their setters (ThreadSanitizer checks the sharing).
class MovedControlsTest : public DriverEngineTest {
protected:
    static constexpr int TRACKS = 16, SIXTEENTHS = 32, STEP = 15;

    struct TempoChange {
        int64_t fromNs, toNs;  // the setter's call
        uint8_t tempo;
    };

    void SetUp() override {
        DriverEngineTest::SetUp();
        fastTempo(120, 120);
        changeSongFlags(SONG_NO_MEASURE_CHECK, true);
        setEnabledTracks(0xFFFF);
        for (int t = 0; t < TRACKS; ++t) {
            Bytes b;
            for (int j = 0; j < SIXTEENTHS; ++j) {
                const uint8_t key = uint8_t(40 + t * 2 + j % 4);
                b.insert(b.end(), {uint8_t(j == 0 ? 0 : STEP), uint8_t(0x90 | t), key, 100});
                b.insert(b.end(), {STEP, uint8_t(0x80 | t), key, 0});
            }
            b.insert(b.end(), {0, 0xFC});
            setTrack(t, b);
        }
        setActiveTracks(0xFFFF);
    }

    // Plays the song once while the controls move; the sleep lateness of a thread at the play
    // thread's priority is measured meanwhile.
    void playWhileMoving() {
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        fastTempo(120, 120);
        changes.assign(1, TempoChange{0, 0, 120});
        lateness.clear();
        std::atomic<bool> done{false};
        std::thread mover([&] {
            prepareLinkThread();
            static const uint8_t tempos[] = {150, 100, 135};
            uint32_t seed = 12345;
            auto next = [&seed](uint32_t n) {
                seed = seed * 1103515245u + 12345u;
                return (seed >> 16) % n;
            };
            int64_t lastTempo = monotonicNanoseconds();
            for (size_t k = 0; !done.load();) {
                setTranspose(int8_t(int(next(49)) - 24));
                setVelocityAdjust(int8_t(int(next(61)) - 30));
                setSoloMask(next(4) == 0 ? uint16_t(1u << next(16)) : 0);
                setChannelMap(int(next(16)), uint8_t(next(17)));
                if (next(8) == 0) toggleSongFlags(SONG_VELOCITY_LEVELING);
                if (monotonicNanoseconds() - lastTempo > 600'000'000 && k < std::size(tempos)) {
                    const uint8_t tempo = tempos[k++];
                    const int64_t from = monotonicNanoseconds();
                    setSongTempo(tempo);
                    lastTempo = monotonicNanoseconds();
                    changes.push_back({from, lastTempo, tempo});
                }
                sleepMilliseconds(2);
            }
        });
        std::thread sleeper = latenessProbe(done);
        const bool ended = playToEnd(30000);
        done = true;
        mover.join();
        sleeper.join();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(boxes().empty());
        // Every event went out as a well-formed note message.
        played = channelMessages();
        ASSERT_EQ(played.size(), size_t(TRACKS) * SIXTEENTHS * 2);
        for (const SentMessage& m : played) {
            ASSERT_EQ(m.bytes.size(), 3u);
            ASSERT_EQ(m.bytes[0] & 0xE0, 0x80);
            ASSERT_LT(m.bytes[1], 0x80);
            ASSERT_LT(m.bytes[2], 0x80);
        }
    }

    // Where the timeline was not kept, a line saying so; empty when it was. Instant k (16 messages,
    // its first one's time) lies at tick 15 k. Stretch j holds the instants whose wait began after
    // tempo change j had been made and ended before change j + 1 began. Within a stretch every
    // instant lies within the timing bench's bound (the sleep lateness meanwhile plus 1 ms) of one
    // line at that tempo's milliseconds per tick; each line continues where the one before ended.
    std::string timelineFault() const {
        const double bound = *std::max_element(lateness.begin(), lateness.end()) + 1.0;
        const size_t instants = played.size() / TRACKS;
        auto at = [&](size_t k) { return double(played[k * TRACKS].timeNs - played[0].timeNs) / 1e6; };
        auto ns = [&](size_t k) { return played[k * TRACKS].timeNs; };
        struct Line {
            double msPerTick, baseMs;
            size_t first, last;
        };
        std::vector<Line> lines;
        char text[200];
        for (size_t j = 0; j < changes.size(); ++j) {
            const int64_t begin = changes[j].toNs, end = j + 1 < changes.size() ? changes[j + 1].fromNs : INT64_MAX;
            std::vector<size_t> ks;
            for (size_t k = 1; k < instants; ++k)
                if (ns(k - 1) > begin + 1'000'000 && ns(k) < end) ks.push_back(k);
            if (ks.size() < 3) continue;
            Line l{double(60000 / changes[j].tempo) / 120.0, 0, ks.front(), ks.back()};
            std::vector<double> offsets;
            for (size_t k : ks) offsets.push_back(at(k) - double(k * STEP) * l.msPerTick);
            std::sort(offsets.begin(), offsets.end());
            l.baseMs = offsets[offsets.size() / 2];
            for (size_t k : ks) {
                const double error = at(k) - double(k * STEP) * l.msPerTick - l.baseMs;
                if (std::fabs(error) > bound) {
                    std::snprintf(text, sizeof text, "instant %zu at tempo %d off its line by %.3f ms (bound %.3f)", k,
                                  int(changes[j].tempo), error, bound);
                    return text;
                }
            }
            lines.push_back(l);
        }
        if (lines.size() != changes.size()) return "a tempo stretch too short to check";
        for (size_t j = 1; j < lines.size(); ++j) {
            // The new tempo took over at one of the instants between the stretches, where both lines meet.
            double gap = 1e9;
            for (size_t k = lines[j - 1].last; k <= lines[j].first; ++k) {
                const double tick = double(k * STEP);
                gap = std::min(gap, std::fabs(lines[j - 1].baseMs + tick * lines[j - 1].msPerTick - lines[j].baseMs -
                                              tick * lines[j].msPerTick));
            }
            if (gap > 2 * bound) {
                std::snprintf(text, sizeof text, "tempo stretch %zu begins %.3f ms off the one before (bound %.3f)", j,
                              gap, 2 * bound);
                return text;
            }
        }
        return "";
    }

    std::vector<TempoChange> changes;
    std::vector<double> lateness;

    // A thread at the play thread's priority that sleeps to every millisecond until done, keeping how
    // late each wake-up was (ms) in lateness.
    std::thread latenessProbe(const std::atomic<bool>& done) {
        return std::thread([this, &done] {
            (void)setThreadPriority(pthread_self(), PRIORITY_TIME_CRITICAL, 7);
            const int64_t start = monotonicNanoseconds();
            for (int i = 1; !done.load() && i < 20000; ++i) {
                const int64_t deadline = start + int64_t(i) * 1'000'000;
                sleepUntil(deadline);
                lateness.push_back(double(monotonicNanoseconds() - deadline) / 1e6);
            }
        });
    }
    std::vector<SentMessage> played;
};

// A message in running status right after a meta event of its track goes out with its status
// byte, on both paths; the next one in running status (no meta between) goes without it.
TEST_F(DriverEngineTest, RunningStatusAfterAMetaEventSendsItsStatusAgain) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "handed over ahead" : "sent at their time");
        devlink.timedOutputAllowed = timed;
        setTrack(0, {0, 0x90, 60, 100, 0, 0xFF, 0x01, 1, 'A', 0, 62, 90, 10, 0x80, 60, 64, 0, 62, 64, 0, 0xFC});
        const size_t from = driver.captured().size();
        EXPECT_TRUE(playToEnd());
        const std::vector<CapturedByte> all = settledCapture(from);
        Bytes wire;
        for (size_t i = from; i < all.size(); ++i) wire.push_back(all[i].byte);
        const Bytes expected = {0x90, 60, 100, 0x90, 62, 90, 0x80, 60, 64, 62, 64};
        ASSERT_GE(wire.size(), expected.size());
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + long(expected.size())), expected);
    }
    devlink.timedOutputAllowed = true;
}

// The timing half is measured on a shared machine: a run whose figures a passing load spoiled is
// played again, up to three times; the sharing and the messages are checked on every run. Under
// ThreadSanitizer, whose slowdown spoils the figures, only the sharing and the messages are.
TEST_F(MovedControlsTest, PlayKeepsItsTimelineAndItsMessagesWhileTheControlsMove) {
#if defined(__SANITIZE_THREAD__)
    constexpr bool timeline = false;
#else
    constexpr bool timeline = true;
#endif
    std::string fault;
    for (int run = 0; run < 3; ++run) {
        ASSERT_NO_FATAL_FAILURE(playWhileMoving());
        fault = timeline ? timelineFault() : "";
        if (fault.empty()) break;
    }
    EXPECT_EQ(fault, "");
}

// Counts what the engine hands to the program's sink, per notification, and passes it on.
class CountingSink final : public EngineSink {
public:
    static constexpr uint32_t FIRST = 0x1000, COUNT = 0x40;
    int box(char kind, EngineWindow owner, const char* text) override {
        return windowEngineSink().box(kind, owner, text);
    }
    bool notify(EngineWindow to, uint32_t msg, uintptr_t mp1, uintptr_t mp2) override {
        const bool taken = windowEngineSink().notify(to, msg, mp1, mp2);
        if (taken && to == EngineWindow::Main && msg >= FIRST && msg < FIRST + COUNT) handed[msg - FIRST].fetch_add(1);
        return taken;
    }
    bool command(EngineWindow to, EngineCommand c) override { return windowEngineSink().command(to, c); }
    bool isOpen(EngineWindow window) override { return windowEngineSink().isOpen(window); }
    void setTitle(const char* text) override { windowEngineSink().setTitle(text); }
    std::atomic<uint32_t> handed[COUNT] = {};
};

// The window thread is held in a handler for the whole play: the play thread (index cells) and the
// input thread (beats, measures) post on without waiting for it, the play thread's instants keep
// their times, and when the handler returns every notification the engine handed over is there.
TEST_F(MovedControlsTest, AWindowThreadHeldBusyDelaysNoInstantAndLosesNoNotification) {
#if defined(__SANITIZE_THREAD__)
    constexpr bool timeline = false;
#else
    constexpr bool timeline = true;
#endif
    constexpr uint32_t UM_HOLD = WM_USER + 0x77;
    static std::atomic<bool> held{false};
    static std::atomic<size_t> waiting{0};  // messages queued when the handler returns
    WindowSpec desc;
    desc.proc = [](Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) -> MResult {
        if (msg != UM_HOLD) return defWindowProc(hwnd, msg, mp1, mp2);
        held = true;
        sleepMilliseconds(20);  // play has begun
        while (playThreadRunning()) sleepMilliseconds(1);
        sleepMilliseconds(300);  // the input thread's last marks
        waiting = queuedMessages();
        held = false;
        return 0;
    };
    const Hwnd holder = createWindow(desc);
    ASSERT_NE(holder, 0u);
    settings.indexDisplay = true;
    CountingSink counting;
    setEngineSink(&counting);
    std::string fault;
    for (int run = 0; run < 3; ++run) {
        pumpMessages();
        notes.clear();
        for (auto& n : counting.handed) n = 0;
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        changes.assign(1, TempoChange{0, 0, 120});
        lateness.clear();
        std::atomic<bool> done{false};
        std::thread sleeper = latenessProbe(done);
        startPlay();
        ASSERT_TRUE(playThreadRunning());
        ASSERT_TRUE(post(holder, UM_HOLD));
        pumpMessages();  // returns once the handler does, after play
        done = true;
        sleeper.join();
        EXPECT_FALSE(held.load());
        EXPECT_GT(waiting.load(), size_t(TRACKS * SIXTEENTHS)) << "the play's notifications waited in the queue";
        ASSERT_TRUE(waitIdle());
        played = channelMessages();
        ASSERT_EQ(played.size(), size_t(TRACKS) * SIXTEENTHS * 2);
        uint32_t total = 0;
        for (uint32_t m = 0; m < CountingSink::COUNT; ++m) {
            const uint32_t handed = counting.handed[m].load();
            total += handed;
            size_t arrived = 0;
            for (const RecordedMessage& r : notes) arrived += r.msg == CountingSink::FIRST + m;
            EXPECT_EQ(arrived, handed) << "notification 0x" << std::hex << CountingSink::FIRST + m;
        }
        EXPECT_GE(counting.handed[UM_DRAW_INDEX - CountingSink::FIRST].load(), uint32_t(TRACKS * SIXTEENTHS * 2));
        EXPECT_GT(counting.handed[UM_DRAW_BEAT - CountingSink::FIRST].load(), 0u);
        EXPECT_GT(total, 1000u);
        fault = timeline ? timelineFault() : "";
        if (fault.empty()) break;
    }
    setEngineSink(&windowEngineSink());
    settings.indexDisplay = false;
    destroyWindow(holder);
    EXPECT_EQ(fault, "");
}

}  // namespace
}  // namespace vrl::test
