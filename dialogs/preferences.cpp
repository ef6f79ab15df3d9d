// SPECFUNCMsgProc: the preferences dialog; its Color Options part is in colour_options.cpp.
#include "dialogs/preferences.h"

#include <algorithm>

#include <cstring>
#include <string>

#include "devlink/engine_sink.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/colour_options.h"
#include "dialogs/dialog_common.h"
#include "eventeditor/event_line.h"
#include "sequencer/song_values.h"
#include "ui/app_windows.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/cp850.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/font_dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

constexpr uint8_t CC_OMNI_OFF = 124;
constexpr uint8_t CC_OMNI_ON = 125;

// Bits of the stored font's selection word: chooseDisplayFont writes them and storedFont reads
// them back, so the two must agree.
constexpr uint16_t SEL_ITALIC = 0x0001;
constexpr uint16_t SEL_BOLD = 0x0020;
constexpr uint16_t CODE_PAGE = 850;

bool starting = false;  // spin notifications of the start are ignored

// Speaker and MIDI click share this one bit; clear means the speaker.
bool clickOnMidi() { return (settings.options & OPTION_MIDI_CLICK) != 0; }

// Note and channel matter only to a click sent over MIDI; the duration spin stays enabled for both
// kinds.
void enableClickSpins(Hwnd dlg) {
    enableItem(dlg, PF_NOTE, clickOnMidi());
    enableItem(dlg, PF_CHANNEL, clickOnMidi());
}

void showNoteName(Hwnd dlg) { setItemText(dlg, PF_NOTE_NAME, noteName(uint8_t(settings.clickNote & 0x7F), false)); }

// The limits go in before the value, so the value is set against the new range and not the
// previous one.
void setSpin(Hwnd dlg, uint16_t id, int32_t low, int32_t high, int32_t value) {
    Hwnd spin = windowFromId(dlg, id);
    spinSetLimits(spin, low, high);
    spinSetValue(spin, value);
}

// Every control but the lead-in field from the settings and the song.
void showValues(Hwnd dlg) {
    // Filling the spins can send change notifications back to this dialog; the flag makes
    // spinChanged drop them, or showing the values would store them again and mark the settings as
    // changed.
    starting = true;
    setCheck(dlg, PF_NO_MEASURE_TIMING, (song.songFlags & SONG_NO_MEASURE_CHECK) ? 1 : 0);
    setCheck(dlg, PF_MIDI_THRU, (settings.options & OPTION_MIDI_THRU) ? 1 : 0);
    setCheck(dlg, PF_MIDI_CLICK, clickOnMidi() ? 1 : 0);
    setCheck(dlg, PF_SPEAKER, clickOnMidi() ? 0 : 1);
    enableClickSpins(dlg);
    setSpin(dlg, PF_NOTE, 0, 127, int32_t(settings.clickNote));
    setSpin(dlg, PF_CHANNEL, 1, 16, int32_t(settings.clickChannel));
    setSpin(dlg, PF_DURATION, 1, 250, int32_t(settings.clickDuration));
    showNoteName(dlg);
    starting = false;
}

void start(Hwnd dlg) {
    appWindows.preferences = dlg;
    setTextLimit(windowFromId(dlg, PF_LEAD_IN), 3);
    // The setting holds twice the number of bars: a stored 4 shows as 2. The field is filled only
    // here and not in showValues, so a later UM_REFRESH leaves alone what the user is typing.
    setItemInt(dlg, PF_LEAD_IN, settings.leadIn / 2);
    showValues(dlg);
}

// Omni Off (thru off) or Omni On (thru on) on the 16 channels, each as its own channel message.
void sendOmni(uint8_t controller) {
    for (int pair = 0; pair < 16; pair += 2) {
        for (int c = pair; c < pair + 2; ++c) {
            (void)sendCommand(MPU_SEND_CHANNEL_MESSAGE, 0);
            // A control change on channel c + 1: for c = 9 the status byte is 0xB9, channel 10.
            sendByte(uint8_t(0xB0 + c), SEND_QUEUE);
            sendByte(controller, SEND_QUEUE);
            // Only the third byte carries the flush, after the whole message has been queued.
            sendByte(0, SEND_QUEUE_FLUSH);
        }
    }
}

