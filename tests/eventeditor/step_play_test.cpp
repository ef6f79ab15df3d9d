// Block play of the Track Event Editor through the real vorlane process, checked on its capture wire.
#include <gtest/gtest.h>

#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "tests/support/vorlane_process.h"
#include "tests/eventeditor/insert_fixture.h"

namespace vrl::test {
namespace {

// Note ons in running status after the first, with delays; its lines: separator, header,
// separator, then one line per note (lines 3 to 6), separator, END OF TRACK.
const Bytes NOTES = {0x00, 0x90, 0x3C, 0x40, 0x0A, 0x3D, 0x41, 0x14, 0x3E, 0x42, 0x07, 0x3F, 0x43, 0x00, 0xFC};
constexpr int32_t FIRST_NOTE_LINE = 3;

// One message from the wire: a status byte with the data bytes after it, stamped with the capture
// time of its first byte. bytes is never empty, because wire() makes an entry only to put a byte
// into it, so the helpers may read bytes[0].
struct WireMessage {
    int64_t timeNs;
    Bytes bytes;
};

class StepPlay : public InsertFixture {
protected:
    void openLink() override {
        ASSERT_TRUE(driver.start()) << "vorlane did not start";
        ASSERT_EQ(openDeviceLink(driver.socket), 0);
        (void)sendCommand(MPU_RESET, 0);
        ASSERT_EQ(sendCommand(MPU_UART_MODE, 0), 0u);
    }

    // The order matters: a test that fails halfway can leave a block playing, even one waiting for
    // a step that never comes. Blocks are stopped and waited for while their editors still exist,
    // then the base fixture cleans up, and the driver goes last because the play sends to it until
    // its end.
    void TearDown() override {
        for (EditorState& e : editors)
            if (e.window && blockPlaying(e.track)) stopBlock(e.track);
        waitEnded();
        InsertFixture::TearDown();
        driver.stop();
    }

    // The wire's messages split at status bytes.
    std::vector<WireMessage> wire(size_t atLeastBytes = 0, uint32_t timeoutMs = 3000) {
        // Tests that expect output pass its length in bytes, to wait for it. Tests that expect
        // silence sleep first and pass 0. The bytes are those since the driver started, not just
        // the new ones, so expected counts add up over a test.
        std::vector<WireMessage> out;
        for (const CapturedByte& c : driver.waitCaptured(atLeastBytes, timeoutMs)) {
            // A byte of 0x80 or more opens a message and lower bytes join the last one. 90 3C 40
            // 3D 41 would thus be one message of five bytes, so a note sent without its own status
            // fails the comparison in the tests. The empty check keeps out.back() valid if data
            // comes first.
            if (c.byte >= 0x80 || out.empty()) out.push_back({c.timeNs, {}});
            out.back().bytes.push_back(c.byte);
        }
        return out;
    }

    // Counts controller 0x7B on whatever channel, as the mask drops the channel nibble. The tests
    // expect 16 when a block ends, the number of MIDI channels.
    static size_t allNotesOff(const std::vector<WireMessage>& m) {
        size_t n = 0;
        for (const WireMessage& w : m)
            if ((w.bytes[0] & 0xF0) == 0xB0 && w.bytes.size() == 3 && w.bytes[1] == 0x7B) ++n;
        return n;
    }

    // Keeps whole messages in wire order, on whatever channel. A note on with velocity 0 is kept
    // too, so a note off sent in that form would show as an extra entry.
    static std::vector<Bytes> notes(const std::vector<WireMessage>& m) {
        std::vector<Bytes> out;
        for (const WireMessage& w : m)
            if ((w.bytes[0] & 0xF0) == 0x90) out.push_back(w.bytes);
        return out;
    }

    // Selects lines first to last as a block (with "Send Event" off, so that only the play sends).
    void block(EditorState& e, int32_t first, int32_t last) {
        if (e.sendEvent) userClick(item(e, ID_EDIT_SEND_EVENT));
        // Selections left from before would otherwise join the block and move its start or end.
        listDeselectAll(e.list);
        for (int32_t i = first; i <= last; ++i) listSelect(e.list, i, true);
        pumpMessages();
        ASSERT_EQ(e.firstSelected, first);
        ASSERT_EQ(e.blockEnd, last + 1);
    }

