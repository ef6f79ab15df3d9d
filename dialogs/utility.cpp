// The utility dialog procedure: the per-track dialogs and Send MIDI Program Change here, the data
// trace in trace.cpp; product information and the jumbo display go on to the shell's infoDisplayMsgProc.
#include "dialogs/utility.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/engine_sink.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/dialog_common.h"
#include "dialogs/trace_dialog.h"
#include "sequencer/song_values.h"
#include "ui/app_windows.h"
#include "sequencer/song_image.h"
#include "sequencer/track_store.h"
#include "resources/resource_ids.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {


// Window data slots of these dialogs.
constexpr int DATA_KIND = 0;   // the creation parameter: which dialog this is
constexpr int DATA_TRACK = 1;  // the current track of a per-track dialog

// The creation parameter already carries the dialog id, so the track travels through this
// variable. WM_INITDLG copies it into the window data, and later code reads it from there.
int requestedTrack = 0;  // set by runTrackDialog for the dialog it starts

uint16_t kindOf(Hwnd hwnd) { return uint16_t(windowData(hwnd, DATA_KIND)); }
int trackOf(Hwnd hwnd) { return int(windowData(hwnd, DATA_TRACK)); }

// The track's name as far as it goes: up to its NUL or 16 characters, trailing blanks left out.
std::string shownName(int t) {
    const char* n = song.trackName[t];
    // The stored name may fill all 16 characters, so the search for its NUL is bounded. "Bass"
    // followed by blanks gives "Bass", and a name of blanks gives an empty string.
    size_t len = strnlen(n, 16);
    while (len > 0 && n[len - 1] == ' ') --len;
    return std::string(n, len);
}

// Fills in the title, the entry limit and the current value. DATA_TRACK must be set before the
// call, since trackOf reads it. A kind that is neither channel nor name is treated as the size
// dialog.
void startTrackDialog(Hwnd hwnd, uint16_t kind) {
    int t = trackOf(hwnd);
    char title[48];
    switch (kind) {
    case DLG_TRACK_CHANNEL:
        std::snprintf(title, sizeof title, "Assign channel to track %d", t + 1);
        setTextLimit(windowFromId(hwnd, UT_CHANNEL_ENTRY), 2);
        setItemInt(hwnd, UT_CHANNEL_ENTRY, song.channelMap[t]);
        break;
    case DLG_TRACK_NAME:
        std::snprintf(title, sizeof title, "Assign name to track %d", t + 1);
        setTextLimit(windowFromId(hwnd, UT_NAME_ENTRY), 16);
        setItemText(hwnd, UT_NAME_ENTRY, shownName(t));
        break;
    default:
        std::snprintf(title, sizeof title, "Set size for track %d", t + 1);
        setTextLimit(windowFromId(hwnd, UT_SIZE_ENTRY), 8);
        setItemInt(hwnd, UT_SIZE_ENTRY, settings.trackSize[t]);
        break;
    }
    setWindowText(hwnd, title);
}

void assignChannel(Hwnd hwnd) {
    int32_t ch = 0;
    // On a refused value the dialog stays open and nothing has changed. Here 0 is accepted as well
    // as the channels 1..16.
    if (!readCheckedField(hwnd, UT_CHANNEL_ENTRY, "MIDI channel", 0, 16, ch)) return;
    int t = trackOf(hwnd);
    // Compared before setChannelMap replaces the old value, so assigning the same channel does not
    // mark the song as modified.
    if (song.channelMap[t] != ch) songModified = true;
    setChannelMap(t, uint8_t(ch));
    post(appWindows.main, UM_REDRAW, REDRAW_CHANNELS);
    dismissDialog(hwnd, UT_CHANNEL_ASSIGN);
}

// Rewrites the name field in place and marks the song as modified only if a byte of it differs
// from the copy taken before.
void setName(Hwnd hwnd) {
    std::string text = itemText(hwnd, UT_NAME_ENTRY);
    if (text.size() > 16) text.resize(16);
    char* name = song.trackName[trackOf(hwnd)];
    char before[TRACK_NAME_SIZE];
    std::memcpy(before, name, TRACK_NAME_SIZE);
    // The field is blanks, then the text, a NUL after the text and a NUL at index 16. "Bass" takes
    // bytes 0..3, with a NUL at 4, blanks at 5..15 and the last NUL at 16. A 16-character name has
    // both NULs at index 16, so the field needs at least 17 bytes.
    std::memset(name, ' ', 16);
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
    name[16] = '\0';
    if (std::memcmp(before, name, TRACK_NAME_SIZE) != 0) songModified = true;
    post(appWindows.main, UM_REDRAW, REDRAW_NAMES);
    dismissDialog(hwnd, UT_NAME_SET);
}

// The size belongs to the settings, not to the song, so this sets settingsChanged and leaves
// songModified alone. As the box says, the new size counts only after a restart.
void setSize(Hwnd hwnd) {
    int32_t size = 0;
    if (!readCheckedField(hwnd, UT_SIZE_ENTRY, "Track Size", 1000, 999999, size)) return;
    settings.trackSize[trackOf(hwnd)] = size;
    settingsChanged = 1;
    messageBox('I', hwnd, "Ok - Vorlane/2 must be restarted for this change to take effect");
    post(appWindows.main, UM_REDRAW, REDRAW_NUMBERS);
    dismissDialog(hwnd, UT_SIZE_SET);
}

