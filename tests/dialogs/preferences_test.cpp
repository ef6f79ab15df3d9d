// The preferences and Color Options: lead-in, MIDI-Thru, click settings, font and colours.
#include "dialogs/preferences.h"

#include <cstring>

#include "dialog_fixture.h"
#include "ui/app_windows.h"
#include "ui/draw.h"
#include "ui/font_dialog.h"

namespace vrl::test {

namespace {

class PreferencesTest : public DialogFixture {
protected:
    // The font dialog hook and the display font are global, so they are reset before the base
    // fixture takes the windows down; otherwise a later test would inherit them.
    void TearDown() override {
        setFontDialogBackend(nullptr);
        setDisplayFont({});
        DialogFixture::TearDown();
    }
    Hwnd open() {
        openPreferences();
        EXPECT_NE(appWindows.preferences, 0u);
        return appWindows.preferences;
    }
};

// The setting holds twice the number of bars shown: 3 typed is stored as 6, and 6 is shown as 3
// when the dialog opens again. Both ends of the range matter, so 9 is refused and 0 is accepted.
TEST_F(PreferencesTest, LeadInIsStoredTwiceAndRangeChecked) {
    Hwnd dlg = open();
    EXPECT_EQ(itemText(dlg, PF_LEAD_IN), "1");
    edit(dlg, PF_LEAD_IN, "3");
    click(dlg, PF_DONE);
    EXPECT_FALSE(isWindow(dlg));
    EXPECT_EQ(appWindows.preferences, 0u);
    EXPECT_EQ(settings.leadIn, 6);
    EXPECT_EQ(settingsChanged, 1);

    dlg = open();
    EXPECT_EQ(itemText(dlg, PF_LEAD_IN), "3");
    edit(dlg, PF_LEAD_IN, "9");
    click(dlg, PF_DONE);
    EXPECT_EQ(lastBoxText(), "Lead-in bars must be in the range of 0 to 8, please...");
    // A refused value leaves the dialog open with the focus back in the field. The queue is pumped
    // before the focus is read, so a change that was posted has taken effect.
    EXPECT_TRUE(isWindow(dlg));
    pumpMessages();
    EXPECT_EQ(focusWindow(), windowFromId(dlg, PF_LEAD_IN));
    click(dlg, PF_CANCEL);
    EXPECT_FALSE(isWindow(dlg));
    // Cancel drops the 9 that was typed; the value stored by the first Done remains.
    EXPECT_EQ(settings.leadIn, 6);

    dlg = open();
    edit(dlg, PF_LEAD_IN, "0");
    click(dlg, PF_DONE);
    EXPECT_EQ(settings.leadIn, 0);
}

TEST_F(PreferencesTest, MidiThruSendsOmniToEveryChannel) {
    Hwnd dlg = open();
    // Recording starts after the dialog is open, so the expected text begins with what the click
    // sends.
    watchSends();
    click(dlg, PF_MIDI_THRU);
    EXPECT_TRUE(settings.options & OPTION_MIDI_THRU);
    EXPECT_EQ(queryCheck(dlg, PF_MIDI_THRU), 1);
    EXPECT_EQ(settingsChanged, 1);
    std::string expected = "cmd 89";
    char part[40];
    // One message for each of the 16 channels, with the channel in the low digit of the status
    // byte: for c = 10 the part is " cmd D7 BA 7D 00 |". In the MIDI standard controller 7D turns
    // omni mode on and 7C turns it off.
    for (int c = 0; c < 16; ++c) {
        std::snprintf(part, sizeof part, " cmd D7 B%X 7D 00 |", c);
        expected += part;
    }
    expected += " cmd B9";
    std::string on = sent();
    // Only the beginning is compared; whatever follows the last expected command is left open.
    EXPECT_EQ(on.substr(0, expected.size()), expected);

    click(dlg, PF_MIDI_THRU);
    EXPECT_FALSE(settings.options & OPTION_MIDI_THRU);
    std::string off = sent();
    EXPECT_EQ(off.rfind("cmd 88 cmd D7 B0 7C 00 |", 0), 0u) << off;

    // The main window's F2 sends the same notification.
    send(dlg, WM_CONTROL, mpFromShorts(PF_MIDI_THRU, BN_CLICKED));
    EXPECT_TRUE(settings.options & OPTION_MIDI_THRU);

    // Play mode lasts just for this click. The option and the check box must both stay on, so a
    // refused click may not leave the box showing the opposite.
    transport.transportMode = MODE_PLAY;
    click(dlg, PF_MIDI_THRU);
    transport.transportMode = MODE_IDLE;
    EXPECT_TRUE(settings.options & OPTION_MIDI_THRU) << "refused while busy";
    EXPECT_EQ(queryCheck(dlg, PF_MIDI_THRU), 1);
}

TEST_F(PreferencesTest, ClickSoundChoiceEnablesItsSpinButtons) {
    // Cleared before the dialog opens, because the buttons and the enabled state are set up from
    // the options at that point.
    settings.options &= uint8_t(~OPTION_MIDI_CLICK);
    Hwnd dlg = open();
    EXPECT_EQ(queryCheck(dlg, PF_SPEAKER), 1);
    EXPECT_FALSE(isWindowEnabled(windowFromId(dlg, PF_NOTE)));
    EXPECT_FALSE(isWindowEnabled(windowFromId(dlg, PF_CHANNEL)));
    // The duration stays enabled with the speaker chosen, while the note and channel apply to the
    // MIDI click alone.
    EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, PF_DURATION)));
    EXPECT_EQ(itemText(dlg, PF_NOTE_NAME), "A1");
    EXPECT_EQ(settingsChanged, 0) << "the start's spin values change nothing";

    click(dlg, PF_MIDI_CLICK);
    EXPECT_TRUE(settings.options & OPTION_MIDI_CLICK);
    EXPECT_TRUE(isWindowEnabled(windowFromId(dlg, PF_NOTE)));
    EXPECT_EQ(settingsChanged, 1);

    userSpin(windowFromId(dlg, PF_NOTE), 60);
    EXPECT_EQ(settings.clickNote, 60u);
    // Note names count middle C, number 60, as C3: 60 / 12 is 5, less 2 gives octave 3.
    EXPECT_EQ(itemText(dlg, PF_NOTE_NAME), "C3");
    // Values outside the limits are pulled to the nearest one: 99 becomes channel 16, and a
    // duration of 0 becomes 1.
    userSpin(windowFromId(dlg, PF_CHANNEL), 99);
    EXPECT_EQ(settings.clickChannel, 16u) << "the spin button keeps its limits";
    userSpin(windowFromId(dlg, PF_DURATION), 0);
    EXPECT_EQ(settings.clickDuration, 1u);

    click(dlg, PF_SPEAKER);
    EXPECT_FALSE(settings.options & OPTION_MIDI_CLICK);
    EXPECT_FALSE(isWindowEnabled(windowFromId(dlg, PF_CHANNEL)));
}