    // The pump handles what the click queued, so the caller sees its effect. The block itself
    // plays on after this returns, which is why tests can look at the playing state next.
    void press(const EditorState& e, uint16_t id) {
        userClick(item(e, id));
        pumpMessages();
    }

    // The character goes to the editor's window, not to its list. In step mode each one lets a
    // single record out.
    void plus(const EditorState& e) {
        userKey(e.window, KC_CHAR, '+', 0);
        pumpMessages();
    }

    // Pumps until no block plays.
    bool waitEnded(uint32_t timeoutMs = 5000) {
        const uint32_t start = timerCounter();
        // The play state is shared by the editors, so 0 means that none of them plays. Messages
        // are pumped during the wait because the window side of a play runs on this thread.
        while (editorShared.editorPlayState.load() != 0) {
            if (timerCounter() - start > timeoutMs) return false;
            pumpMessages();
            sleepMilliseconds(2);
        }
        // Handles what was still queued when the state became 0, so that checks after the wait,
        // such as the disabled Stop button, see the finished state.
        pumpMessages();
        return true;
    }

    // Started in openLink() and stopped at the very end of TearDown(), so it outlives each block a
    // test plays.
    VorlaneProcess driver;
};

TEST_F(StepPlay, InTimeTheBlockSendsItsEventsAtTheirIdealTimesThenAllNotesOff) {
    EditorState& e = open(0, NOTES);
    block(e, FIRST_NOTE_LINE, FIRST_NOTE_LINE + 3);
    const int64_t start = monotonicNanoseconds();
    press(e, ID_EDIT_PLAY);
    EXPECT_TRUE(isWindowEnabled(item(e, ID_EDIT_STOP)));
    EXPECT_EQ(queryCheck(e.window, ID_EDIT_PLAY), 1) << "the play button shows down while the block plays";
    ASSERT_TRUE(waitEnded());
    EXPECT_FALSE(isWindowEnabled(item(e, ID_EDIT_STOP)));
    EXPECT_EQ(queryCheck(e.window, ID_EDIT_PLAY), 0);
    const std::vector<WireMessage> m = wire(4 * 3 + 16 * 3);
    EXPECT_EQ(notes(m), (std::vector<Bytes>{{0x90, 0x3C, 0x40}, {0x90, 0x3D, 0x41}, {0x90, 0x3E, 0x42},
                                            {0x90, 0x3F, 0x43}}))
        << "every event with its status, no automatic note off";
    EXPECT_EQ(allNotesOff(m), 16u);
    ASSERT_GE(m.size(), 4u);
    // The waits end at the ideal times counted from the block's start (2 ms a tick), never before them.
    const int64_t ticks[] = {0, 10, 30, 37};
    for (size_t i = 1; i < 4; ++i) {
        const double ms = double(m[i].timeNs - start) / 1e6;
        EXPECT_GE(ms, double(ticks[i]) * 2.0 - 1.0) << "event " << i;
    }
    EXPECT_TRUE(scriptedBoxes().empty());
}

TEST_F(StepPlay, StepModePlaysOneRecordPerPlusAndStopEndsAtOnce) {
    EditorState& e = open(0, NOTES);
    userClick(item(e, ID_EDIT_STEP_PLAY));
    ASSERT_TRUE(editorShared.stepPlay.load());
    block(e, FIRST_NOTE_LINE, FIRST_NOTE_LINE + 3);
    press(e, ID_EDIT_PLAY);
    // Gives a play that ignores step mode the time to send its first note, so that the empty wire
    // means something.
    sleepMilliseconds(100);
    EXPECT_TRUE(notes(wire()).empty()) << "nothing before the first step";
    for (size_t n = 1; n <= 2; ++n) {
        plus(e);
        // Two reads: the first waits for the bytes that must come, the second, 60 ms later, would
        // also show a record that went out without a further plus.
        std::vector<WireMessage> m = wire(3 * n);
        sleepMilliseconds(60);
        m = wire();
        EXPECT_EQ(notes(m).size(), n) << "one record per +";
    }
    // Two of the four records are out, so the block now waits for its third step.
    EXPECT_TRUE(blockPlaying(0));
    // The pause button releases the waiting step: that record goes out, then play ends.
    press(e, ID_EDIT_STOP);
    ASSERT_TRUE(waitEnded(1000));
    // Stopping also leaves step mode: both the shared flag and the check box go off.
    EXPECT_FALSE(editorShared.stepPlay.load());
    EXPECT_EQ(queryCheck(e.window, ID_EDIT_STEP_PLAY), 0);
    // Two stepped records and the one released by Stop make 9 bytes, then 48 closing bytes follow.
    // The fourth note must never appear.
    const std::vector<WireMessage> m = wire(3 * 3 + 16 * 3);
    EXPECT_EQ(notes(m).size(), 3u);
    EXPECT_EQ(allNotesOff(m), 16u);
}

TEST_F(StepPlay, StopInTimeEndsTheWaitAtOnceAndSendsNoMore) {
    // Four NULL TIMEs (about 2 s at 2 ms a tick), then a note.
    EditorState& e = open(0, {0xF8, 0xF8, 0xF8, 0xF8, 0x10, 0x90, 0x3C, 0x40, 0x00, 0xFC});
    // The line is found by its text, which shows the delay 0x10 as 16, the note 0x3C as 60 and the
    // velocity 0x40 as 64.
    const int32_t note = lineStarting(e, "4    T:16  C3/60  V64");
    ASSERT_GT(note, 0);
    block(e, 1, note);
    press(e, ID_EDIT_PLAY);
    // Lets the play get into its first long wait, so that the stop has a wait to interrupt.
    sleepMilliseconds(50);
    const int64_t stop = monotonicNanoseconds();
    press(e, ID_EDIT_STOP);
    ASSERT_TRUE(waitEnded());
    // The limit is 480 ms, while the block played to its end would need 4 * 240 + 16 = 976 ticks,
    // about 1.95 s.
    EXPECT_LT(double(monotonicNanoseconds() - stop) / 1e6, 240 * 2.0) << "the wait did not end with the stop";
    const std::vector<WireMessage> m = wire(16 * 3);
    // The note after the waits must not be sent, yet a stopped block still closes with its all
    // notes off messages.
    EXPECT_TRUE(notes(m).empty());
    EXPECT_EQ(allNotesOff(m), 16u);
}

TEST_F(StepPlay, ANullTimeAloneWaitsSendsNothingAndEndsWithAllNotesOff) {
    EditorState& e = open(0, {0xF8, 0x00, 0xFC});
    const int32_t line = lineStarting(e, "0    T:240 * NULL TIME *");
    ASSERT_GE(line, 0);
    block(e, line, line);
    const int64_t start = monotonicNanoseconds();
    press(e, ID_EDIT_PLAY);
    ASSERT_TRUE(waitEnded());
    const std::vector<WireMessage> m = wire(16 * 3);
    EXPECT_TRUE(notes(m).empty());
    EXPECT_EQ(allNotesOff(m), 16u);
    // Guards m[0] below, which is the first all notes off message, as nothing else is sent here.
    // Its time shows how long the record waited: at least 480 ms less 1 ms of slack.
    ASSERT_FALSE(m.empty());
    EXPECT_GE(double(m[0].timeNs - start) / 1e6, 240 * 2.0 - 1.0) << "240 ticks waited first";
}

TEST_F(StepPlay, ASecondEditorsPlayBeepsAndStartsNothing) {
    EditorState& a = open(0, NOTES);
    EditorState& b = open(1, NOTES);
    // In step mode the first editor's block waits for a plus that never comes, so it is sure to be
    // playing still when the second editor tries.
    userClick(item(a, ID_EDIT_STEP_PLAY));
    block(a, FIRST_NOTE_LINE, FIRST_NOTE_LINE + 1);
    block(b, FIRST_NOTE_LINE, FIRST_NOTE_LINE + 1);
    press(a, ID_EDIT_PLAY);
    // The run count and the emptied beep list are taken after the first play has started, so
    // whatever changes from here on comes from the second editor's click.
    const uint32_t runs = stepPlayRuns();
    clearRecordedBeeps();
    press(b, ID_EDIT_PLAY);
    EXPECT_EQ(stepPlayRuns(), runs);
    const std::vector<BeepRecord> beeps = recordedBeeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 70u);
    EXPECT_EQ(beeps[0].ms, 60u);
    EXPECT_FALSE(blockPlaying(1));
    EXPECT_TRUE(blockPlaying(0));
}

TEST_F(StepPlay, WhileTheBlockPlaysItsEditorRefusesEditsAndDoneWithTheBannerOn) {
    EditorState& e = open(0, NOTES);
    userClick(item(e, ID_EDIT_MOVE_BANNER));
    // Step mode holds the block before its first record, so the list and the records stand still
    // while the refusals are checked.
    userClick(item(e, ID_EDIT_STEP_PLAY));
    block(e, FIRST_NOTE_LINE, FIRST_NOTE_LINE + 3);
    press(e, ID_EDIT_PLAY);
    ASSERT_TRUE(blockPlaying(0));
    // Compared again after all refused commands: none of them may have changed a line.
    const std::vector<std::string> before = lines(e);
    for (uint16_t id : {ID_EDIT_INSERT, ID_EDIT_DELETE, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_MODIFY,
                        ID_EDIT_CLEAR_TRACK, ID_EDIT_SAVE, ID_EDIT_DONE}) {
        SCOPED_TRACE(id);
        // Emptied for each command, so the one box expected below belongs to this id alone.
        clearScriptedBoxes();
        // A disabled button would swallow the click and show no box, so each item is enabled
        // first. The refusal has to come from the playing state.
        enableItem(e.window, id, true);
        press(e, id);
        const std::vector<ScriptedBox> boxes = scriptedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Please Stop-Play first");
    }
    // A spin edit of the detail panel would change a record the thread reads.
    clearScriptedBoxes();
    // A copy, not a reference: it keeps the value from before the spin, to compare with the record
    // afterwards.
    const EventRecord edited = e.events[size_t(e.editedRecord)];
    ASSERT_TRUE(isWindowEnabled(item(e, ID_EDIT_DATA1)));
    userSpin(item(e, ID_EDIT_DATA1), edited.data1 + 1);
    pumpMessages();
    EXPECT_EQ(e.events[size_t(e.editedRecord)].data1, edited.data1);
    ASSERT_FALSE(scriptedBoxes().empty());
    EXPECT_EQ(scriptedBoxes()[0].text, "Please Stop-Play first");
    EXPECT_EQ(lines(e), before);
    EXPECT_NE(e.window, 0u) << "Done with Move banner on keeps the editor open";
    // The banner moves one line per played record.
    plus(e);
    wire(3);
    // The bytes on the wire and the banner's move are not simultaneous, so this polls for 50
    // rounds of 5 ms at the least before the check below decides.
    for (int i = 0; i < 50 && listSelection(e.list) != FIRST_NOTE_LINE + 1; ++i) {
        sleepMilliseconds(5);
        pumpMessages();
    }
    EXPECT_EQ(listSelection(e.list), FIRST_NOTE_LINE + 1);
    press(e, ID_EDIT_STOP);
    ASSERT_TRUE(waitEnded());
}

TEST_F(StepPlay, DoneWithoutBannerOrStepsWaitsForTheBlockAndCloses) {
    // NULL TIMEs: 240 ticks each at 2 ms a tick.
    EditorState& e = open(0, {0xF8, 0xF8, 0xF8, 0xF8, 0x00, 0xFC});
    block(e, 1, 4);
    press(e, ID_EDIT_PLAY);
    ASSERT_TRUE(blockPlaying(0));
    // Started only once the block is known to play. The press of Done below returns with the
    // editor closed and the play ended, so the time covers the whole wait.
    const int64_t start = monotonicNanoseconds();
    press(e, ID_EDIT_DONE);
    EXPECT_EQ(editors[0].window, 0u);
    EXPECT_EQ(editorShared.editorPlayState.load(), 0);
    // Played to its end the block would take 4 * 240 * 2 = 1920 ms; Done has to get through
    // sooner.
    EXPECT_LT(double(monotonicNanoseconds() - start) / 1e6, 4 * 240 * 2.0) << "the waiting ended early";
    EXPECT_TRUE(scriptedBoxes().empty());
    // A block ended by closing its editor still sends its 16 closing messages.
    EXPECT_EQ(allNotesOff(wire(16 * 3)), 16u);
}

// A dialog destroyed without Done (its owner going away) while the block plays or after the thread
// ended but before its end message was taken: the message goes with the dialog, the run ends anyway
// and the next play starts.
TEST_F(StepPlay, ARunWhoseDialogIsDestroyedEndsWhetherItPlaysOrHasEnded) {
    struct Case {
        const char* name;
        Bytes track;
        int32_t first, last;
        bool destroyAfterTheEnd;
    };
    // A NULL TIME: 240 ticks at 2 ms a tick.
    const Case cases[] = {
        {"destroyed with its end queued", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC}, FIRST_NOTE_LINE, FIRST_NOTE_LINE, true},
        {"destroyed while it plays", {0xF8, 0x00, 0xFC}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState& e = open(0, c.track);
        block(e, c.first, c.last);
        const Hwnd dialog = e.window;
        userClick(item(e, ID_EDIT_PLAY));  // no pumping: the end message stays queued
        ASSERT_TRUE(blockPlaying(0));
        if (c.destroyAfterTheEnd) {
            ASSERT_EQ(allNotesOff(wire(3 + 16 * 3)), 16u);
            sleepMilliseconds(50);  // past the post that follows the last send
        }
        destroyWindow(dialog);
        if (c.destroyAfterTheEnd) {
            EXPECT_EQ(editorShared.editorPlayState.load(), 0) << "completed at once";
        }
        EXPECT_TRUE(waitEnded());
        EXPECT_FALSE(blockPlaying(0));
        closeAllEditors();
        pumpMessages();
        // The next play starts (and takes the ended thread in).
        EditorState& again = open(0, NOTES);
        block(again, FIRST_NOTE_LINE, FIRST_NOTE_LINE);
        const uint32_t runs = stepPlayRuns();
        press(again, ID_EDIT_PLAY);
        EXPECT_EQ(stepPlayRuns(), runs + 1);
        EXPECT_TRUE(waitEnded());
        closeAllEditors();
        pumpMessages();
    }
}

}  // namespace
}  // namespace vrl::test

