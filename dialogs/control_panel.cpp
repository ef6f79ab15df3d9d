// The control panel: every control acts on the song, play, transport, metronome or settings state.
#include "dialogs/control_panel.h"

#include <cstdio>
#include <string>

#include "devlink/engine_sink.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/dialog_common.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Runs the playback control panel: it shows song, play, transport and metronome state and writes
// the user's changes back into it. Messages arrive in CTLPANELMsgProc, which hands notifications
// to onControl, buttons to onCommand and scroll bars to onScroll. refresh and the show functions
// go the other way, from state to controls, and handlers such as onScroll call one after a change
// so that the panel shows the value in force. A number field is read when it loses the focus, and
// a failed check comes back later as UM_RANGE_FOCUS.
constexpr int32_t TEMPO_LOW = 40, TEMPO_HIGH = 250;
// The bar counts from 0, the song from -36: position 0 is -36, 36 is no transposition and 72 is
// +36.
constexpr int32_t TRANSPOSE_OFFSET = 36, TRANSPOSE_HIGH = 72;
// The same shift for velocity, but lopsided: positions 0 to 65 stand for -15 to +50.
constexpr int32_t VELOCITY_OFFSET = 15, VELOCITY_HIGH = 65;
constexpr int32_t NO_END = 9999;


// Main window commands the transport buttons send.

// The panel's own state: the three "All" toggles and a guard against re-entered focus checks.
struct PanelState {
    bool soloAll = false;
    bool activeAll = false;
    bool enableAll = false;
    bool checking = false;
};
PanelState panel;

void showNumber(Hwnd dlg, uint16_t id, int32_t value) { setItemText(dlg, id, std::to_string(value)); }

void showTempo(Hwnd dlg) {
    const uint8_t tempo = tempoInForce();  // in force: the play thread's tempo changes move it
    scrollSet(windowFromId(dlg, CP_TEMPO_BAR), tempo, TEMPO_LOW, TEMPO_HIGH);
    showNumber(dlg, CP_TEMPO_TEXT, tempo);
}

void showTranspose(Hwnd dlg) {
    scrollSet(windowFromId(dlg, CP_TRANSPOSE_BAR), song.transpose + TRANSPOSE_OFFSET, 0, TRANSPOSE_HIGH);
    showNumber(dlg, CP_TRANSPOSE_TEXT, song.transpose);
}

void showVelocity(Hwnd dlg) {
    scrollSet(windowFromId(dlg, CP_VELOCITY_BAR), song.velocityAdjust + VELOCITY_OFFSET, 0, VELOCITY_HIGH);
    showNumber(dlg, CP_VELOCITY_TEXT, song.velocityAdjust);
}

// The transport keeps the end as a measure number while the field shows a length: start 5 and end
// 13 show 8. NO_END is shown as it is, since subtracting the start would turn it into an ordinary
// length.
void showRange(Hwnd dlg) {
    setItemInt(dlg, CP_START, play.startMeasure);
    uint16_t end = transport.endMeasure;
    setItemInt(dlg, CP_MEASURES, end == NO_END ? NO_END : end - play.startMeasure);
}

void showTrackBoxes(Hwnd dlg) {
    // The masks are read once, so all the boxes of a group come from the same value even if a mask
    // changes meanwhile.
    uint16_t solo = play.soloMask, active = song.activeTracks, enabled = song.enabledTracks;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        uint16_t bit = uint16_t(1u << t);
        // Track 0 has the id right after its group's All button, track 15 the sixteenth.
        setCheck(dlg, uint16_t(CP_SOLO_ALL + 1 + t), (solo & bit) ? 1 : 0);
        setCheck(dlg, uint16_t(CP_ACTIVE_ALL + 1 + t), (active & bit) ? 1 : 0);
        setCheck(dlg, uint16_t(CP_ENABLE_ALL + 1 + t), (enabled & bit) ? 1 : 0);
    }
}

// In state 2 the interface runs on the external clock, so the bar is disabled.
void enableTempoBar(Hwnd dlg) { enableItem(dlg, CP_TEMPO_BAR, transport.externalControl != 2); }

void fillLists(Hwnd dlg) {
    Hwnd quantize = windowFromId(dlg, CP_QUANTIZE);
    // refresh runs many times in a panel's life; a filled quantize list means that both lists were
    // filled before.
    if (listCount(quantize) != 0) return;
    for (uint16_t s = STR_QUANTIZE_FIRST; s < STR_QUANTIZE_FIRST + 8; ++s) listInsert(quantize, LIT_END, dialogString(s));
    Hwnd meter = windowFromId(dlg, CP_METER);
    listDeleteAll(meter);
    for (uint16_t s = STR_METER_FIRST; s < STR_METER_FIRST + 8; ++s) listInsert(meter, LIT_END, dialogString(s));
}