// This flag belongs to the song and not to the settings, so clearing the song resets it. The open
// dialog has to follow, which is checked once the queue has been pumped.
TEST_F(PreferencesTest, MeasureTimingFlagAndRefresh) {
    Hwnd dlg = open();
    click(dlg, PF_NO_MEASURE_TIMING);
    EXPECT_TRUE(song.songFlags & SONG_NO_MEASURE_CHECK);
    clearSong();  // tells the open preferences to refresh
    pumpMessages();
    EXPECT_EQ(queryCheck(dlg, PF_NO_MEASURE_TIMING), 0);
}

// The list position is the stored colour plus 3, as the list starts with the value -3: entry 18
// stores 15, entry 0 stores -3, and a stored 2 selects entry 5.
TEST_F(PreferencesTest, ColourOptionsStoreTheChosenIndex) {
    Hwnd dlg = open();
    std::vector<std::string> list;
    // The script runs while the click on the colours button is being handled, so the locals it
    // captures by reference are still alive. Its last click ends the modal dialog.
    backend->modalScript = [&](Hwnd colours, uint16_t id) {
        EXPECT_EQ(id, DLG_COLOURS);
        list = items(colours, CO_LIST);
        Hwnd combo = windowFromId(colours, CO_LIST);
        userSelect(combo, 5);
        EXPECT_EQ(settings.editorMeasureLine, 2) << "no target chosen yet";
        click(colours, CO_MEASURE_LINE);
        EXPECT_EQ(listSelection(combo), 5) << "Red, the stored colour";
        userSelect(combo, 18);
        EXPECT_EQ(settings.editorMeasureLine, 15);
        click(colours, CO_MAIN_BACKGROUND);
        EXPECT_EQ(listSelection(combo), 3);
        userSelect(combo, 0);
        EXPECT_EQ(settings.mainBackground, -3);
        click(colours, CO_DONE);
    };
    click(dlg, PF_COLOURS);
    // Nineteen entries cover the values -3 to 15. The assertion also guards the two accesses below
    // it.
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list.front(), "Default");
    EXPECT_EQ(list[18], "Pale gray");
    EXPECT_EQ(settingsChanged, 0) << "Done keeps the colours for this run only";
    EXPECT_TRUE(windowRecord(appWindows.main)->invalid) << "the main window repaints in the new colour";

    backend->modalScript = [&](Hwnd colours, uint16_t) { click(colours, CO_KEEP); };
    click(dlg, PF_COLOURS);
    EXPECT_EQ(settingsChanged, 1);
}