// Sends one Program Change message and leaves the dialog open, so several can be sent in a row.
// Both fields are checked before anything goes out.
void sendProgram(Hwnd hwnd) {
    int32_t program = 0, channel = 0;
    if (!readCheckedField(hwnd, UT_PROGRAM_ENTRY, "Program#", 1, 128, program)) return;
    if (!readCheckedField(hwnd, UT_PROGRAM_CHANNEL, "MIDI channel", 1, 16, channel)) return;
    if (settings.options & OPTION_MIDI_THRU) {
        messageBox('I', hwnd, "Please turn off MIDI-THRU first");
        return;
    }
    (void)sendCommand(MPU_SEND_MESSAGE, 0);
    // The user counts from 1, MIDI from 0: program 5 on channel 10 is sent as 0xC9 0x04. The flush
    // goes with the second byte because it completes the message.
    sendByte(uint8_t(0xC0 + channel - 1), SEND_QUEUE);
    sendByte(uint8_t(program - 1), SEND_QUEUE_FLUSH);
}

void onCommand(Hwnd hwnd, uint16_t kind, uint16_t id) {
    // The trace has its own command handler, so its ids never reach the switch below.
    if (kind == DLG_TRACE) {
        traceCommand(hwnd, id);
        return;
    }
    switch (id) {
    case UT_CANCEL:
        dismissDialog(hwnd, id);
        return;
    case UT_CHANNEL_HELP: showHelpPanel(DLG_TRACK_CHANNEL); return;
    case UT_NAME_HELP: showHelpPanel(DLG_TRACK_NAME); return;
    case UT_SIZE_HELP: showHelpPanel(DLG_TRACK_SIZE); return;
    case UT_PROGRAM_HELP: showHelpPanel(DLG_PROGRAM_CHANGE); return;
    default: break;
    }
    // Each action needs both its button id and its own dialog kind, so an id arriving in another
    // dialog does nothing.
    if (kind == DLG_TRACK_CHANNEL && id == UT_CHANNEL_ASSIGN) assignChannel(hwnd);
    else if (kind == DLG_TRACK_NAME && id == UT_NAME_SET) setName(hwnd);
    else if (kind == DLG_TRACK_SIZE && id == UT_SIZE_SET) setSize(hwnd);
    else if (kind == DLG_PROGRAM_CHANGE && id == UT_PROGRAM_SEND) sendProgram(hwnd);
}

}  // namespace

// Checks the track and the dialog id before storing the track, because startTrackDialog uses it as
// an index without a further check and would take an unknown id for the size dialog.
uint32_t runTrackDialog(uint16_t dialogId, int track) {
    if (track < 0 || track >= TRACK_COUNT) return DID_ERROR;
    if (dialogId != DLG_TRACK_CHANNEL && dialogId != DLG_TRACK_NAME && dialogId != DLG_TRACK_SIZE) return DID_ERROR;
    requestedTrack = track;
    return dialogBox(HWND_DESKTOP, appWindows.main, UTILMsgProc, dialogId, dialogId);
}

uint32_t runProgramChange(Hwnd owner) {
    return dialogBox(HWND_DESKTOP, owner, UTILMsgProc, DLG_PROGRAM_CHANGE, DLG_PROGRAM_CHANGE);
}

MResult UTILMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    // The kind is not yet in the window data when WM_INITDLG arrives, so it is taken from mp2
    // there. Every later message reads the stored value.
    uint16_t kind = msg == WM_INITDLG ? uint16_t(mp2) : kindOf(hwnd);
    switch (msg) {
    case WM_INITDLG:
        setWindowData(hwnd, DATA_KIND, kind);
        if (kind == DLG_TRACK_CHANNEL || kind == DLG_TRACK_NAME || kind == DLG_TRACK_SIZE) {
            // Must be stored before startTrackDialog, which gets its track from this slot.
            setWindowData(hwnd, DATA_TRACK, uintptr_t(requestedTrack));
            startTrackDialog(hwnd, kind);
        } else if (kind == DLG_PROGRAM_CHANGE) {
            setTextLimit(windowFromId(hwnd, UT_PROGRAM_ENTRY), 3);
            setTextLimit(windowFromId(hwnd, UT_PROGRAM_CHANNEL), 3);
        } else if (kind == DLG_TRACE) {
            traceStarted(hwnd);
        }
        return 0;
    case UM_RANGE_FOCUS:
        rangeFocus(hwnd, uint16_t(mp1));
        return 0;
    case WM_COMMAND:
        onCommand(hwnd, kind, shortLow(mp1));
        return 0;
    case WM_CONTROL:
        if (kind == DLG_TRACE) traceControl(hwnd, shortLow(mp1), shortHigh(mp1));
        return 0;
    case WM_TIMER:
        // traceStarted starts this timer. Each tick moves the waiting lines into the list on the
        // window thread.
        if (kind == DLG_TRACE) pumpTraceLines();
        return 0;
    case WM_CLOSE:
        // The trace is modeless and is destroyed directly. The other dialogs run inside dialogBox
        // and have to be dismissed, with the same result as their Cancel button.
        if (kind == DLG_TRACE) closeTrace(hwnd);
        else dismissDialog(hwnd, UT_CANCEL);
        return 0;
    case WM_DESTROY:
        // After closeTrace the handle is already cleared and this returns at once. It does the
        // clean-up when the window is destroyed in another way.
        if (kind == DLG_TRACE) traceDestroyed(hwnd);
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