// Notification 0x1001: every control from the state it shows.
void refresh(Hwnd dlg) {
    for (uint16_t id : {CP_FILTER_ALL, CP_FILTER_NONE, CP_FILTER_PROGRAM})
        setCheck(dlg, id, id == CP_FILTER_ALL + song.filter ? 1 : 0);
    showRange(dlg);
    // Passed on as 0, 1 or 2 and not as a yes or no, so the box can tell the three states apart.
    setCheck(dlg, CP_EXTERNAL, transport.externalControl);
    setCheck(dlg, CP_LEVELING, (song.songFlags & SONG_VELOCITY_LEVELING) ? 1 : 0);
    setCheck(dlg, CP_LOOP, (settings.options & OPTION_LOOP) ? 1 : 0);
    setCheck(dlg, CP_METRONOME, metronome.metronomeOn ? 1 : 0);
    setCheck(dlg, CP_EIGHTH, metronome.eighthClick == 2 ? 1 : 0);
    showTrackBoxes(dlg);
    enableTempoBar(dlg);
    showNumber(dlg, CP_TIMEBASE, song.timebase);
    fillLists(dlg);
    const uint8_t quantize = song.quantizeIndex, beats = song.beatsPerMeasure;
    if (quantize < 8) listSelect(windowFromId(dlg, CP_QUANTIZE), quantize, true);
    // Rows 0 to 7 stand for 2 to 9 beats, so 4 beats select row 2; a value outside that range
    // leaves the selection alone.
    if (beats >= 2 && beats <= 9) listSelect(windowFromId(dlg, CP_METER), beats - 2, true);
    showVelocity(dlg);
    showTranspose(dlg);
    showTempo(dlg);
}

void readMeasures(Hwnd dlg) {
    int32_t measures = 0;
    // Start 5 and length 8 give end 13. The largest sum, 9999 + 9999 = 19998, still fits 16 bits.
    if (readCheckedField(dlg, CP_MEASURES, "Measures", 1, NO_END, measures))
        transport.endMeasure = uint16_t(measures + play.startMeasure);
}

void readStart(Hwnd dlg) {
    int32_t start = 0;
    if (!readCheckedField(dlg, CP_START, "Starting Measure", 1, NO_END, start)) return;
    play.startMeasure = uint16_t(start);
    // The end is stored as a measure number, so it has to be worked out again from the length
    // field, or a new start would change the length. A start that fails its check leaves both
    // values as they were.
    readMeasures(dlg);
}

void readTimebase(Hwnd dlg) {
    int32_t tb = 0;
    if (!readCheckedField(dlg, CP_TIMEBASE, "Time Base", 48, 480, tb)) return;
    // Must come before setQuantize below, which would otherwise work out the grid from the old
    // timebase.
    setTimebase(uint16_t(tb));
    // The grid is counted in ticks: follow the new timebase at once.
    const uint8_t item = song.quantizeIndex;
    setQuantize(item < 8 ? item : 0);
}

// Called as soon as a range field gets the focus, before it is known whether the user will change
// the number.
void rangeFocusTaken() {
    play.startChanged = true;
    play.positioned = false;
}

void onEntry(Hwnd dlg, uint16_t id, uint16_t code) {
    if (code == EN_SETFOCUS) {
        if (id == CP_START || id == CP_MEASURES) rangeFocusTaken();
        if (id == CP_TIMEBASE) {
            int32_t sel = listSelection(windowFromId(dlg, CP_QUANTIZE));
            if (sel >= 0 && sel < 8) setQuantize(sel);
        }
        return;
    }
    // If a range check moves the focus while it runs, another EN_KILLFOCUS arrives here; the flag
    // drops it, so one bad entry is not checked and reported twice.
    if (code != EN_KILLFOCUS || panel.checking) return;
    panel.checking = true;
    if (id == CP_START) readStart(dlg);
    else if (id == CP_MEASURES) readMeasures(dlg);
    else if (id == CP_TIMEBASE) readTimebase(dlg);
    panel.checking = false;
}

// 0 -> 1 (external control flag) -> 2 (external clock) -> 0 (internal clock); then the interface reset.
void cycleExternal(Hwnd dlg) {
    // While busy, the state and the interface stay untouched.
    if (isBusy() == 0) {
        switch (transport.externalControl) {
        case 0:
            transport.externalControl = 1;
            changeSongFlags(SONG_EXTERNAL_CONTROL, true);
            break;
        case 1:
            transport.externalControl = 2;
            (void)sendCommand(MPU_EXTERNAL_CLOCK, 0);
            break;
        default:
            transport.externalControl = 0;
            changeSongFlags(SONG_EXTERNAL_CONTROL, false);
            (void)sendCommand(MPU_INTERNAL_CLOCK, 0);
            break;
        }
        resetInterface();
    }
    // Set even when busy blocked the change, so that the box goes back to the state in force.
    setCheck(dlg, CP_EXTERNAL, transport.externalControl);
}

