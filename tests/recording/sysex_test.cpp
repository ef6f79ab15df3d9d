// SysEx Bulk Dump/Restore through the real vorlane process: dumps injected at its MIDI IN, the
// dialog's Send written to its capture wire.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "devlink/engine_sink.h"
#include "../dialogs/dialog_fixture.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/sysex.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/recording.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "take_fixture.h"
#include "ui/controls.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/window.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// The tests play the dialog's user on the window thread. Input travels from inject() through the
// driver and the input thread into the capture, whose progress they read from the record counters.
// Since receive() leaves the program in MODE_SYSEX, cancel() has to end it before the track is
// checked.
class SysExTest : public TakeFixture {
protected:
    void SetUp() override {
        TakeFixture::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so this check keeps the dialog
        // from being loaded into a program that did not start.
        if (HasFatalFailure()) return;
        dialog = loadSysExDialog(appWindows.main);
        ASSERT_NE(dialog, 0u);
        clearScriptedBoxes();
    }
    void TearDown() override {
        // cancel() has usually closed the dialog already. One that is still open must go before
        // the base TearDown resets the window layer.
        if (isWindow(dialog)) destroyWindow(dialog);
        TakeFixture::TearDown();
    }
    // Call this right before the action under test: it empties the trace, so sent() then lists
    // just the commands and output that follow.
    void watchSends() {
        clearTrace();
        devlink.traceOpen = true;
        devlink.traceFlags = TRACE_COMMANDS | TRACE_OUTGOING;
    }
    static std::string sent() { return test::joined(test::sentTokens()); }
    // Tracks count from 0 here and from 1 in the dialog, so track 2 is typed as "3".
    void press(uint16_t id, int track) {
        userEdit(windowFromId(dialog, SX_TRACK), std::to_string(track + 1));
        userClick(windowFromId(dialog, id));
    }
    // The request is a position in the dialog's list, where 0 is None. Reception is still running
    // on return.
    void receive(int track, int request = 0) {
        userSelect(windowFromId(dialog, SX_REQUEST), request);
        press(SX_RECV, track);
        ASSERT_EQ(transport.transportMode.load(), MODE_SYSEX);
    }
    // The dialog closes with the reception, so a test that goes on afterwards has to load a new
    // one.
    void cancel() {
        userClick(windowFromId(dialog, SX_CANCEL));
        EXPECT_FALSE(isWindow(dialog));
        EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
    }
    // Injects bytes no faster than the program takes them: the driver holds 250 bytes of input, and
    // the emulated interface has no flow control.
    void injectPaced(const Bytes& bytes) {
        constexpr size_t PIECE = 200;
        // The counter is not reset here, so progress is measured from its present value. A
        // 300-byte message goes as 200 and then 100 bytes, the second piece only after the counter
        // has risen by 200.
        const uint32_t base = record.sysexProgress.load();
        uint32_t stored = 0;
        for (size_t at = 0; at < bytes.size(); at += PIECE) {
            const size_t n = std::min<size_t>(PIECE, bytes.size() - at);
            inject(Bytes(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n)));
            stored += uint32_t(n);
            // The ten seconds are for one piece, not the whole dump, so a long dump may take as
            // long as it needs while it keeps moving.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (record.sysexProgress.load() - base < stored) {
                ASSERT_LT(std::chrono::steady_clock::now(), end) << "stuck at " << at;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    }
    // The count must match exactly. It covers whole messages only, without the end mark that
    // closing the track adds.
    bool waitKept(int32_t bytes) {
        return waitFor([&] { return record.sysexKept.load() == bytes; });
    }
    // The capture grows over the whole test, so n counts from the driver's start and not from the
    // last send.
    bool waitCaptured(size_t n, uint32_t timeoutMs = 10000) {
        return waitFor([&] { return captured().size() >= n; }, timeoutMs);
    }
    // Builds exactly length bytes, from 5 up: for 20, four of header, 15 of data and F7. The mask
    // keeps data below 0x80, so no data byte can pass for a status byte, and the seed makes
    // messages of a test differ.
    static Bytes message(size_t length, uint8_t seed) {
        Bytes m{0xF0, 0x43, 0x00, 0x09};
        for (size_t i = 4; i + 1 < length; ++i) m.push_back(uint8_t((i * 7 + seed) & 0x7F));
        m.push_back(0xF7);
        return m;
    }
    static Bytes join(std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    // Closes each track that holds a dump. It counts in usedLength but is never sent.
    static const Bytes endMark;

    Hwnd dialog = 0;
};

const Bytes SysExTest::endMark = {0x00, 0xFC};

TEST_F(SysExTest, SendPutsASystemMessageCommandBeforeEachMessageFiveMillisecondsApart) {
    const Bytes first = {0xF0, 0x43, 0x10, 0x01, 0xF7};
    const Bytes second = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    setTrack(2, join({first, second, endMark}));
    watchSends();
    press(SX_SEND, 2);
    EXPECT_EQ(sent(), "cmd DF | cmd DF |");
    // 5 + 6 bytes; the two of the end mark are left out.
    EXPECT_EQ(windowText(dialog), "11 bytes of SysEx data sent");
    ASSERT_TRUE(waitCaptured(11));
    const auto out = capturedTimed();
    Bytes bytes;
    for (const auto& b : out) bytes.push_back(b.byte);
    EXPECT_EQ(bytes, join({first, second}));
    // out[4] is the F7 of the first message and out[5] the F0 of the second. Half a millisecond is
    // allowed for jitter in the timestamps.
    EXPECT_GE(out[5].timeNs - out[4].timeNs, 4500000) << "the messages are 5 ms apart";
    EXPECT_TRUE(scriptedBoxes().empty());
}

// A refusal shows a box and leaves the title alone, while a partial send shows no box and counts
// just the whole messages. From F0 01 F7 F0 02 03 three bytes go out; from F0 05 F0 06 F7 the
// first two are dropped and the other three sent.
TEST_F(SysExTest, SendRefusesWhatIsNoDumpAndNeverSendsHalfAMessage) {
    struct Case {
        const char* name;
        Bytes track;
        const char* field;
        const char* box;    // null: none
        const char* title;  // null: unchanged
        Bytes wire;
    } cases[] = {
        {"events are no dump", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC}, "1", "Track does not contain SysEx data", nullptr, {}},
        {"track 17", {0xF0, 0x01, 0xF7, 0x00, 0xFC}, "17", "Track must be in the range of 1 to 16, please...", nullptr, {}},
        {"track 0", {0xF0, 0x01, 0xF7, 0x00, 0xFC}, "0", "Track must be in the range of 1 to 16, please...", nullptr, {}},
        {"an unfinished last message stays home", {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x03, 0x00, 0xFC}, "1", nullptr,
         "3 bytes of SysEx data sent", {0xF0, 0x01, 0xF7}},
        {"a message cut by the next one", {0xF0, 0x05, 0xF0, 0x06, 0xF7, 0x00, 0xFC}, "1", nullptr,
         "3 bytes of SysEx data sent", {0xF0, 0x06, 0xF7}},
    };
    // Length of the capture after the previous case, since the driver runs on through all of them.
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        setTrack(0, c.track);
        // Puts the original title back, so that a title left by an earlier case cannot pass for
        // this one's.
        setWindowText(dialog, "SysEx Bulk Dump/Restore");
        userEdit(windowFromId(dialog, SX_TRACK), c.field);
        userClick(windowFromId(dialog, SX_SEND));
        const auto boxes = scriptedBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(windowText(dialog), c.title ? c.title : "SysEx Bulk Dump/Restore");
        if (!c.wire.empty()) {
            ASSERT_TRUE(waitCaptured(before + c.wire.size()));
        }
        const Bytes out = captured();
        // Comparing everything since the previous case also catches bytes sent in excess, which
        // the wait for a minimum count would let through.
        EXPECT_EQ(Bytes(out.begin() + ptrdiff_t(before), out.end()), c.wire);
        before = out.size();
    }
}

