// The remote control setup dialog; the matching of incoming events is on the input side.
#include "dialogs/remote.h"

#include <cstring>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/dialog_common.h"
#include "eventeditor/event_line.h"
#include "sequencer/remote_control.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/app_windows.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace vrl {

namespace {

constexpr const char* TEXT_WAITING = "\xAF waiting for MIDI event \xAE";
constexpr size_t DESCRIPTION_AT = 11;  // the event line's description starts at its 12th character
// One byte of each stored text is kept for the terminating zero.
constexpr size_t TEXT_MAX = REMOTE_TEXT_SIZE - 1;

bool disabled() { return (settings.remoteFlags & REMOTE_DISABLED) != 0; }

// A function's event text, also announced with the function it belongs to.
void showText(Hwnd dlg, int f, const std::string& text) {
    static const char* const names[3] = {"Play event", "Re-take event", "Pause/Start/Stop event"};
    const uint16_t id = uint16_t(RC_TEXT_FIRST + f);
    setItemText(dlg, id, text);
    setAccessibleText(windowFromId(dlg, id), std::string(names[f]) + ": " + text, "");
}

void showTexts(Hwnd dlg) {
    // The read is bounded, so a stored text without a terminating zero cannot run into the next
    // one.
    for (int f = 0; f < 3; ++f) showText(dlg, f, std::string(settings.remoteText[f], strnlen(settings.remoteText[f], TEXT_MAX)));
}

void start(Hwnd dlg) {
    appWindows.remote = dlg;
    // Opening the dialog does not listen yet; only the Capture button arms it.
    remoteCaptureArmed = false;
    enableItem(dlg, RC_CAPTURE, !disabled());
    setCheck(dlg, RC_DISABLE, disabled() ? 1 : 0);
    // A stored function outside 0 to 2 falls back to the first button, so one is checked in any
    // case.
    const int f = settings.remoteFunction < 3 ? settings.remoteFunction.load() : 0;
    for (int n = 0; n < 3; ++n) setCheck(dlg, uint16_t(RC_PLAY + n), n == f ? 1 : 0);
    showTexts(dlg);
}

void toggleDisable(Hwnd dlg) {
    if (!disabled()) {
        enableItem(dlg, RC_CAPTURE, false);
        settings.remoteFlags.fetch_or(REMOTE_DISABLED);
    } else {
        enableItem(dlg, RC_CAPTURE, true);
        settings.remoteFlags.fetch_and(uint8_t(~REMOTE_DISABLED));
    }
    // Called after the flag has changed in either direction, so that the input mode follows the
    // new state.
    sendInputMode();
    setCheck(dlg, RC_DISABLE, disabled() ? 1 : 0);
    settingsChanged = 1;
}

// Works as a toggle whose memory is the Done button: enabled means idle, disabled means waiting.
// The same call therefore arms and disarms, and while it waits the dialog cannot be left by Done
// or Esc.
void capture(Hwnd dlg) {
    Hwnd done = windowFromId(dlg, RC_DONE);
    if (isWindowEnabled(done)) {
        setItemText(dlg, RC_CAPTURE, TEXT_WAITING);
        enableWindow(done, false);
        remoteCaptureArmed = true;
    } else {
        remoteCaptureArmed = false;
        setItemText(dlg, RC_CAPTURE, "Capture");
        enableWindow(done, true);
    }
}

// The event the input side captured: stored here, on the window thread, with its text.
void captured(Hwnd dlg, MParam packed, int f) {
    // The number indexes the three stored events and texts, so anything else is dropped before it
    // is used.
    if (f < 0 || f > 2) return;
    // The bytes are packed from the lowest up: 0x03643C90 is status 0x90, data 60 and 100, length
    // 3.
    const uint8_t status = uint8_t(packed), data1 = uint8_t(packed >> 8), data2 = uint8_t(packed >> 16);
    // The channel is removed from the stored event, so 0x93 is kept as 0x90; the text below is
    // still made from the full status.
    settings.remoteEvent[f][0] = uint8_t(status & 0xF0);
    settings.remoteEvent[f][1] = data1;
    settings.remoteEvent[f][2] = data2;
    const std::string text = remoteEventText(status, data1, data2, uint8_t(packed >> 24));
    // Clearing the whole slot first removes the rest of a longer old text and leaves a terminating
    // zero, since remoteEventText returns at most TEXT_MAX bytes.
    std::memset(settings.remoteText[f], 0, REMOTE_TEXT_SIZE);
    std::memcpy(settings.remoteText[f], text.data(), text.size());
    showText(dlg, f, text);
    // Done is disabled only while a capture is waiting, so this call takes the disarming branch.
    // If the user has already cancelled, the call is skipped, as it would arm a new capture.
    if (!isWindowEnabled(windowFromId(dlg, RC_DONE))) capture(dlg);
    settingsChanged = 1;
}

void close(Hwnd dlg) {
    remoteCaptureArmed = false;
    appWindows.remote = 0;
    transport.transportMode = MODE_IDLE;
    dismissDialog(dlg, RC_DONE);
}

}  // namespace