// The new state is worked out from the stored bit, not from the check box. While the transport is
// busy nothing is sent or stored.
void toggleThru(Hwnd dlg) {
    if (isBusy() == 0) {
        bool on = !(settings.options & OPTION_MIDI_THRU);
        if (on) {
            (void)sendCommand(MPU_THRU_ON, 0);
            sendOmni(CC_OMNI_ON);
            // Only the thru bit changes; the click choice lives in the same options value and must
            // survive.
            settings.options.fetch_or(OPTION_MIDI_THRU);
        } else {
            (void)sendCommand(MPU_THRU_OFF, 0);
            sendOmni(CC_OMNI_OFF);
            settings.options.fetch_and(uint8_t(~OPTION_MIDI_THRU));
        }
        (void)sendCommand(MPU_ALL_NOTES_OFF, 0);
        settingsChanged = 1;
    }
    // Runs in the busy case too, so a refused click puts the box back to the stored state.
    setCheck(dlg, PF_MIDI_THRU, (settings.options & OPTION_MIDI_THRU) ? 1 : 0);
}

void spinChanged(Hwnd dlg, uint16_t id) {
    if (starting) return;
    int32_t v = spinValue(windowFromId(dlg, id));
    switch (id) {
    case PF_NOTE:
        settings.clickNote = uint32_t(v);
        showNoteName(dlg);
        break;
    case PF_CHANNEL: settings.clickChannel = uint32_t(v); break;
    case PF_DURATION: settings.clickDuration = uint32_t(v); break;
    // Returns instead of breaking, so an unknown control does not mark the settings as changed.
    default: return;
    }
    settingsChanged = 1;
}

void onControl(Hwnd dlg, uint16_t id, uint16_t code) {
    switch (id) {
    case PF_NO_MEASURE_TIMING:
        if (code != BN_CLICKED) return;
        // This flag belongs to the song and not to the settings record, so settingsChanged stays
        // untouched.
        toggleSongFlags(SONG_NO_MEASURE_CHECK);
        setCheck(dlg, id, (song.songFlags & SONG_NO_MEASURE_CHECK) ? 1 : 0);
        break;
    case PF_MIDI_THRU:
        if (code == BN_CLICKED) toggleThru(dlg);
        break;
    case PF_SPEAKER:
    case PF_MIDI_CLICK:
        if (code != BN_CLICKED) return;
        // The two buttons act as a radio pair on one bit: the control clicked decides its value,
        // and both are then redrawn from it, which keeps exactly one of them on.
        if (id == PF_MIDI_CLICK) settings.options.fetch_or(OPTION_MIDI_CLICK);
        else settings.options.fetch_and(uint8_t(~OPTION_MIDI_CLICK));
        setCheck(dlg, PF_MIDI_CLICK, clickOnMidi() ? 1 : 0);
        setCheck(dlg, PF_SPEAKER, clickOnMidi() ? 0 : 1);
        enableClickSpins(dlg);
        settingsChanged = 1;
        break;
    case PF_NOTE:
    case PF_CHANNEL:
    case PF_DURATION:
        if (code == SPBN_CHANGE || code == SPBN_UPARROW || code == SPBN_DOWNARROW || code == SPBN_ENDSPIN)
            spinChanged(dlg, id);
        break;
    default: break;
    }
}

// New font measures change the table's geometry: lay the main window out again, then repaint.
void relayoutMainWindow() {
    if (!appWindows.main) return;
    // The main window grows to what the new font needs (as its first start is sized), inside the screen.
    if (appWindows.frame) {
        Ps ps = getPs(appWindows.main);
        // The font must be selected before the metrics are queried, or the sizes below would come
        // from another font.
        selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
        const FontMetrics fm = queryFontMetrics(ps);
        releasePs(ps);
        WindowPos p = windowPos(appWindows.frame);
        // The frame needs room for 70 average characters by 29 lines: at an average width of 10
        // that is 700 wide. Taking the larger value means the window grows but does not shrink for
        // a smaller font.
        const int32_t cx = std::max(p.cx, int32_t(70 * fm.averageCharWidth));
        const int32_t cy = std::max(p.cy, int32_t(29 * fm.maxBaselineExtent));
        if (cx != p.cx || cy != p.cy) {
            // The y coordinate is the bottom edge, so it moves down by the growth to keep the top
            // edge in place: from 400 to 460 high, y drops by 60.
            setWindowPos(appWindows.frame, {p.x, p.y - (cy - p.cy), cx, cy});
            return;  // the new size lays the window out again
        }
    }
    Rect r = windowRect(appWindows.main);
    // The frame keeps its size here, so no size message would come by itself; sending one with the
    // current size makes the window recompute its layout.
    send(appWindows.main, WM_SIZE, 0, mpFromShorts(uint16_t(r.xRight), uint16_t(r.yTop)));
    invalidateWindow(appWindows.main);
}