void toggleTrackBox(Hwnd dlg, uint16_t id) {
    // Relies on the All ids being multiples of 100: an id ending in 01 is track 0, one ending in
    // 16 is track 15.
    int t = id % 100 - 1;
    uint16_t bit = uint16_t(1u << t);
    // The groups are told apart from the highest ids down, which needs the order solo, active,
    // enable. onControl has already checked that the id lies in one of them.
    if (id > CP_ENABLE_ALL) {
        setCheck(dlg, id, (toggleEnabledTracks(bit) & bit) ? 1 : 0);
    } else if (id > CP_ACTIVE_ALL) {
        const uint16_t active = toggleActiveTracks(bit);
        play.startChanged = true;
        setCheck(dlg, id, (active & bit) ? 1 : 0);
    } else {
        // The box is set from the mask the toggle returned, not from a second read that might see
        // a later change.
        setCheck(dlg, id, (toggleSoloMask(bit) & bit) ? 1 : 0);
    }
}

void onControl(Hwnd dlg, uint16_t id, uint16_t code) {
    if (id == CP_START || id == CP_MEASURES || id == CP_TIMEBASE) {
        onEntry(dlg, id, code);
    } else if (id == CP_METER || id == CP_QUANTIZE) {
        // Other notifications of the two lists, such as focus changes, must not set the values
        // again.
        if (code != LN_SELECT) return;
        int32_t k = listSelection(windowFromId(dlg, id));
        if (k < 0 || k > 7) return;
        if (id == CP_METER) {
            // Row 0 is 2 beats, so row 2 gives 4; refresh takes the 2 off again.
            setBeatsPerMeasure(uint8_t(k + 2));
        } else {
            setQuantizeIndex(uint8_t(k));
            // Takes the row as well: the call above records the choice, and readTimebase applies
            // song.quantizeIndex again when the ticks change.
            setQuantize(k);
        }
    } else if (code == BN_CLICKED) {
        switch (id) {
        case CP_FILTER_ALL:
            setFilter(0);
            (void)sendCommand(MPU_FILTER_ALL, 0);
            break;
        case CP_FILTER_NONE:
            setFilter(1);
            (void)sendCommand(MPU_FILTER_NONE, 0);
            break;
        case CP_FILTER_PROGRAM:
            // Sends the same interface command as filter 0, so the two differ just in the filter
            // value set here.
            setFilter(3);
            (void)sendCommand(MPU_FILTER_ALL, 0);
            break;
        case CP_EXTERNAL:
            cycleExternal(dlg);
            break;
        case CP_LEVELING:
            toggleSongFlags(SONG_VELOCITY_LEVELING);
            setCheck(dlg, id, (song.songFlags & SONG_VELOCITY_LEVELING) ? 1 : 0);
            break;
        case CP_METRONOME:
            setMetronome(!metronome.metronomeOn);
            setCheck(dlg, id, metronome.metronomeOn ? 1 : 0);
            break;
        case CP_EIGHTH:
            // Switches between 1 and 2; a value other than 2 counts as off and becomes 2.
            metronome.eighthClick = metronome.eighthClick == 2 ? 1 : 2;
            setCheck(dlg, id, metronome.eighthClick == 2 ? 1 : 0);
            sendTempo();
            break;
        case CP_LOOP:
            // Flips one bit in a single step, so a change to another option bit at the same moment
            // is not lost.
            settings.options.fetch_xor(OPTION_LOOP);
            settingsChanged = 1;
            setCheck(dlg, id, (settings.options & OPTION_LOOP) ? 1 : 0);
            break;
        default:
            if (id > CP_SOLO_ALL && id <= CP_SOLO_ALL + 16) toggleTrackBox(dlg, id);
            else if (id > CP_ACTIVE_ALL && id <= CP_ACTIVE_ALL + 16) toggleTrackBox(dlg, id);
            else if (id > CP_ENABLE_ALL && id <= CP_ENABLE_ALL + 16) toggleTrackBox(dlg, id);
            break;
        }
    }
}

