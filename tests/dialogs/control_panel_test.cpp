// The control panel on the headless backend: bars, lists, entries, check boxes and buttons.
#include "devlink/engine_sink.h"
#include "dialogs/control_panel.h"

#include "dialog_fixture.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"

namespace vrl::test {

namespace {

// Opens the control panel and works its controls as a user would, then checks the song, play and
// transport values behind them, the texts shown and the commands sent. Changes are tested in both
// directions: a control must change the shared state, and a state changed elsewhere must reach the
// controls after UM_MEASURE or UM_REFRESH. The window handle comes from appWindows.controlPanel,
// which goes back to 0 when the panel closes, so tests that need a newly built panel close the old
// one first.
class ControlPanelTest : public DialogFixture {
protected:
    Hwnd open() {
        openControlPanel();
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_NE(appWindows.controlPanel, 0u);
        return appWindows.controlPanel;
    }
    // pos matters for slider tracking, where the caller gives the new position; line and page
    // steps leave it at 0.
    static void scroll(Hwnd dlg, uint16_t bar, uint16_t command, int32_t pos = 0) {
        userScroll(windowFromId(dlg, bar), command, pos);
    }
    // Picks an entry by its text, so tests do not depend on list positions. A text that is not in
    // the list selects nothing, and the check after it then sees the old value.
    static void select(Hwnd dlg, uint16_t list, const std::string& text) {
        Hwnd l = windowFromId(dlg, list);
        for (int32_t i = 0; i < listCount(l); ++i)
            if (listItemText(l, i) == text) userSelect(l, i);
    }
};

TEST_F(ControlPanelTest, BarsPageWithinTheirRangesAndShowTheirValues) {
    struct Case {
        uint16_t bar;
        int start;
        uint16_t command;
        int expected;
        uint16_t text;
    };
    const Case cases[] = {
        {CP_TEMPO_BAR, 245, SB_PAGEDOWN, 250, CP_TEMPO_TEXT},
        {CP_TEMPO_BAR, 45, SB_PAGEUP, 40, CP_TEMPO_TEXT},
        {CP_TEMPO_BAR, 100, SB_LINEDOWN, 101, CP_TEMPO_TEXT},
        {CP_TRANSPOSE_BAR, 30, SB_PAGEDOWN, 36, CP_TRANSPOSE_TEXT},
        {CP_TRANSPOSE_BAR, -30, SB_PAGEUP, -36, CP_TRANSPOSE_TEXT},
        {CP_VELOCITY_BAR, 45, SB_PAGEDOWN, 50, CP_VELOCITY_TEXT},
        {CP_VELOCITY_BAR, -10, SB_PAGEUP, -15, CP_VELOCITY_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bar " << c.bar << " from " << c.start);
        // The value is set before the panel opens, so the step starts from what the panel read on
        // opening. Tempo is cast to an unsigned byte because 245 does not fit a signed one, while
        // the other two can be negative.
        if (c.bar == CP_TEMPO_BAR) setSongTempo(uint8_t(c.start));
        if (c.bar == CP_TRANSPOSE_BAR) setTranspose(int8_t(c.start));
        if (c.bar == CP_VELOCITY_BAR) setVelocityAdjust(int8_t(c.start));
        Hwnd dlg = open();
        scroll(dlg, c.bar, c.command);
        int value = c.bar == CP_TEMPO_BAR ? song.tempo : c.bar == CP_TRANSPOSE_BAR ? song.transpose : song.velocityAdjust;
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(itemText(dlg, c.text), std::to_string(c.expected));
        // Closing is part of the case: openControlPanel keeps a panel that is already open, so the
        // next case would otherwise work on this one.
        send(dlg, WM_CLOSE);
        EXPECT_EQ(appWindows.controlPanel, 0u);
    }
}

TEST_F(ControlPanelTest, TempoTrackingRedrawsTheMainWindowAndRetimes) {
    Hwnd dlg = open();
    mainMessages.clear();
    scroll(dlg, CP_TEMPO_BAR, SB_SLIDERTRACK, 180);
    EXPECT_EQ(song.tempo, 180);
    // 60000 / 180 is an integer division, so the expected length is 333 ms and not 333.33.
    EXPECT_FLOAT_EQ(songTiming().msPerBeat, 60000 / 180);
    EXPECT_EQ(redraws(), std::vector<uint32_t>{REDRAW_MEASURE});
    // A measure begun shows a tempo changed elsewhere.
    setSongTempo(90);
    send(dlg, UM_MEASURE);
    EXPECT_EQ(scrollPos(windowFromId(dlg, CP_TEMPO_BAR)), 90);
    EXPECT_EQ(itemText(dlg, CP_TEMPO_TEXT), "90");
    // A tempo change played shows the tempo in force; a step of the bar goes on from it and sets
    // the song's tempo, which is in force again.
    setPlayTempo(60);
    send(dlg, UM_MEASURE);
    EXPECT_EQ(itemText(dlg, CP_TEMPO_TEXT), "60");
    EXPECT_EQ(song.tempo, 90);
    scroll(dlg, CP_TEMPO_BAR, SB_LINEDOWN, 0);
    // One step on from the 60 being played, not from the song's own 90, which would give 91.
    EXPECT_EQ(song.tempo, 61);
    EXPECT_EQ(tempoInForce(), 61);
    EXPECT_EQ(itemText(dlg, CP_TEMPO_TEXT), "61");
}

TEST_F(ControlPanelTest, QuantizeGridFollowsTheListAndTheTimebase) {
    setFilter(1);
    // The grid is a whole note, four beats of timebase ticks, divided by the list's fraction and
    // rounded down: 4 * 120 / 6 = 80, 4 * 100 / 32 = 12.5 gives 12, and 4 * 96 / 12 = 32. OFF
    // gives 0.
    struct Case {
        uint16_t timebase;
        const char* item;
        uint16_t grid;
    } const cases[] = {{120, "1/6", 80}, {100, "1/32", 12}, {120, "OFF", 0}, {96, "1/12", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        setTimebase(c.timebase);
        Hwnd dlg = open();
        select(dlg, CP_QUANTIZE, c.item);
        EXPECT_EQ(play.quantizeGrid, c.grid);
        EXPECT_EQ(song.filter, 1) << "quantize leaves the filter alone";
        send(dlg, WM_CLOSE);
    }
    // A new timebase takes the grid along at once.
    setTimebase(120);
    Hwnd dlg = open();
    select(dlg, CP_QUANTIZE, "1/16");
    EXPECT_EQ(play.quantizeGrid, 30);
    edit(dlg, CP_TIMEBASE, "480");
    // The entry is read when it loses the focus; typing alone changes nothing. The chosen index
    // stays 5 and the grid is worked out again from it: 4 * 480 / 16 = 120.
    focusLost(dlg, CP_TIMEBASE);
    EXPECT_EQ(song.timebase, 480);
    EXPECT_EQ(play.quantizeGrid, 120);
    EXPECT_EQ(song.quantizeIndex, 5);
}

TEST_F(ControlPanelTest, MeterSetsBeatsPerMeasure) {
    Hwnd dlg = open();
    EXPECT_EQ(items(dlg, CP_METER).size(), 8u);
    EXPECT_EQ(items(dlg, CP_METER).front(), "2/4");
    select(dlg, CP_METER, "3/4");
    EXPECT_EQ(song.beatsPerMeasure, 3);
    EXPECT_EQ(songTiming().ticksPerMeasure, 3 * song.timebase);
}

TEST_F(ControlPanelTest, TimebaseOutOfRangeKeepsTheOldValueAndRefocuses) {
    Hwnd dlg = open();
    // 40 lies below the range, 481 is one past its end, and the last two hold no number.
    for (const char* text : {"40", "481", "abc", ""}) {
        SCOPED_TRACE(text);
        // Clears the boxes of the pass before, so the text checked below belongs to this entry.
        clearScriptedBoxes();
        edit(dlg, CP_TIMEBASE, text);
        focusLost(dlg, CP_TIMEBASE);
        EXPECT_EQ(song.timebase, 120);
        EXPECT_EQ(lastBoxText(), "Time Base must be in the range of 48 to 480, please...");
        // The focus is checked only after the waiting messages have run.
        pumpMessages();
        EXPECT_EQ(focusWindow(), windowFromId(dlg, CP_TIMEBASE));
    }
}

TEST_F(ControlPanelTest, ExternalControlCyclesThroughThreeStates) {
    Hwnd dlg = open();
    watchSends();
    click(dlg, CP_EXTERNAL);
    EXPECT_EQ(transport.externalControl, 1);
    EXPECT_TRUE(song.songFlags & SONG_EXTERNAL_CONTROL);
    EXPECT_EQ(queryCheck(dlg, CP_EXTERNAL), 1);
    // sent() returns what went out since the previous call, so each click is judged by its own
    // commands.
    std::string first = sent();
    EXPECT_EQ(first.find("cmd 82"), std::string::npos) << first;
    EXPECT_NE(first.find("cmd 91"), std::string::npos) << "the reset selects the external-control mode: " << first;
    click(dlg, CP_EXTERNAL);
    EXPECT_EQ(transport.externalControl, 2);
    EXPECT_EQ(queryCheck(dlg, CP_EXTERNAL), 2);
    EXPECT_FALSE(isWindowEnabled(windowFromId(dlg, CP_TEMPO_BAR))) << "the external device sets the tempo";
    // rfind with position 0 tests the start of the text: this command must come first.
    EXPECT_EQ(sent().rfind("cmd 82", 0), 0u);
    click(dlg, CP_EXTERNAL);
    EXPECT_EQ(transport.externalControl, 0);
    EXPECT_FALSE(song.songFlags & SONG_EXTERNAL_CONTROL);
    EXPECT_EQ(queryCheck(dlg, CP_EXTERNAL), 0);
    EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, CP_TEMPO_BAR)));
    std::string third = sent();
    EXPECT_EQ(third.rfind("cmd 80", 0), 0u) << third;
    EXPECT_NE(third.find("cmd 90"), std::string::npos) << third;
}

TEST_F(ControlPanelTest, ExternalControlIsRefusedWhilePlaying) {
    Hwnd dlg = open();
    transport.transportMode = MODE_PLAY;
    click(dlg, CP_EXTERNAL);
    // Only the mode variable was set, no playback was started, so putting it back is enough to end
    // the pretence.
    transport.transportMode = MODE_IDLE;
    EXPECT_EQ(transport.externalControl, 0);
    EXPECT_EQ(queryCheck(dlg, CP_EXTERNAL), 0);
    EXPECT_EQ(lastBoxText(), "Sorry, I can't do this right now...");
}

TEST_F(ControlPanelTest, PlayRangeEntries) {
    Hwnd dlg = open();
    EXPECT_EQ(itemText(dlg, CP_START), "1");
    EXPECT_EQ(itemText(dlg, CP_MEASURES), "9999");
    focusGained(dlg, CP_MEASURES);
    EXPECT_TRUE(play.startChanged);
    edit(dlg, CP_MEASURES, "9999");
    focusLost(dlg, CP_MEASURES);
    // The end is the measure after the last one played: start plus count, here 1 + 9999, and
    // further down 5 + 3 = 8.
    EXPECT_EQ(transport.endMeasure, 10000);
    send(dlg, UM_REFRESH);
    EXPECT_EQ(itemText(dlg, CP_MEASURES), "9999");

    edit(dlg, CP_START, "5");
    edit(dlg, CP_MEASURES, "3");
    // Leaving the start entry takes over both entries, since the end depends on the two together.
    focusLost(dlg, CP_START);
    EXPECT_EQ(play.startMeasure, 5);
    EXPECT_EQ(transport.endMeasure, 8);

    edit(dlg, CP_START, "10000");
    focusLost(dlg, CP_START);
    EXPECT_EQ(play.startMeasure, 5);
    EXPECT_EQ(lastBoxText(), "Starting Measure must be in the range of 1 to 9999, please...");

    click(dlg, CP_RESET);
    EXPECT_EQ(play.startMeasure, 1);
    // Reset stores 9999 itself and not 1 + 9999; the entry shows 9999 in both cases.
    EXPECT_EQ(transport.endMeasure, 9999);
    EXPECT_FALSE(play.positioned);
    EXPECT_EQ(itemText(dlg, CP_START), "1");
    EXPECT_EQ(itemText(dlg, CP_MEASURES), "9999");
}

TEST_F(ControlPanelTest, TrackBoxesAndAllButtons) {
    setActiveTracks(0xFFFF);
    setEnabledTracks(0);
    Hwnd dlg = open();
    // Box n stands for bit n - 1: box 3 sets 0x0004, and box 16 below clears 0x8000 and leaves
    // 0x7FFF.
    click(dlg, CP_SOLO_ALL + 3);
    EXPECT_EQ(play.soloMask, 0x0004);
    click(dlg, CP_ACTIVE_ALL + 16);
    EXPECT_EQ(song.activeTracks, 0x7FFF);
    EXPECT_TRUE(play.startChanged);
    click(dlg, CP_ENABLE_ALL + 1);
    EXPECT_EQ(song.enabledTracks, 0x0001);
    // With only some tracks on, the All button turns every track on; pressed again with all of
    // them on, it clears them.
    click(dlg, CP_SOLO_ALL);
    EXPECT_EQ(play.soloMask, 0xFFFF);
    click(dlg, CP_SOLO_ALL);
    EXPECT_EQ(play.soloMask, 0);
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(queryCheck(dlg, uint16_t(CP_SOLO_ALL + k)), 0);
    click(dlg, CP_ENABLE_ALL);
    EXPECT_EQ(song.enabledTracks, 0xFFFF);
    EXPECT_EQ(queryCheck(dlg, CP_ENABLE_ALL + 9), 1);
}

TEST_F(ControlPanelTest, OptionBoxesAndFilter) {
    Hwnd dlg = open();
    EXPECT_EQ(queryCheck(dlg, CP_FILTER_ALL), 1);
    click(dlg, CP_LEVELING);
    EXPECT_TRUE(song.songFlags & SONG_VELOCITY_LEVELING);
    click(dlg, CP_LOOP);
    EXPECT_TRUE(settings.options & OPTION_LOOP);
    // Still one after two clicks: leveling is kept in the song's flags, and only the loop option
    // counts as a changed setting.
    EXPECT_EQ(settingsChanged, 1);
    click(dlg, CP_EIGHTH);
    EXPECT_EQ(metronome.eighthClick, 2);
    click(dlg, CP_EIGHTH);
    EXPECT_EQ(metronome.eighthClick, 1);
    watchSends();
    click(dlg, CP_FILTER_PROGRAM);
    EXPECT_EQ(song.filter, 3);
    EXPECT_EQ(sent(), "cmd 86");
    click(dlg, CP_FILTER_NONE);
    EXPECT_EQ(song.filter, 1);
    EXPECT_EQ(sent(), "cmd 87");
    // Changed behind the panel's back while the None button is the one checked, so the refresh has
    // to clear that button as well as set the new one.
    setFilter(3);
    send(dlg, UM_REFRESH);
    EXPECT_EQ(queryCheck(dlg, CP_FILTER_PROGRAM), 1);
    EXPECT_EQ(queryCheck(dlg, CP_FILTER_NONE), 0) << "one filter button at a time";
    EXPECT_EQ(queryCheck(dlg, CP_FILTER_ALL), 0);
}

TEST_F(ControlPanelTest, TransportButtonsSendTheMainWindowItsCommands) {
    Hwnd dlg = open();
    mainMessages.clear();
    for (uint16_t id : {CP_PLAY, CP_PAUSE, CP_RETAKE, CP_SYS_RESET, CP_NOTES_OFF}) click(dlg, id);
    // The commands must arrive in the order of the clicks. Help does not go this way; the backend
    // records its panel.
    EXPECT_EQ(mainCommands(), (std::vector<uint16_t>{207, 205, 202, 200, 201}));
    click(dlg, CP_HELP);
    EXPECT_EQ(backend->helpPanels.back(), HELP_CONTROL_PANEL);
}

TEST_F(ControlPanelTest, OnlyOnePanelAndRefreshShowsTheSong) {
    Hwnd dlg = open();
    openControlPanel();
    EXPECT_EQ(appWindows.controlPanel, dlg);
    setSongTempo(77);
    setTranspose(-5);
    setVelocityAdjust(20);
    setTimebase(96);
    setBeatsPerMeasure(6);
    setQuantizeIndex(3);
    setSoloMask(0x8000);
    send(dlg, UM_REFRESH);
    EXPECT_EQ(itemText(dlg, CP_TEMPO_TEXT), "77");
    // Bars count from 0, so the lowest value is added: -5 + 36 = 31 for transpose and 20 + 15 = 35
    // for velocity. The meter list starts at two beats, which puts six beats at index 4.
    EXPECT_EQ(scrollPos(windowFromId(dlg, CP_TRANSPOSE_BAR)), 31);
    EXPECT_EQ(scrollPos(windowFromId(dlg, CP_VELOCITY_BAR)), 35);
    EXPECT_EQ(itemText(dlg, CP_TIMEBASE), "96");
    EXPECT_EQ(listSelection(windowFromId(dlg, CP_METER)), 4);
    EXPECT_EQ(listSelection(windowFromId(dlg, CP_QUANTIZE)), 3);
    EXPECT_EQ(queryCheck(dlg, CP_SOLO_ALL + 16), 1);
    EXPECT_EQ(items(dlg, CP_QUANTIZE).size(), 8u) << "lists are filled once";
}

}  // namespace

}  // namespace vrl::test