FontChoice storedFont() {
    FontAttributes a = fontAttributes(settings);
    FontChoice f;
    // A record length of 0 means that no font is stored. The caller then gets a default choice,
    // which applyStoredFont recognises by its empty family.
    if (a.recordLength == 0) return f;
    // The length is bounded by the field, since a name that fills it has no terminating zero.
    f.family = cp850ToUtf8(std::string(a.faceName, strnlen(a.faceName, sizeof a.faceName)));
    // This field carries the point size, not a height in pixels; chooseDisplayFont stores it the
    // same way.
    f.pointSize = a.maxBaselineExt;
    f.bold = (a.selection & SEL_BOLD) != 0;
    f.italic = (a.selection & SEL_ITALIC) != 0;
    return f;
}

void chooseDisplayFont(Hwnd dlg) {
    FontChoice f = storedFont();
    if (!chooseFont(dlg, FONT_DIALOG_TITLE, f)) return;
    FontAttributes a;
    // The non-zero length is what marks the record as holding a font.
    a.recordLength = uint16_t(FONT_ATTRIBUTES_SIZE);
    a.selection = uint16_t((f.bold ? SEL_BOLD : 0) | (f.italic ? SEL_ITALIC : 0));
    std::string face = utf8ToCp850(f.family);
    // A long name is cut to leave the last byte free. In code page 850 a character is one byte, so
    // the cut cannot split one.
    std::memcpy(a.faceName, face.data(), face.size() < sizeof a.faceName ? face.size() : sizeof a.faceName - 1);
    a.codePage = CODE_PAGE;
    a.maxBaselineExt = f.pointSize;
    setFontAttributes(settings, a);
    settingsChanged = 1;
    // Has to come before the relayout, which measures the main window's text in the new font.
    setDisplayFont(f);
    relayoutMainWindow();
}

// The lead-in is the one value held back until Done. A rejected entry leaves the dialog open and
// the setting as it was; 3 bars are stored as 6.
void finish(Hwnd dlg) {
    int32_t bars = 0;
    if (!readCheckedField(dlg, PF_LEAD_IN, "Lead-in bars", 0, 8, bars)) return;
    settings.leadIn = uint8_t(bars * 2);
    settingsChanged = 1;
    destroyWindow(dlg);
}

void onCommand(Hwnd dlg, uint16_t id) {
    switch (id) {
    case PF_FONTS: chooseDisplayFont(dlg); break;
    case PF_COLOURS: (void)dialogBox(HWND_DESKTOP, dlg, SPECFUNCMsgProc, DLG_COLOURS, DLG_COLOURS); break;
    case PF_DONE: finish(dlg); break;
    // Drops only the lead-in entry: check boxes, spins and the font were stored as they were used
    // and stay that way.
    case PF_CANCEL: destroyWindow(dlg); break;
    case PF_HELP: showHelpPanel(DLG_PREFERENCES); break;
    default: break;
    }
}

}  // namespace

void applyStoredFont() {
    FontChoice f = storedFont();
    setDisplayFont(f);
    // Without a stored font the main window keeps its present layout.
    if (!f.family.empty()) relayoutMainWindow();
}

void openPreferences() {
    // The handle is set by start while the dialog loads. The isWindow test guards against one left
    // over from a destroyed window, in which case a new dialog is opened.
    if (appWindows.preferences && isWindow(appWindows.preferences)) {
        bringToTop(appWindows.preferences);
        setFocus(appWindows.preferences);
        return;
    }
    Hwnd dlg = loadDialog(HWND_DESKTOP, appWindows.main, SPECFUNCMsgProc, DLG_PREFERENCES, DLG_PREFERENCES);
    if (!dlg) return;
    showWindow(dlg, true);
    bringToTop(dlg);
}

MResult SPECFUNCMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    // Color Options is opened with this same procedure, so its messages are told apart by template
    // before anything else is handled.
    if (dialogTemplateId(hwnd) == DLG_COLOURS) return colourOptionsProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_INITDLG:
        start(hwnd);
        return 0;
    case UM_REFRESH:
        showValues(hwnd);
        return 0;
    case UM_RANGE_FOCUS:
        rangeFocus(hwnd, uint16_t(mp1));
        return 0;
    case WM_CONTROL:
        onControl(hwnd, shortLow(mp1), shortHigh(mp1));
        return 0;
    case WM_COMMAND:
        onCommand(hwnd, shortLow(mp1));
        return 0;
    default:
        // The handle is cleared only while it still names this dialog, so a newer one would not be
        // forgotten.
        return modelessDialogTail(hwnd, msg, mp1, mp2, [hwnd] {
            if (appWindows.preferences == hwnd) appWindows.preferences = 0;
        });
    }
}

}  // namespace vrl