namespace vrl::test {
namespace {

// Uses the plain fixture with no driver process, since only the list and the buttons are checked
// here, not the wire.
class BlockPlayBanner : public InsertFixture {};

// With "Move banner" on, the selection follows the played records; the list scrolls when the
// played line is more than 18 lines below the top line.
TEST_F(BlockPlayBanner, SelectionFollowsThePlayAndTheListScrolls) {
    Bytes t = {0x00, 0x90, 0x30, 0x40};
    for (uint8_t k = 1; k < 30; ++k) t.insert(t.end(), {0x01, uint8_t(0x30 + k), 0x40});
    t.insert(t.end(), {0x00, 0xFC});
    EditorState& e = open(0, t);
    userClick(item(e, ID_EDIT_SEND_EVENT));
    userClick(item(e, ID_EDIT_MOVE_BANNER));
    ASSERT_TRUE(editorShared.moveBanner.load());
    listDeselectAll(e.list);
    for (int32_t i = 3; i <= 32; ++i) listSelect(e.list, i, true);
    pumpMessages();
    ASSERT_EQ(e.blockEnd, 33);
    userClick(item(e, ID_EDIT_PLAY));
    for (int i = 0; i < 2000 && editorShared.editorPlayState.load() != 0; ++i) {
        pumpMessages();
        sleepMilliseconds(2);
    }
    ASSERT_EQ(editorShared.editorPlayState.load(), 0);
    EXPECT_EQ(listSelection(e.list), 33) << "the line after the block";
    EXPECT_EQ(listSelection(e.list, 33), LIT_NONE) << "one line selected";
    EXPECT_EQ(listTopIndex(e.list), 19) << "scrolled when line 19 was played with the top at 0";
    EXPECT_EQ(e.firstSelected, 3) << "the banner's selections are not taken as the user's";
    EXPECT_FALSE(isWindowEnabled(item(e, ID_EDIT_STOP)));
}

}  // namespace
}  // namespace vrl::test
