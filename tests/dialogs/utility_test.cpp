// The utility dialogs: per-track channel, name and size, program change and the data trace.
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/utility.h"

#include <cstring>
#include <functional>

#include "dialog_fixture.h"
#include "ui/app_windows.h"

namespace vrl::test {

namespace {

// Each test drives a dialog of the fixture by typing, clicking and reading it back, then compares
// the song, settings, redraws and message boxes with what the entry should have caused. The
// per-track and program dialogs are modal, so their steps sit in backend->modalScript, which has
// to be set before the call that runs the dialog. The data trace stays open beside the test, which
// handles it directly: check boxes set devlink.traceFlags, and trace lines reach the list only
// once pumpTraceLines has run. Title, shown, stillOpen and focus are overwritten by each runTrack
// call, so a test must check them before the next one.
class UtilityTest : public DialogFixture {
protected:
    // Runs a per-track dialog with the entry typed and the button pressed; returns the dialog result.
    uint32_t runTrack(uint16_t dialogId, int track, const std::string& text, uint16_t button,
                      std::function<void(Hwnd)> after = {}) {
        // The script holds the parameters of runTrack by reference, so it may run only inside the
        // runTrackDialog call below, while they still exist.
        backend->modalScript = [&](Hwnd dlg, uint16_t id) {
            EXPECT_EQ(id, dialogId);
            title = windowText(dlg);
            uint16_t entry = dialogId == DLG_TRACK_CHANNEL ? UT_CHANNEL_ENTRY
                             : dialogId == DLG_TRACK_NAME  ? UT_NAME_ENTRY
                                                           : UT_SIZE_ENTRY;
            // Read before the new text is typed, so shown is the value the dialog opened with, not
            // the one being entered.
            shown = itemText(dlg, entry);
            edit(dlg, entry, text);
            click(dlg, button);
            // Sampled right after the click: a refused entry leaves the dialog visible. The pump
            // that follows delivers queued messages first, so that a focus change among them
            // counts in the focus check.
            stillOpen = isWindowVisible(dlg);
            pumpMessages();
            focus = focusWindow() == windowFromId(dlg, entry);
            if (after) after(dlg);
        };
        // When the script ends with the dialog still open, the result is DID_CANCEL; the tests
        // below recognize a refused entry by that.
        return runTrackDialog(dialogId, track);
    }
    std::string title, shown;
    bool stillOpen = false, focus = false;
};

// Tracks count from 0 in the code and from 1 in the titles, so index 2 is "track 3". The accepted
// ends 0 and 16 are tried along with 17, the first value above them.
TEST_F(UtilityTest, AssignChannelTakesZeroToSixteen) {
    setChannelMap(2, 5);
    EXPECT_EQ(runTrack(DLG_TRACK_CHANNEL, 2, "0", UT_CHANNEL_ASSIGN), UT_CHANNEL_ASSIGN);
    EXPECT_EQ(title, "Assign channel to track 3");
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(song.channelMap[2], 0) << "0 removes the override";
    EXPECT_EQ(redraws(), std::vector<uint32_t>{REDRAW_CHANNELS});
    EXPECT_TRUE(songModified);

    // Forgets the redraw of the accepted channel, so that the empty check below speaks for the
    // refused one alone.
    mainMessages.clear();
    EXPECT_EQ(runTrack(DLG_TRACK_CHANNEL, 2, "17", UT_CHANNEL_ASSIGN), uint32_t(DID_CANCEL));
    EXPECT_TRUE(stillOpen) << "a refused channel keeps the dialog open";
    EXPECT_TRUE(focus);
    EXPECT_EQ(song.channelMap[2], 0);
    EXPECT_EQ(lastBoxText(), "MIDI channel must be in the range of 0 to 16, please...");
    EXPECT_TRUE(redraws().empty());

    EXPECT_EQ(runTrack(DLG_TRACK_CHANNEL, 15, "16", UT_CHANNEL_ASSIGN), UT_CHANNEL_ASSIGN);
    EXPECT_EQ(song.channelMap[15], 16);
}

// A name takes 17 bytes: 16 characters and a NUL at index 16. A full name leaves no room for
// padding, which makes that last NUL its only end mark.
TEST_F(UtilityTest, TrackNameIsBlankPaddedWithItsNul) {
    EXPECT_EQ(runTrack(DLG_TRACK_NAME, 0, "ABCDEFGHIJKLMNOP", UT_NAME_SET), UT_NAME_SET);
    EXPECT_EQ(title, "Assign name to track 1");
    EXPECT_EQ(std::memcmp(song.trackName[0], "ABCDEFGHIJKLMNOP", 16), 0);
    EXPECT_EQ(song.trackName[0][16], '\0');
    EXPECT_EQ(redraws(), std::vector<uint32_t>{REDRAW_NAMES});

    EXPECT_EQ(runTrack(DLG_TRACK_NAME, 0, "Bass", UT_NAME_SET), UT_NAME_SET);
    EXPECT_EQ(shown, "ABCDEFGHIJKLMNOP");
    // "Bass" fills indexes 0 to 3, its NUL is at 4 and blanks run from 5 to 15. Only memcmp sees
    // this; strcmp would stop at the NUL and miss the padding.
    EXPECT_EQ(std::memcmp(song.trackName[0], "Bass\0           ", 16), 0);

    // The entry takes no more than 16 characters.
    EXPECT_EQ(runTrack(DLG_TRACK_NAME, 4, "a name much longer than sixteen", UT_NAME_SET), UT_NAME_SET);
    EXPECT_EQ(std::memcmp(song.trackName[4], "a name much long", 16), 0);
    EXPECT_EQ(song.trackName[4][16], '\0');

    // Cancel leaves the name alone.
    EXPECT_EQ(runTrack(DLG_TRACK_NAME, 0, "Drums", UT_CANCEL), UT_CANCEL);
    EXPECT_EQ(std::strcmp(song.trackName[0], "Bass"), 0);
}

// 999 and 1000000 lie just outside the range and must change neither the setting nor its change
// mark. The accepted sizes go to settings.trackSize, while tracks.size describes the buffer in
// use.
TEST_F(UtilityTest, TrackSizeIsRangeCheckedAndNeedsARestart) {
    EXPECT_EQ(runTrack(DLG_TRACK_SIZE, 6, "999", UT_SIZE_SET), uint32_t(DID_CANCEL));
    EXPECT_EQ(title, "Set size for track 7");
    EXPECT_EQ(shown, "40000");
    EXPECT_EQ(lastBoxText(), "Track Size must be in the range of 1000 to 999999, please...");
    EXPECT_EQ(settings.trackSize[6], 40000);
    EXPECT_EQ(settingsChanged, 0);

    EXPECT_EQ(runTrack(DLG_TRACK_SIZE, 6, "60000", UT_SIZE_SET), UT_SIZE_SET);
    EXPECT_EQ(settings.trackSize[6], 60000);
    EXPECT_EQ(runTrack(DLG_TRACK_SIZE, 6, "40000", UT_SIZE_SET), UT_SIZE_SET);
    // The dialog opens with the size set a moment ago, although no restart has happened, so it
    // reads the setting and not the buffer.
    EXPECT_EQ(shown, "60000");
    EXPECT_EQ(settings.trackSize[6], 40000);
    EXPECT_EQ(runTrack(DLG_TRACK_SIZE, 6, "1000000", UT_SIZE_SET), uint32_t(DID_CANCEL));
    EXPECT_EQ(settings.trackSize[6], 40000);
    EXPECT_EQ(runTrack(DLG_TRACK_SIZE, 6, "60000", UT_SIZE_SET), UT_SIZE_SET);
    // Three sizes were accepted by now, yet this reads 1: it does not count the single changes.
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_EQ(lastBoxText(), "Ok - Vorlane/2 must be restarted for this change to take effect");
    EXPECT_EQ(tracks.size[6], DEFAULT_TRACK_SIZE) << "the buffer keeps its size until the restart";
}

// The user counts programs and channels from 1, the message from 0. Program 1 on channel 10 gives
// C9 00 (0xC0 + 9, 1 - 1), and program 128 on channel 1 gives C0 7F.
TEST_F(UtilityTest, ProgramChangeSendsItsMessage) {
    watchSends();
    backend->modalScript = [&](Hwnd dlg, uint16_t) {
        EXPECT_EQ(textLimit(windowFromId(dlg, UT_PROGRAM_ENTRY)), 3);
        edit(dlg, UT_PROGRAM_ENTRY, "1");
        edit(dlg, UT_PROGRAM_CHANNEL, "10");
        click(dlg, UT_PROGRAM_SEND);
        EXPECT_EQ(sent(), "cmd D1 C9 00 |");
        EXPECT_TRUE(isWindowVisible(dlg)) << "the dialog stays open for more";
        edit(dlg, UT_PROGRAM_ENTRY, "128");
        edit(dlg, UT_PROGRAM_CHANNEL, "1");
        click(dlg, UT_PROGRAM_SEND);
        EXPECT_EQ(sent(), "cmd D1 C0 7F |");
        // Values on both sides of each range, and one that is no number: "x" gets the same text as
        // a channel out of range. Each call of sent() covers only what went out since the last
        // call, so "" proves that nothing was sent.
        for (auto [program, channel, message] :
             {std::tuple{"0", "1", "Program# must be in the range of 1 to 128, please..."},
              std::tuple{"129", "1", "Program# must be in the range of 1 to 128, please..."},
              std::tuple{"5", "17", "MIDI channel must be in the range of 1 to 16, please..."},
              std::tuple{"5", "x", "MIDI channel must be in the range of 1 to 16, please..."}}) {
            edit(dlg, UT_PROGRAM_ENTRY, program);
            edit(dlg, UT_PROGRAM_CHANNEL, channel);
            click(dlg, UT_PROGRAM_SEND);
            EXPECT_EQ(lastBoxText(), message);
            EXPECT_EQ(sent(), "");
        }
        // Set after the range checks, since it blocks sending altogether. Program 5 and channel 2
        // are both valid, which leaves the option as the only ground for refusal.
        settings.options |= OPTION_MIDI_THRU;
        edit(dlg, UT_PROGRAM_ENTRY, "5");
        edit(dlg, UT_PROGRAM_CHANNEL, "2");
        click(dlg, UT_PROGRAM_SEND);
        EXPECT_EQ(lastBoxText(), "Please turn off MIDI-THRU first");
        EXPECT_EQ(sent(), "");
        click(dlg, UT_CANCEL);
    };
    EXPECT_EQ(runProgramChange(appWindows.main), UT_CANCEL);
}

// The trace dialog is not modal: opening it returns at once, and the tests then click in it
// without a modal script.
class TraceTest : public DialogFixture {
protected:
    Hwnd open() {
        openDataTrace();
        Hwnd dlg = appWindows.trace;
        EXPECT_NE(dlg, 0u);
        return dlg;
    }
    // Trace lines are queued first and listed later, so the pump has to come before the list is
    // read.
    static std::vector<std::string> lines(Hwnd dlg) {
        pumpTraceLines();
        return items(dlg, TR_LIST);
    }
};

TEST_F(TraceTest, OutgoingDataShowsPutAndWriteLines) {
    Hwnd dlg = open();
    EXPECT_TRUE(devlink.traceOpen);
    click(dlg, TR_OUTGOING);
    EXPECT_EQ(devlink.traceFlags, TRACE_OUTGOING);
    sendByte(0x90, SEND_QUEUE);
    sendByte(0x3C, SEND_QUEUE);
    sendByte(0x40, SEND_QUEUE_FLUSH);
    // The bytes appear in decimal, padded to three places: 0x90 is 144, 0x3C is 60. Ndx is the
    // place in the send queue. Nothing is written until the flush with the third byte, hence one
    // Write line for all three.
    EXPECT_EQ(lines(dlg), (std::vector<std::string>{"\x05Put:144 Ndx:0", "\x05Put: 60 Ndx:1", "\x05Put: 64 Ndx:2",
                                                    "Write 3 bytes; rc:0"}));
    click(dlg, TR_CLEAR);
    EXPECT_TRUE(items(dlg, TR_LIST).empty());
}

TEST_F(TraceTest, CheckBoxesSetTheTraceFlags) {
    Hwnd dlg = open();
    click(dlg, TR_COMMANDS);
    click(dlg, TR_CLOCK);
    click(dlg, TR_DELTA);
    // The delta box was clicked too but adds no bit to traceFlags.
    EXPECT_EQ(devlink.traceFlags, TRACE_COMMANDS | TRACE_CLOCK);
    // This box has three states: the first click selects TRACE_INCOMING, the second (check state
    // 2) TRACE_READS in its place, the third neither. The two flags are never set together here.
    click(dlg, TR_INCOMING);
    EXPECT_EQ(devlink.traceFlags & (TRACE_INCOMING | TRACE_READS), TRACE_INCOMING);
    click(dlg, TR_INCOMING);
    EXPECT_EQ(queryCheck(dlg, TR_INCOMING), 2);
    EXPECT_EQ(devlink.traceFlags & (TRACE_INCOMING | TRACE_READS), TRACE_READS);
    click(dlg, TR_INCOMING);
    EXPECT_EQ(devlink.traceFlags & (TRACE_INCOMING | TRACE_READS), 0);
    click(dlg, TR_COMMANDS);
    EXPECT_EQ(devlink.traceFlags, TRACE_CLOCK);
    // The commands of the window thread show up with their marker.
    click(dlg, TR_COMMANDS);
    (void)sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    // The literal is split because C is a hex digit: written in one piece, \x03C would be read as
    // a single escape.
    EXPECT_EQ(lines(dlg).back(), "\x03""Cmd 94  ");
}

// Both ways out must leave the same state behind. traceFull is forced on so that its reset can be
// seen, and the line traced after closing must not be queued, or it would turn up in the next
// dialog.
TEST_F(TraceTest, DoneAndCloseClearTheFlags) {
    for (bool done : {true, false}) {
        Hwnd dlg = open();
        click(dlg, TR_OUTGOING);
        click(dlg, TR_COMMANDS);
        devlink.traceFull = true;
        if (done) click(dlg, TR_DONE);
        else send(dlg, WM_CLOSE);
        EXPECT_FALSE(isWindow(dlg));
        EXPECT_EQ(appWindows.trace, 0u);
        EXPECT_EQ(devlink.traceFlags, 0);
        EXPECT_FALSE(devlink.traceFull);
        EXPECT_FALSE(devlink.traceOpen);
        traceLine("not shown");
        EXPECT_EQ(takeTraceLines([](const char*, void*) {}, nullptr), 0);
    }
}

TEST_F(TraceTest, AFullListEndsWithTheFullMarkUntilClear) {
    Hwnd dlg = open();
    Hwnd list = windowFromId(dlg, TR_LIST);
    // Fills the list directly up to its limit, so the next traced line is the first that finds no
    // room.
    for (int32_t i = 0; i < TRACE_LIST_LIMIT; ++i) listInsert(list, LIT_END, "old");
    size_t beeps = recordedBeeps().size();
    traceLine("one more");
    traceLine("and another");
    pumpTraceLines();
    EXPECT_EQ(listCount(list), TRACE_LIST_LIMIT);
    EXPECT_EQ(listItemText(list, TRACE_LIST_LIMIT - 1), TRACE_FULL_TEXT);
    EXPECT_EQ(listTopIndex(list), TRACE_LIST_LIMIT - 1);
    EXPECT_TRUE(devlink.traceFull);
    // Two lines arrived at the full list but only one beep followed: it marks the change to full,
    // not every lost line.
    ASSERT_EQ(recordedBeeps().size(), beeps + 1);
    EXPECT_EQ(recordedBeeps().back().frequency, 840u);
    EXPECT_EQ(recordedBeeps().back().ms, 100u);
    traceLine("dropped");
    pumpTraceLines();
    EXPECT_EQ(listItemText(list, TRACE_LIST_LIMIT - 1), TRACE_FULL_TEXT);

    click(dlg, TR_CLEAR);
    EXPECT_FALSE(devlink.traceFull);
    traceLine("after clear");
    pumpTraceLines();
    // The lines lost while the list was full do not come back; only what is traced after Clear is
    // listed.
    EXPECT_EQ(items(dlg, TR_LIST), std::vector<std::string>{"after clear"});
}

TEST_F(TraceTest, OpeningTwiceKeepsOneDialog) {
    Hwnd dlg = open();
    openDataTrace();
    EXPECT_EQ(appWindows.trace, dlg);
}

}  // namespace

}  // namespace vrl::test
