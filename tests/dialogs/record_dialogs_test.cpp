// Record Setup, Standby and Remote Control Setup on the headless backend with the simulated
// interface: what the dialogs store and send, the count-off counted from dispatched clocks, and the
// remote matcher's decisions.
#include <cstring>
#include <functional>

#include "devproto/mpu_commands.h"
#include "dialog_fixture.h"
#include "dialogs/record_answers.h"
#include "dialogs/record_setup.h"
#include "dialogs/remote.h"
#include "dialogs/sysex.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/dispatcher.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/remote_control.h"
#include "sequencer/song_values.h"

namespace vrl::test {

namespace {

// Runs the recording dialogs from scripts and checks what they leave in the shared globals
// (settings, transport, record, appWindows) and which commands reach the interface. arm() installs
// a modal script that answers Record Setup and then Standby, starts a take and removes the script,
// so a test's lambdas run while a dialog is up and the checks after arm() see what the finished
// take left behind. RemoteTest builds on the same fixture, but calls the matcher directly and
// reads the commands it posts. The globals outlive a test, so TearDown puts them back before the
// base fixture shuts down.
class RecordDialogsTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        appWindows.recordStandby = 0;
    }
    void TearDown() override {
        // The click goes off before its thread is joined, and both happen before the globals below
        // are reset, so the thread has ended by the time they change.
        if (metronome.metronomeOn) setMetronome(false);
        joinClickThread();
        // RemoteTest enables remote control in its SetUp; this turns it off again for the tests
        // that follow.
        settings.remoteFlags = REMOTE_DISABLED;
        transport.transportMode = MODE_IDLE;
        transport.standbyState = 0;
        record.countOff = 0;
        DialogFixture::TearDown();
    }
    // Arms a Record take; `setup` and `standby` answer the two dialogs (null: Cancel / Stop Recording).
    void arm(const std::function<void(Hwnd)>& setup, const std::function<void(Hwnd)>& standby = nullptr) {
        // The script captures the two callbacks by reference, so it is valid only while arm()
        // runs. That is why it is cleared again after the take.
        backend->modalScript = [&](Hwnd dlg, uint16_t id) {
            if (id == DLG_RECORD_SETUP) {
                if (setup) setup(dlg);
                // A callback that leaves the dialog open, such as one whose Done was refused, gets
                // a Cancel here so that the modal call can return. isWindow comes first because a
                // successful Done may already have destroyed the window.
                if (isWindow(dlg) && isWindowVisible(dlg)) click(dlg, RS_CANCEL);
            }
            if (id == DLG_STANDBY) {
                // Set before the callback runs, so a test can tell that Setup led on to Standby
                // even when it passes no standby callback.
                standbyShown = true;
                if (standby) standby(dlg);
                // Ends the take whether or not it has rolled; without this a test that just looks
                // at Standby would leave it open.
                if (isWindow(dlg) && isWindowVisible(dlg)) click(dlg, SB_STOP);
            }
        };
        // Cleared for each take, because several tests call arm() in a loop and would otherwise
        // see the previous case's result.
        standbyShown = false;
        takeWithDialogs(MODE_RECORD);
        backend->modalScript = nullptr;
    }
    // One beat of the clock handler: two clock messages.
    static void beat() {
        dispatchMessage(0xFD, 0);
        dispatchMessage(0xFD, 0);
    }
    // A plain substring search over the logged sends, so it shows that a command was sent but not
    // how often or in what order.
    static bool has(const std::string& sent, const char* token) { return sent.find(token) != std::string::npos; }
    bool standbyShown = false;
};