TEST_F(SysExTest, RecvSendsTheDumpRequestOfTheChosenDevice) {
    struct Case {
        const char* name;
        int request;
        const char* sends;
        Bytes wire;
    } cases[] = {
        {"None", 0, "cmd 97", {}},
        {"TX816", SYSEX_REQUEST_TX816, "cmd 97 cmd DF | | | | |", {0xF0, 0x43, 0x20, 0x09, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!isWindow(dialog)) dialog = loadSysExDialog(appWindows.main);
        // Ties the request number to its place in the list: a reordered list would ask the wrong
        // device.
        EXPECT_EQ(listItemText(windowFromId(dialog, SX_REQUEST), c.request), c.name);
        watchSends();
        receive(1, c.request);
        // Command 97 turns on the passing of SysEx to the host and comes before the request, so
        // the answer finds the interface ready. The five bars are the five bytes of the request,
        // written one at a time, whereas Send writes a short message in one go.
        EXPECT_EQ(sent(), c.sends);
        EXPECT_EQ(windowText(dialog), "waiting for SysEx data...");
        // Clears the trace again, leaving only the command by which Cancel turns SysEx input off.
        watchSends();
        cancel();
        EXPECT_EQ(sent(), "cmd 96");
        if (!c.wire.empty()) {
            ASSERT_TRUE(waitCaptured(c.wire.size()));
        }
        // With None there is no byte to wait for, so this gives an unwanted one time to reach the
        // wire. The whole capture can be compared because the None case runs first and sends
        // nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(captured(), c.wire);
    }
}

TEST_F(SysExTest, ThreeDumpsMakeOneTrackClosedAfterTheyAreOver) {
    const Bytes m1 = message(20, 1), m2 = message(9, 2), m3 = message(300, 3);
    receive(6);
    inject(m1);
    ASSERT_TRUE(waitKept(20));
    inject(m2);
    // The 9 bytes of m2 may still be on their way when the first piece follows; 209 bytes together
    // stay below the driver's 250.
    injectPaced(m3);
    ASSERT_TRUE(waitKept(329));
    pumpMessages();
    EXPECT_EQ(windowText(dialog), "...receiving");
    // Half a second without a new byte: the watch thread asks the main window to redraw all, which
    // ends the reception there.
    ASSERT_TRUE(waitFor([&] { return mainPosted(UM_REDRAW, REDRAW_ALL); }, 5000));
    cancel();
    EXPECT_EQ(trackBytes(6), join({m1, m2, m3, endMark}));
    // 20 + 9 + 300 bytes and the two of the end mark.
    EXPECT_EQ(song.usedLength[6], 331);
    EXPECT_TRUE(songModified);
    EXPECT_TRUE(scriptedBoxes().empty());
}

TEST_F(SysExTest, OnlyWholeMessagesAreKept) {
    // An ordinary track of events, which must survive a reception that did not bring one whole
    // message.
    const Bytes earlier = {0x00, 0x90, 0x3C, 0x40, 0x78, 0x80, 0x3C, 0x40, 0x00, 0xFC};
    const Bytes m = message(12, 5);
    struct Case {
        const char* name;
        Bytes injected;
        int32_t keptBefore;  // what the capture has kept when Cancel is pressed
        Bytes track;
    } cases[] = {
        {"nothing arrived", {}, 0, earlier},
        {"cancelled inside the first message", {0xF0, 0x43, 0x01, 0x02}, 0, earlier},
        {"cancelled inside the second message", join({m, {0xF0, 0x43, 0x01}}), 12, join({m, endMark})},
        {"the interface's marks inside a message are not part of it", {0xF0, 0x01, 0xFD, 0x02, 0xFE, 0xF7}, 4,
         {0xF0, 0x01, 0x02, 0xF7, 0x00, 0xFC}},
        {"a timing overflow mark between messages is no part of the dump",
         {0xF0, 0x01, 0x02, 0xF7, 0xF8, 0xF0, 0x03, 0xF7}, 7, {0xF0, 0x01, 0x02, 0xF7, 0xF0, 0x03, 0xF7, 0x00, 0xFC}},
        {"a new message before the last one ended", {0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7}, 3, {0xF0, 0x03, 0xF7, 0x00, 0xFC}},
        {"a status byte cuts a message short", join({m, {0xF0, 0x09, 0xC1, 0x05}}), 12, join({m, endMark})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!isWindow(dialog)) dialog = loadSysExDialog(appWindows.main);
        setTrack(3, earlier);
        receive(3);
        if (!c.injected.empty()) {
            // The progress counter proves that input arrived, which keptBefore cannot do where it
            // is 0: that wait succeeds at once. The pause after it lets the remaining bytes come
            // in before Cancel.
            const uint32_t base = record.sysexProgress.load();
            inject(c.injected);
            ASSERT_TRUE(waitFor([&] { return record.sysexProgress.load() > base; }));
            ASSERT_TRUE(waitKept(c.keptBefore));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        cancel();
        EXPECT_EQ(trackBytes(3), c.track);
        EXPECT_EQ(song.usedLength[3], int32_t(c.track.size()));
        inject({0xF7});  // ends what a capture may still be reading
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Once Cancel has closed the track, a late F7 must not complete a message and change it.
        EXPECT_EQ(trackBytes(3), c.track);
    }
}

TEST_F(SysExTest, AStatusByteAfterAnUnfinishedMessageIsDecodedAsItsOwnMessage) {
    settings.remoteFlags = 0;  // remote control on: note 36 plays
    receive(3);
    (void)sendCommand(MPU_STOPPED_INPUT_ON, 0);  // the interface passes the note while stopped
    // 90 breaks off the open message and must itself be kept as the start of a note: 24 hex is
    // note 36.
    inject({0xF0, 0x43, 0x01, 0x90, 0x24, 0x40});
    ASSERT_TRUE(waitFor([&] { return mainPosted(WM_COMMAND, BTN_PLAY); })) << "the note after the cut message was lost";
    cancel();
}

TEST_F(SysExTest, ADumpBeyondTheTrackIsCutWithTrackOverflow) {
    const Bytes m1 = message(12, 1), m2 = message(12, 2), m3 = message(12, 3);
    // Only the size is lowered, the buffer stays as allocated. Three messages would need 36 bytes,
    // so the third is dropped whole.
    tracks.size[4] = 40;  // room for 32 bytes: two messages
    receive(4);
    inject(join({m1, m2, m3}));
    ASSERT_TRUE(waitFor([] { return record.trackFull.load(); }));
    // Gives the rest of the input time to arrive, to show that nothing more is stored once the
    // track is full.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
    EXPECT_EQ(trackBytes(4), join({m1, m2, endMark}));
    const auto boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, 'E');
    EXPECT_EQ(boxes[0].text, "Track Overflow");
}

// A dump of 500 KB in messages of a synthesizer's bulk size, received and sent back byte for byte.
TEST_F(SysExTest, AHalfMegabyteDumpComesBackIdentical) {
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    sizes[0] = 999999;
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    Bytes dump;
    // Stops at 122 messages, 500688 bytes. The seeds 0 to 121 stay below 128, so no two messages
    // are alike and a swapped or repeated one shows.
    for (uint8_t n = 0; dump.size() < 500000; ++n) {
        const Bytes m = message(4104, n);
        dump.insert(dump.end(), m.begin(), m.end());
    }
    const auto t0 = std::chrono::steady_clock::now();
    receive(0);
    injectPaced(dump);
    ASSERT_TRUE(waitKept(int32_t(dump.size())));
    cancel();
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(song.usedLength[0], int32_t(dump.size() + 2));
    EXPECT_EQ(trackBytes(0), join({dump, endMark}));
    // cancel() closed the dialog that received the dump.
    dialog = loadSysExDialog(appWindows.main);
    press(SX_SEND, 0);
    // Taken when Send returns, before the wire has been checked, so the printed time is that of
    // the dialog and not of the arrival.
    const auto t2 = std::chrono::steady_clock::now();
    EXPECT_EQ(windowText(dialog), std::to_string(dump.size()) + " bytes of SysEx data sent");
    ASSERT_TRUE(waitCaptured(dump.size(), 30000));
    // A plain comparison keeps a failure from printing half a million bytes.
    EXPECT_TRUE(captured() == dump) << "the dump went out changed";
    auto ms = [](auto d) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::printf("%zu bytes in %zu messages: received in %ld ms, sent in %ld ms\n", dump.size(), dump.size() / 4104,
                ms(t1 - t0), ms(t2 - t1));
}

TEST_F(SysExTest, AMessageLongerThanOneRequestGoesOutWholeInSeveralRequests) {
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    // Room for the 70002 bytes of the message and its end mark.
    sizes[1] = 100000;
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    const Bytes big = message(70000, 9);  // 32767 + 32767 + 4466
    setTrack(1, join({big, endMark}));
    watchSends();
    press(SX_SEND, 1);
    // The command must not be repeated before the second and third request, as they continue the
    // same message.
    EXPECT_EQ(sent(), "cmd DF | | |") << "one system message, three requests";
    EXPECT_TRUE(scriptedBoxes().empty());
    ASSERT_TRUE(waitCaptured(big.size(), 30000)) << captured().size();
    EXPECT_TRUE(captured() == big);
}

}  // namespace
}  // namespace vrl