std::string remoteEventText(uint8_t status, uint8_t data1, uint8_t data2, uint8_t length) {
    EventRecord e;
    e.status = status;
    e.lastStatus = status;
    e.kind = uint8_t(status & 0xF0);
    e.channel = uint8_t(status & 0x0F);
    e.data1 = data1;
    e.data2 = data2;
    e.length = length;
    if (formatEventLine(e, 0) == LINE_UNKNOWN) return {};
    const char* line = render.lineText;
    const size_t n = strnlen(line, sizeof render.lineText);
    std::string text;
    // A line shorter than the description column skips the loop and yields an empty text.
    for (size_t i = DESCRIPTION_AT; i < n; ++i) {
        if (line[i] == ' ' && (text.empty() || text.back() == ' ')) continue;  // one blank between words
        text += line[i];
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Too long: the name gives way before the value does ("Gen'l control: 100" keeps its 100).
    size_t colon = text.find(": ");
    // The blank after the colon goes first: "Gen'l control: 100" has 18 characters and fits as
    // "Gen'l control:100". If that is not enough, the loop below removes letters just before the
    // colon, down to a single one.
    if (text.size() > TEXT_MAX && colon != std::string::npos) text.erase(colon + 1, 1);
    while (text.size() > TEXT_MAX && colon != std::string::npos && colon > 1) text.erase(--colon, 1);
    // One byte per character (code page 850): 17 bytes are 17 whole characters.
    if (text.size() > TEXT_MAX) text.resize(TEXT_MAX);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void runRemoteSetup(Hwnd owner) {
    // Refused while the transport is busy, because the dialog takes over the transport mode.
    if (isBusy()) return;
    transport.transportMode = MODE_LEARN;
    (void)dialogBox(HWND_DESKTOP, owner, REMOTEMsgProc, DLG_REMOTE, DLG_REMOTE);
    // Repeats what close does, for a dialog that could not be opened or ended another way. The
    // mode is reset only if it is still MODE_LEARN, so a mode set meanwhile survives.
    appWindows.remote = 0;
    if (transport.transportMode == MODE_LEARN) transport.transportMode = MODE_IDLE;
}

MResult REMOTEMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        start(hwnd);
        return 0;
    case WM_COMMAND:
        switch (shortLow(mp1)) {
        case RC_CAPTURE: capture(hwnd); break;
        // Posted rather than called, so Done, Esc and a close request all end in the same WM_CLOSE
        // handling.
        case RC_DONE: post(hwnd, WM_CLOSE); break;
        case DID_CANCEL:  // Esc, while Done/Cancel can be pressed
            if (isWindowEnabled(windowFromId(hwnd, RC_DONE))) post(hwnd, WM_CLOSE);
            break;
        case RC_HELP: showHelpPanel(DLG_REMOTE); break;
        default: break;
        }
        return 0;
    case WM_CONTROL: {
        const uint16_t id = shortLow(mp1);
        if (shortHigh(mp1) != BN_CLICKED) return 0;
        if (id >= RC_PLAY && id < RC_PLAY + 3) {
            // Stored on the click, with the three buttons redrawn so that only the chosen one is
            // on.
            settings.remoteFunction = uint8_t(id - RC_PLAY);
            for (int n = 0; n < 3; ++n) setCheck(hwnd, uint16_t(RC_PLAY + n), RC_PLAY + n == id ? 1 : 0);
        } else if (id == RC_DISABLE) {
            toggleDisable(hwnd);
        }
        return 0;
    }
    case UM_REMOTE_CAPTURED:
        captured(hwnd, mp1, int(mp2));
        return 0;
    case WM_CLOSE:
        close(hwnd);
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