void onCommand(Hwnd dlg, uint16_t id) {
    switch (id) {
    case CP_RESET:
        play.startMeasure = 1;
        transport.endMeasure = NO_END;
        play.positioned = false;
        showRange(dlg);
        break;
    case CP_SOLO_ALL:
        // The toggle follows its own last press, not the boxes: the first press after opening sets
        // all 16 tracks, whatever was checked.
        panel.soloAll = !panel.soloAll;
        setSoloMask(panel.soloAll ? 0xFFFF : 0);
        showTrackBoxes(dlg);
        break;
    case CP_ACTIVE_ALL:
        panel.activeAll = !panel.activeAll;
        setActiveTracks(panel.activeAll ? 0xFFFF : 0);
        // Needed here as in toggleTrackBox, where a change to a single active track sets it too.
        play.startChanged = true;
        showTrackBoxes(dlg);
        break;
    case CP_ENABLE_ALL:
        panel.enableAll = !panel.enableAll;
        setEnabledTracks(panel.enableAll ? 0xFFFF : 0);
        showTrackBoxes(dlg);
        break;
    case CP_PLAY: send(appWindows.main, WM_COMMAND, BTN_PLAY); break;
    case CP_PAUSE: send(appWindows.main, WM_COMMAND, BTN_PAUSE); break;
    case CP_RETAKE: send(appWindows.main, WM_COMMAND, BTN_RETAKE); break;
    case CP_SYS_RESET: send(appWindows.main, WM_COMMAND, BTN_SYS_RESET); break;
    case CP_NOTES_OFF: send(appWindows.main, WM_COMMAND, BTN_NOTES_OFF); break;
    case CP_HELP: showHelpPanel(HELP_CONTROL_PANEL); break;
    default: break;
    }
}

void onScroll(Hwnd dlg, uint16_t id, uint16_t command, int32_t trackPos) {
    int32_t value = 0;
    switch (id) {
    case CP_TEMPO_BAR:
        // Steps start from the tempo in force, not from the bar's last position, as playback may
        // have moved it. The limits 40 and 250 keep the result within a uint8_t.
        if (!scrolledValue(tempoInForce(), command, trackPos, TEMPO_LOW, TEMPO_HIGH, 10, value)) return;
        setSongTempo(uint8_t(value));
        showTempo(dlg);
        post(appWindows.main, UM_REDRAW, REDRAW_MEASURE);
        break;
    case CP_TRANSPOSE_BAR:
        // A page is 12: from transpose 0 the position is 36, page up gives 24, and the value
        // stored is -12.
        if (!scrolledValue(song.transpose + TRANSPOSE_OFFSET, command, trackPos, 0, TRANSPOSE_HIGH, 12, value)) return;
        setTranspose(int8_t(value - TRANSPOSE_OFFSET));
        showTranspose(dlg);
        break;
    case CP_VELOCITY_BAR:
        if (!scrolledValue(song.velocityAdjust + VELOCITY_OFFSET, command, trackPos, 0, VELOCITY_HIGH, 10, value))
            return;
        setVelocityAdjust(int8_t(value - VELOCITY_OFFSET));
        showVelocity(dlg);
        break;
    default: break;
    }
}

}  // namespace

void openControlPanel() {
    // One panel at a time: an open one is brought forward with its toggles kept.
    if (appWindows.controlPanel && isWindow(appWindows.controlPanel)) {
        bringToTop(appWindows.controlPanel);
        setFocus(appWindows.controlPanel);
        return;
    }
    // Done before the dialog loads, so that the toggles of an earlier panel do not carry over.
    panel = PanelState{};
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, CTLPANELMsgProc, DLG_CONTROL_PANEL, 0);
    if (!dlg) return;
    appWindows.controlPanel = dlg;
    showWindow(dlg, true);
    bringToTop(dlg);
}

MResult CTLPANELMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        appWindows.controlPanel = hwnd;
        refresh(hwnd);
        return 0;
    case UM_REFRESH:
        refresh(hwnd);
        return 0;
    case UM_MEASURE:
        showTempo(hwnd);
        return 0;
    case UM_RANGE_FOCUS:
        rangeFocus(hwnd, uint16_t(mp1));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The cast keeps a negative position negative, so it is held at the low end and does not
        // become a large number.
        onScroll(hwnd, shortLow(mp1), shortHigh(mp2), int16_t(shortLow(mp2)));
        return 0;
    case WM_CONTROL:
        onControl(hwnd, shortLow(mp1), shortHigh(mp1));
        // A click may have switched the clock source in cycleExternal, which decides whether the
        // tempo bar is usable.
        enableTempoBar(hwnd);
        return 0;
    case WM_COMMAND:
        onCommand(hwnd, shortLow(mp1));
        return 0;
    default:
        return modelessDialogTail(hwnd, msg, mp1, mp2, [hwnd] {
            // Cleared just when it still names this window, so a newer panel's handle would
            // survive.
            if (appWindows.controlPanel == hwnd) appWindows.controlPanel = 0;
        });
    }
}

}  // namespace vrl