TEST_F(PreferencesTest, FontIsKeptInTheSettingsAndUsedForTheDisplay) {
    // Static, so the lambda can fill them without capturing anything.
    static std::string askedTitle;
    static FontChoice offered;
    setFontDialogBackend([](Hwnd, const char* title, FontChoice& c) {
        askedTitle = title;
        offered = c;
        // Plays the user's part: it notes what was offered, puts in a choice and returns true for
        // accepted.
        c = FontChoice{"DejaVu Sans Mono", 14, true, false};
        return true;
    });
    Hwnd dlg = open();
    click(dlg, PF_FONTS);
    EXPECT_EQ(askedTitle, "Vorlane/2 Font Selection");
    EXPECT_TRUE(offered.family.empty()) << "no font chosen before";
    FontAttributes a = fontAttributes(settings);
    EXPECT_NE(a.recordLength, 0);
    EXPECT_STREQ(a.faceName, "DejaVu Sans Mono");
    EXPECT_EQ(displayFont().family, "DejaVu Sans Mono");
    EXPECT_EQ(displayFont().pointSize, 14);
    EXPECT_EQ(settingsChanged, 1);

    // The font survives the settings file and is offered the next time.
    uint8_t image[SETTINGS_SIZE];
    // A round trip through the encoded bytes, with no file involved, shows that the font is part
    // of what gets stored.
    encodeSettings(settings, image);
    SettingsRecord again;
    decodeSettings(image, again);
    EXPECT_STREQ(fontAttributes(again).faceName, "DejaVu Sans Mono");
    // The display font is emptied first, so the name found afterwards can come only from the
    // stored settings.
    setDisplayFont({});
    applyStoredFont();
    EXPECT_EQ(displayFont().family, "DejaVu Sans Mono");
    EXPECT_TRUE(displayFont().bold);
    click(dlg, PF_FONTS);
    EXPECT_EQ(offered.family, "DejaVu Sans Mono");

    // Cancelled: nothing changes.
    setFontDialogBackend([](Hwnd, const char*, FontChoice& c) {
        // The choice is changed although the dialog is cancelled, so the caller has to go by the
        // return value and not by what is in c.
        c.family = "Other";
        return false;
    });
    click(dlg, PF_FONTS);
    EXPECT_STREQ(fontAttributes(settings).faceName, "DejaVu Sans Mono");
}

}  // namespace

}  // namespace vrl::test