// Gives each field a distinct value first, so a box filled from the wrong variable shows up, then
// changes them in the dialog and checks what Done stored.
TEST_F(RecordDialogsTest, SetupFillsFromTheTakeValuesAndDoneStoresThem) {
    record.recordLength = 12;
    record.recordRepeats = 3;
    // Tracks are counted from 0 here: 5 must check the sixth track button, RS_TRACK_FIRST + 5.
    record.recordTrack = 5;
    settings.inputChannels[0] = 0x05;  // channels 1 and 3
    // The second byte holds channels 9 to 16 with the lowest bit first, so bit 7 is channel 16,
    // which is box n == 15 in the loop below.
    settings.inputChannels[1] = 0x80;  // channel 16
    arm([&](Hwnd dlg) {
        EXPECT_EQ(windowText(dlg), "Record setup");
        EXPECT_EQ(itemText(dlg, RS_MEASURES), "12");
        EXPECT_EQ(itemText(dlg, RS_REPEATS), "3");
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(queryCheck(dlg, uint16_t(RS_TRACK_FIRST + n)), n == 5 ? 1 : 0) << "track " << n + 1;
            EXPECT_EQ(queryCheck(dlg, uint16_t(RS_CHANNEL_FIRST + n)), n == 0 || n == 2 || n == 15 ? 1 : 0)
                << "channel " << n + 1;
        }
        edit(dlg, RS_MEASURES, "4");
        edit(dlg, RS_REPEATS, "2");
        click(dlg, RS_TRACK_FIRST + 9);
        // The track buttons exclude each other: choosing index 9 must clear index 5 without a
        // click on it.
        EXPECT_EQ(queryCheck(dlg, RS_TRACK_FIRST + 5), 0);
        click(dlg, RS_DONE);
    });
    EXPECT_TRUE(standbyShown);
    EXPECT_EQ(record.recordLength.load(), 4);
    // The length typed in the dialog also becomes the song's measure count, not just the take's.
    EXPECT_EQ(transport.songMeasures.load(), 4);
    EXPECT_EQ(record.recordRepeats.load(), 2);
    EXPECT_EQ(record.recordTrack.load(), 9);
    // No standby callback was given, so arm() pressed Stop Recording; both state variables must be
    // back at rest after that.
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
    EXPECT_EQ(transport.standbyState.load(), 0);
}

// What counts is whether a box was clicked, not whether the masks differ in the end: clicking
// channel 7 twice leaves 0xFF in both bytes, yet both commands go out and the settings are marked
// changed.
TEST_F(RecordDialogsTest, ChannelMasksAreSentOnlyWhenChanged) {
    struct Case {
        const char* name;
        std::vector<int> clicks;  // channel boxes clicked (1 to 16)
        bool sent;
        uint8_t low, high;
    } cases[] = {
        {"nothing changed", {}, false, 0xFF, 0xFF},
        {"channel 2 and 10 off", {2, 10}, true, 0xFD, 0xFD},
        {"a box clicked twice still counts as changed", {7, 7}, true, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from all channels on and an unchanged settings flag, so nothing carries
        // over from the case before.
        settings.inputChannels[0] = settings.inputChannels[1] = 0xFF;
        settingsChanged = 0;
        // Starts the log before the dialog opens, so the commands checked below belong to this
        // case.
        watchSends();
        arm([&](Hwnd dlg) {
            // Channel numbers in the table start at 1 and box ids at 0. Channel 10 is box 9, bit 1
            // of the second mask, and channel 2 is bit 1 of the first, so clearing both gives 0xFD
            // twice.
            for (int ch : c.clicks) click(dlg, uint16_t(RS_CHANNEL_FIRST + ch - 1));
            click(dlg, RS_DONE);
        });
        const std::string s = sent();
        EXPECT_EQ(has(s, "cmd EE"), c.sent) << s;
        EXPECT_EQ(has(s, "cmd EF"), c.sent) << s;
        EXPECT_EQ(settings.inputChannels[0].load(), c.low);
        EXPECT_EQ(settings.inputChannels[1].load(), c.high);
        EXPECT_EQ(settingsChanged.load(), c.sent ? 1 : 0);
    }
}

// All works as a toggle of its own: the first press turns every channel on and the second turns
// every channel off, without looking at the current boxes.
TEST_F(RecordDialogsTest, AllTurnsEveryChannelOnThenOffWhateverTheBoxesShowed) {
    settings.inputChannels[0] = 0x0F;
    settings.inputChannels[1] = 0x00;
    std::vector<int> afterFirst, afterSecond;
    arm([&](Hwnd dlg) {
        click(dlg, RS_ALL);
        for (int n = 0; n < 16; ++n) afterFirst.push_back(queryCheck(dlg, uint16_t(RS_CHANNEL_FIRST + n)));
        // The masks change as soon as All is pressed, with the dialog still open. Cancel therefore
        // has something to undo, which the checks after arm() cover.
        EXPECT_EQ(settings.inputChannels[0].load(), 0xFF);
        EXPECT_EQ(settings.inputChannels[1].load(), 0xFF);
        // With one box off, a button that went by the boxes would turn everything on again; the
        // second press must still clear them all.
        click(dlg, RS_CHANNEL_FIRST + 4);  // one box off in between
        click(dlg, RS_ALL);
        for (int n = 0; n < 16; ++n) afterSecond.push_back(queryCheck(dlg, uint16_t(RS_CHANNEL_FIRST + n)));
        EXPECT_EQ(settings.inputChannels[0].load(), 0x00);
        EXPECT_EQ(settings.inputChannels[1].load(), 0x00);
        click(dlg, RS_CANCEL);
    });
    EXPECT_EQ(afterFirst, std::vector<int>(16, 1));
    EXPECT_EQ(afterSecond, std::vector<int>(16, 0));
    // Cancel puts the masks back as the dialog found them.
    EXPECT_EQ(settings.inputChannels[0].load(), 0x0F);
    EXPECT_EQ(settings.inputChannels[1].load(), 0x00);
    EXPECT_FALSE(standbyShown);
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
    EXPECT_EQ(transport.standbyState.load(), 0);
}

// Done checks the measures first and the repeats second. A refused value shows its message, keeps
// the dialog open, puts the focus on the offending field and does not go on to Standby.
TEST_F(RecordDialogsTest, NumbersOutOfRangeKeepTheDialogOpen) {
    struct Case {
        const char* measures;
        const char* repeats;
        const char* box;
        // The first three cases keep 8, the length from before the dialog, because the measures
        // were refused. In the last one 5 is valid and is stored before repeats of 255 is refused,
        // so it stays even though the dialog is then cancelled.
        int storedLength;  // recordLength afterwards
    } cases[] = {
        {"10000", "0", "Measures must be in the range of 1 to 9999, please...", 8},
        {"0", "0", "Measures must be in the range of 1 to 9999, please...", 8},
        {"x", "0", "Measures must be in the range of 1 to 9999, please...", 8},
        {"5", "255", "Repeats must be in the range of 0 to 254, please...", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measures);
        clearSong();
        clearScriptedBoxes();
        bool open = false;
        arm([&](Hwnd dlg) {
            edit(dlg, RS_MEASURES, c.measures);
            edit(dlg, RS_REPEATS, c.repeats);
            click(dlg, RS_DONE);
            // Has to be read inside the script: once the callback returns, arm() cancels the
            // dialog and it would look closed in every case.
            open = isWindow(dlg) && isWindowVisible(dlg);
            pumpMessages();
            // rfind with position 0 can match only at the start of the text, so this is a
            // starts-with test that picks the field named by the message.
            EXPECT_EQ(focusWindow(), windowFromId(dlg, std::string(c.box).rfind("Measures", 0) == 0 ? RS_MEASURES
                                                                                                   : RS_REPEATS));
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(lastBoxText(), c.box);
        EXPECT_FALSE(standbyShown);
        EXPECT_EQ(record.recordLength.load(), c.storedLength);
        EXPECT_EQ(record.recordRepeats.load(), 0);
    }
}

// The take switches the click on, so Standby counts off whether or not the click was on before.
TEST_F(RecordDialogsTest, StandbyShowsTheTakeAndItsCountOff) {
    struct Case {
        const char* name;
        bool click;
        uint8_t leadIn;
        const char* title;
    } cases[] = {
        {"click on, 2 bars", true, 4, "Record Standby  2 bar count-off"},
        {"click off before the take", false, 4, "Record Standby  2 bar count-off"},
        {"no lead-in", false, 0, "Record Standby  0 bar count-off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.leadIn = c.leadIn;
        // The click is a global that carries over from case to case, so it is set to what the case
        // asks for before the take begins.
        if (c.click != metronome.metronomeOn) setMetronome(c.click);
        std::string title, text;
        bool clickInStandby = false;
        arm(
            [](Hwnd dlg) {
                edit(dlg, RS_MEASURES, "6");
                edit(dlg, RS_REPEATS, "1");
                click(dlg, RS_DONE);
            },
            [&](Hwnd dlg) {
                title = windowText(dlg);
                text = itemText(dlg, SB_TEXT);
                // Read while Standby is still open, because stopping the take switches the click
                // off again and a later look would miss it.
                clickInStandby = metronome.metronomeOn;
                EXPECT_EQ(appWindows.recordStandby, dlg);
                // Standby must stay visible after this, so the take ends through its own Stop
                // button, which arm() presses next.
                userClose(dlg);  // the system menu's Close does nothing
                EXPECT_TRUE(isWindowVisible(dlg));
            });
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, "6 Measures, 1 Repeats");
        EXPECT_EQ(appWindows.recordStandby, 0u);
        EXPECT_TRUE(clickInStandby);
        // Holds for the first case too, where the click was on before the take: cancelling turns
        // it off and does not bring back the earlier state.
        EXPECT_FALSE(metronome.metronomeOn.load()) << "the cancelled take left the click on";
    }
}

// Two bars of 3/4 (lead-in 4) with the click on: 3 x 2 + 1 = 7 beats of count-off, counted from the
// clock handler's beats; the take rolls when they have run out.
TEST_F(RecordDialogsTest, ACountOffOfTwoBarsInThreeFourCountsSevenBeats) {
    setBeatsPerMeasure(3);
    settings.leadIn = 4;
    setMetronome(true);
    std::vector<int> left;
    std::string buttonWhileCounting, buttonRolling;
    uint8_t standbyWhileCounting = 0;
    arm([](Hwnd dlg) { click(dlg, RS_DONE); },
        [&](Hwnd dlg) {
            click(dlg, SB_START);
            // Lets the messages caused by Start be handled before the button text and the state
            // are read.
            pumpMessages();
            standbyWhileCounting = transport.standbyState;
            buttonWhileCounting = itemText(dlg, SB_START);
            left.push_back(record.countOff);
            // The count is sampled once before the first beat and once after each, which gives
            // eight values. The limit of 20 keeps a count that stops falling from hanging the
            // test.
            while (record.countOff != 0 && left.size() < 20) {
                beat();
                left.push_back(record.countOff);
            }
            pumpMessages();
            buttonRolling = itemText(dlg, SB_START);
            EXPECT_EQ(transport.standbyState.load(), 0);
            // Once the count reaches 0 the standby state is cleared and the start command for a
            // plain record take is in place.
            EXPECT_EQ(record.pendingStart.load(), MPU_RECORD_START);
        });
    EXPECT_EQ(left, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(standbyWhileCounting, 2);
    // The space after the first escape is needed: a hex escape takes in every hex digit that
    // follows, so the C of Counting would otherwise become part of it.
    EXPECT_EQ(buttonWhileCounting, "\xAF Counting \xAE");
    EXPECT_EQ(buttonRolling, "\xAF Rolling \xAE");
}

// A user who switches the click off in Standby gets no count-off.
TEST_F(RecordDialogsTest, WithTheClickOffStartRecordingRollsAtOnce) {
    settings.leadIn = 4;
    watchSends();
    arm([](Hwnd dlg) { click(dlg, RS_DONE); },
        [&](Hwnd dlg) {
            // Has to happen inside Standby, since the take itself turns the click on. With a
            // lead-in of 4 still set, it is the click alone that decides that nothing is counted.
            setMetronome(false);
            click(dlg, SB_START);
            EXPECT_EQ(transport.standbyState.load(), 0);
            EXPECT_EQ(record.countOff.load(), 0);
            EXPECT_EQ(record.pendingStart.load(), MPU_RECORD_START);
            // The record start command is already out although no clock message has been
            // dispatched.
            EXPECT_TRUE(has(sent(), "cmd 22"));
        });
}

TEST_F(RecordDialogsTest, ScriptedAnswersFillTheDialogAsAUserWould) {
    RecordAnswers a;
    a.track = 3;
    a.measures = 2;
    a.repeats = 1;
    // One 16-bit mask covers all channels: the low byte 0x01 ends up in inputChannels[0] and the
    // high byte 0x02, channel 10, in inputChannels[1].
    a.channels = 0x0201;  // channels 1 and 10
    a.startAtOnce = true;
    // Answers true the first time it is asked, so the take is ended as soon as the script may stop
    // it and the test does not wait for music.
    a.stop = [] { return true; };
    settings.leadIn = 0;  // the take's click counts no bars off: Start rolls at once
    watchSends();
    // Installed directly rather than through arm(), because answerRecordDialog handles both
    // dialogs by id and this take is an overdub.
    backend->modalScript = [&](Hwnd dlg, uint16_t id) { answerRecordDialog(dlg, id, a); };
    takeWithDialogs(MODE_OVERDUB);
    backend->modalScript = nullptr;
    EXPECT_EQ(record.recordTrack.load(), 3);
    EXPECT_EQ(record.recordLength.load(), 2);
    EXPECT_EQ(record.recordRepeats.load(), 1);
    EXPECT_EQ(settings.inputChannels[0].load(), 0x01);
    EXPECT_EQ(settings.inputChannels[1].load(), 0x02);
    const std::string s = sent();
    EXPECT_TRUE(has(s, "cmd EE")) << s;
    EXPECT_TRUE(has(s, "cmd 2A")) << s;  // overdub rolled
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
}

// Bulk dump is refused while the transport plays or a take is armed. When idle it opens one
// window, and asking again keeps that window instead of making a second.
TEST_F(RecordDialogsTest, BulkDumpOpensOneDialogAndNotWhileATakeIsArmed) {
    struct Case {
        const char* name;
        uint8_t mode, standby;
        bool opens;
    } cases[] = {
        {"idle", MODE_IDLE, 0, true},
        {"playing", MODE_PLAY, 0, false},
        {"a take armed", MODE_IDLE, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        transport.transportMode = c.mode;
        transport.standbyState = c.standby;
        play.stopRequest = false;
        openSysExDialog();
        EXPECT_EQ(appWindows.sysex != 0, c.opens);
        // A refused case has no window, so the checks below would have nothing to look at.
        if (!c.opens) continue;
        const Hwnd first = appWindows.sysex;
        EXPECT_EQ(items(first, SX_REQUEST).size(), 9u);
        EXPECT_EQ(listSelection(windowFromId(first, SX_REQUEST)), 0);
        EXPECT_EQ(itemText(first, SX_TRACK), "1");
        openSysExDialog();
        EXPECT_EQ(appWindows.sysex, first) << "only one can exist";
        userClose(first);
        // The window is looked up after the queue is drained, so a close that finishes through
        // messages has been carried out.
        pumpMessages();
        EXPECT_FALSE(isWindow(first));
        EXPECT_EQ(appWindows.sysex, 0u);
    }
    transport.transportMode = MODE_IDLE;
    transport.standbyState = 0;
}

// Remote control: the matcher's decisions and what it posts.

EventRecord event(uint8_t status, uint8_t data1, uint8_t data2) {
    EventRecord e;
    e.status = status;
    e.lastStatus = status;
    // Status 0x9B splits into kind 0x90 and channel 0x0B, the twelfth channel, so the matcher can
    // compare the kind without the channel.
    e.kind = uint8_t(status & 0xF0);
    e.channel = uint8_t(status & 0x0F);
    e.data1 = data1;
    e.data2 = data2;
    // The length counts the status byte: program change and channel pressure carry one data byte,
    // the other channel messages two.
    e.length = (e.kind == 0xC0 || e.kind == 0xD0) ? 2 : 3;
    return e;
}

class RemoteTest : public RecordDialogsTest {
protected:
    void SetUp() override {
        RecordDialogsTest::SetUp();
        // Has to follow the base SetUp, which clears this handle. The recorder window takes
        // Standby's place, so commands posted to it collect in standbyMessages.
        appWindows.recordStandby = createRecorderWindow(&standbyMessages);
        settings.remoteFlags = 0;  // enabled
    }
    // Returns the command ids a window has received since the last call. It drains the queue
    // first, because the commands are posted, and empties the list afterwards so that the next
    // case starts clean.
    std::vector<uint16_t> commands(std::vector<RecordedMessage>& messages) {
        pumpMessages();
        std::vector<uint16_t> ids;
        for (const RecordedMessage& m : messages)
            if (m.msg == WM_COMMAND) ids.push_back(shortLow(m.mp1));
        messages.clear();
        return ids;
    }
    std::vector<RecordedMessage> standbyMessages;
};

// A result of 8 means the event is used up and not recorded, 0 that it is passed on to the
// recording. Releases of a remote key are used up as well but post no command, so no stray
// note-offs land in the take.
TEST_F(RemoteTest, TheDefaultsDriveTheTransportAndAreNeverRecorded) {
    using Ids = std::vector<uint16_t>;
    struct Case {
        const char* name;
        // In MODE_RECORD, standby 1 is armed, 2 is counting off and 0 is rolling. Note 40 starts
        // the take in the first state and stops it in the other two. Ordinary notes are kept from
        // the last count-off beat on, when countOff is 1.
        uint8_t mode, standby, countOff;
        EventRecord e;
        int result;
        Ids main, standbyCommands;
    } cases[] = {
        {"note 36 on channel 1 plays", MODE_IDLE, 0, 0, event(0x90, 36, 100), 8, {BTN_PLAY}, {}},
        {"note 36 on channel 12 plays", MODE_IDLE, 0, 0, event(0x9B, 36, 1), 8, {BTN_PLAY}, {}},
        {"its release (velocity 0) does nothing", MODE_RECORD, 0, 0, event(0x90, 36, 0), 8, {}, {}},
        {"its note-off does nothing", MODE_RECORD, 0, 0, event(0x85, 36, 64), 8, {}, {}},
        {"note 38 re-takes", MODE_IDLE, 0, 0, event(0x90, 38, 64), 8, {BTN_RETAKE}, {}},
        {"note 40 pauses while idle", MODE_IDLE, 0, 0, event(0x90, 40, 64), 8, {BTN_PAUSE}, {}},
        {"note 40 in standby starts the take", MODE_RECORD, 1, 0, event(0x90, 40, 64), 8, {}, {SB_START}},
        {"note 40 in the count-off stops it", MODE_RECORD, 2, 5, event(0x90, 40, 64), 8, {}, {SB_STOP}},
        {"note 40 while rolling stops", MODE_RECORD, 0, 0, event(0x90, 40, 64), 8, {}, {SB_STOP}},
        {"a remote note while recording is not recorded", MODE_OVERDUB, 0, 0, event(0x90, 36, 64), 8, {BTN_PLAY}, {}},
        {"another note while rolling is recorded", MODE_RECORD, 0, 0, event(0x90, 37, 64), 0, {}, {}},
        {"another note in the last count-off beat is recorded", MODE_RECORD, 2, 1, event(0x90, 37, 64), 0, {}, {}},
        {"another note earlier in the count-off is not", MODE_RECORD, 2, 3, event(0x90, 37, 64), 8, {}, {}},
        {"another note while armed is not", MODE_RECORD, 1, 0, event(0x90, 37, 64), 8, {}, {}},
        {"another note while idle is not", MODE_IDLE, 0, 0, event(0x90, 37, 64), 8, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.transportMode = c.mode;
        transport.standbyState = c.standby;
        record.countOff = c.countOff;
        mainMessages.clear();
        EXPECT_EQ(matchRemoteEvent(c.e), c.result);
        EXPECT_EQ(commands(mainMessages), c.main);
        EXPECT_EQ(commands(standbyMessages), c.standbyCommands);
    }
}

// Disabled, the remote keys are the musician's keys: kick, snare and bass notes are recorded.
TEST_F(RemoteTest, DisabledRemoteControlTriggersNothingAndUsesUpNothing) {
    settings.remoteFlags = REMOTE_DISABLED;
    transport.transportMode = MODE_RECORD;
    // Checks each default remote key as note-on, as note-on with velocity 0 and as note-off, since
    // a lost release would leave a hanging note in the take.
    for (uint8_t note : {36, 38, 40}) {
        EXPECT_EQ(matchRemoteEvent(event(0x90, note, 64)), 0) << "note on " << int(note);
        EXPECT_EQ(matchRemoteEvent(event(0x90, note, 0)), 0) << "release " << int(note);
        EXPECT_EQ(matchRemoteEvent(event(0x80, note, 64)), 0) << "note off " << int(note);
    }
    EXPECT_EQ(matchRemoteEvent(event(0x90, 41, 64)), 0);
    EXPECT_TRUE(commands(mainMessages).empty());
    EXPECT_TRUE(commands(standbyMessages).empty());
}

TEST_F(RemoteTest, ACapturedControllerMatchesOnlyItsValue) {
    settings.remoteFlags = 0;
    std::string text, captureText;
    bool doneEnabledWhileWaiting = true;
    settingsChanged = 0;
    backend->modalScript = [&](Hwnd dlg, uint16_t id) {
        if (id != DLG_REMOTE) return;
        EXPECT_EQ(transport.transportMode.load(), MODE_LEARN);
        // Picks the third function, index 2 in the remote settings; the end of the test shows that
        // it posts BTN_PAUSE.
        click(dlg, RC_PLAY + 2);
        click(dlg, RC_CAPTURE);
        captureText = itemText(dlg, RC_CAPTURE);
        doneEnabledWhileWaiting = isWindowEnabled(windowFromId(dlg, RC_DONE));
        EXPECT_EQ(matchRemoteEvent(event(0xB3, 64, 127)), 8);  // the input side, on its own thread in use
        // The second event arrives before the dialog has handled the first. It must not replace
        // the captured value, so the text below still reads 127.
        EXPECT_EQ(matchRemoteEvent(event(0xB3, 64, 0)), 8);    // no longer armed: learning uses it up
        // The matcher does not update the dialog directly; the new text and the re-enabled buttons
        // appear once the messages are handled.
        pumpMessages();
        text = itemText(dlg, RC_TEXT_FIRST + 2);
        EXPECT_EQ(itemText(dlg, RC_CAPTURE), "Capture");
        EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, RC_DONE)));
        click(dlg, RC_DONE);
        pumpMessages();
    };
    runRemoteSetup(appWindows.main);
    backend->modalScript = nullptr;
    EXPECT_EQ(captureText, "\xAF waiting for MIDI event \xAE");
    EXPECT_FALSE(doneEnabledWhileWaiting);
    EXPECT_EQ(text, "Sustain: 127");
    EXPECT_EQ(std::string(settings.remoteText[2]), "Sustain: 127");
    // Captured on 0xB3 but stored without its channel, which is why 0xB9 triggers the function
    // further down.
    EXPECT_EQ(settings.remoteEvent[2][0].load(), 0xB0);
    EXPECT_EQ(settings.remoteEvent[2][1].load(), 64);
    EXPECT_EQ(settings.remoteEvent[2][2].load(), 127);
    EXPECT_EQ(settings.remoteFunction.load(), 2);
    EXPECT_EQ(settingsChanged.load(), 1);
    EXPECT_EQ(transport.transportMode.load(), MODE_IDLE);
    mainMessages.clear();
    EXPECT_EQ(matchRemoteEvent(event(0xB0, 64, 0)), 8);  // idle: nothing is recorded anyway
    EXPECT_TRUE(commands(mainMessages).empty());
    EXPECT_EQ(matchRemoteEvent(event(0xB9, 64, 127)), 8);
    EXPECT_EQ(commands(mainMessages), std::vector<uint16_t>{BTN_PAUSE});
    // Recording mode is needed for this check: while idle an event that matches nothing also
    // returns 8, as the value 0 did above.
    transport.transportMode = MODE_RECORD;
    EXPECT_EQ(matchRemoteEvent(event(0xB0, 64, 100)), 0) << "another value is recorded";
}

TEST_F(RemoteTest, DisableRemoteControlSendsTheInputCommandsAndGuardsCapture) {
    watchSends();
    backend->modalScript = [&](Hwnd dlg, uint16_t) {
        EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, RC_CAPTURE)));
        // The box takes effect at once: the flag and the Capture button have changed before Done
        // is clicked.
        click(dlg, RC_DISABLE);
        EXPECT_EQ(queryCheck(dlg, RC_DISABLE), 1);
        EXPECT_FALSE(isWindowEnabled(windowFromId(dlg, RC_CAPTURE)));
        EXPECT_TRUE(settings.remoteFlags & REMOTE_DISABLED);
        click(dlg, RC_DISABLE);
        EXPECT_EQ(queryCheck(dlg, RC_DISABLE), 0);
        EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, RC_CAPTURE)));
        EXPECT_FALSE(settings.remoteFlags & REMOTE_DISABLED);
        click(dlg, RC_DONE);
        pumpMessages();
    };
    runRemoteSetup(appWindows.main);
    backend->modalScript = nullptr;
    // Comparing the whole log shows one command for disabling, one for enabling, in that order,
    // and nothing further from Done.
    EXPECT_EQ(sent(), "cmd 8A cmd 8B");
}

// Octaves are note / 12 - 2: 36 gives 1, hence C1, and 127 gives 10 remainder 7, hence G8. The
// controller text with value 100 is exactly 17 characters, so it tests the limit itself.
TEST(RemoteEventText, DescriptionsFitInSeventeenCharacters) {
    struct Case {
        uint8_t status, data1, data2, length;
        const char* text;
    } cases[] = {
        {0x90, 36, 64, 3, "C1/36 V64"},
        {0x80, 127, 0, 3, "G8/127 V0"},
        {0xB0, 64, 127, 3, "Sustain: 127"},
        {0xB0, 100, 100, 3, "Gen'l control:100"},  // the value stays whole
        {0xB0, 2, 127, 3, "Breath Cont: 127"},
        {0xC0, 99, 0, 2, "Pgm:99"},
        {0xE0, 127, 127, 3, "LSB:127 MSB:127"},
        {0xA0, 60, 100, 3, "Note:60 PV:100"},
    };
    for (const Case& c : cases) {
        const std::string text = remoteEventText(c.status, c.data1, c.data2, c.length);
        EXPECT_EQ(text, c.text);
        EXPECT_LE(text.size(), 17u);
    }
}

}  // namespace

}  // namespace vrl::test
