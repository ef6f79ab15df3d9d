// Record Setup and Standby.
#include "dialogs/record_setup.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "dialogs/dialog_common.h"
#include "resources/dialog_templates.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/song_image.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace vrl {

namespace {

// The window data slot in which RECRDMsgProc keeps the dialog id.
constexpr int DATA_KIND = 0;

// One Record Setup runs at a time (it is modal).
struct SetupState {
    uint8_t maskCopy[2] = {0xFF, 0xFF};  // the masks as the dialog found them
    bool masksChanged = false;
};
SetupState setup;
bool allOn = false;  // the All button's state, for the program's lifetime

const char* modeName() { return transport.transportMode == MODE_RECORD ? "Record" : "Overdub"; }

// One bit per channel, counted from 0: channel index 9 is bit 1 of the second byte.
bool accepted(int channel) { return (settings.inputChannels[channel / 8].load() >> (channel % 8)) & 1u; }

void showChannels(Hwnd dlg) {
    for (int n = 0; n < 16; ++n) setCheck(dlg, uint16_t(RS_CHANNEL_FIRST + n), accepted(n) ? 1 : 0);
}

void startSetup(Hwnd dlg) {
    // Clicks on the channel boxes write to the settings at once, so cancelSetup needs this copy to
    // take them back.
    for (int i = 0; i < 2; ++i) setup.maskCopy[i] = settings.inputChannels[i];
    setup.masksChanged = false;
    setTextLimit(windowFromId(dlg, RS_MEASURES), 5);
    setTextLimit(windowFromId(dlg, RS_REPEATS), 3);
    setItemInt(dlg, RS_MEASURES, record.recordLength);
    setItemInt(dlg, RS_REPEATS, record.recordRepeats);
    // The mask keeps the number in 0 to 15, so one of the 16 track buttons is always checked.
    const int track = record.recordTrack & 0x0F;
    for (int n = 0; n < 16; ++n) setCheck(dlg, uint16_t(RS_TRACK_FIRST + n), n == track ? 1 : 0);
    showChannels(dlg);
    char title[32];
    std::snprintf(title, sizeof title, "%s setup", modeName());
    setWindowText(dlg, title);
}

void channelClicked(Hwnd dlg, uint16_t id) {
    const int n = id - RS_CHANNEL_FIRST;
    const uint8_t bit = uint8_t(1u << (n % 8));
    // The box's state after the click decides, so mask and display cannot drift apart.
    if (queryCheck(dlg, id)) {
        settings.inputChannels[n / 8].fetch_or(bit);
    } else {
        settings.inputChannels[n / 8].fetch_and(uint8_t(~bit));
    }
    setup.masksChanged = true;
}

void allClicked(Hwnd dlg) {
    // Flips its own remembered state without looking at the boxes: the first press in a program
    // run accepts all 16 channels, the next one none.
    allOn = !allOn;
    for (auto& mask : settings.inputChannels) mask = allOn ? 0xFF : 0x00;
    showChannels(dlg);
    setup.masksChanged = true;
}

void done(Hwnd dlg) {
    int32_t measures = 0, repeats = 0;
    // A rejected field returns with the dialog still open. The length is set before Repeats is
    // checked, so it stays set even if Repeats is then refused.
    if (!readCheckedField(dlg, RS_MEASURES, "Measures", 1, 9999, measures)) return;
    setTakeLength(measures);
    if (!readCheckedField(dlg, RS_REPEATS, "Repeats", 0, 254, repeats)) return;
    TakeSetup take;
    take.measures = measures;
    take.repeats = repeats;
    // Untouched masks leave take.channels at its default. Otherwise the first byte gives channels
    // 1 to 8 and the second 9 to 16: 0x0F and 0x80 become 0x800F.
    if (setup.masksChanged) take.channels = settings.inputChannels[0] | (settings.inputChannels[1] << 8);
    setupTake(take);
    dismissDialog(dlg, RS_DONE);  // the take starts and Standby opens
}

// Restores the channel masks and ends the armed take itself, which is why takeWithDialogs does
// nothing more on RS_CANCEL.
void cancelSetup(Hwnd dlg) {
    for (int i = 0; i < 2; ++i) settings.inputChannels[i] = setup.maskCopy[i];
    stopRecording();
    dismissDialog(dlg, RS_CANCEL);
}

MResult setupProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        startSetup(hwnd);
        return 0;
    case WM_COMMAND:
        switch (shortLow(mp1)) {
        case RS_DONE: done(hwnd); break;
        case RS_CANCEL:
        case DID_CANCEL: cancelSetup(hwnd); break;
        case RS_ALL: allClicked(hwnd); break;
        case RS_HELP: showHelpPanel(DLG_RECORD_SETUP); break;
        default: break;
        }
        return 0;
    case WM_CONTROL: {
        const uint16_t id = shortLow(mp1);
        if (shortHigh(mp1) != BN_CLICKED) return 0;
        if (id >= RS_CHANNEL_FIRST && id < RS_CHANNEL_FIRST + 16) channelClicked(hwnd, id);
        if (id >= RS_TRACK_FIRST && id < RS_TRACK_FIRST + 16) {
            // The track is stored on the click, so done has no need to read the track buttons.
            record.recordTrack = uint16_t(id - RS_TRACK_FIRST);
            // All 16 buttons are redrawn, so the previous choice goes out as the new one comes on.
            for (int n = 0; n < 16; ++n) setCheck(hwnd, uint16_t(RS_TRACK_FIRST + n), RS_TRACK_FIRST + n == id);
        }
        return 0;
    }
    case UM_RANGE_FOCUS:
        rangeFocus(hwnd, uint16_t(mp1));
        return 0;
    case WM_CLOSE:
        return 0;  // only the buttons end it
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

void startStandby(Hwnd dlg) {
    // Published so that other parts of the program can reach the open dialog; closeStandby and
    // WM_DESTROY withdraw it.
    appWindows.recordStandby = dlg;
    char text[48];
    std::snprintf(text, sizeof text, "%d Measures, %d Repeats", int(record.recordLength), int(record.recordRepeats));
    setItemText(dlg, SB_TEXT, text);
    // The setting counts two per bar, so 4 gives a count-off of 2 bars; with the metronome off the
    // title says 0.
    const int bars = metronome.metronomeOn ? settings.leadIn / 2 : 0;
    char title[64];
    std::snprintf(title, sizeof title, "%s Standby  %d bar count-off", modeName(), bars);
    setWindowText(dlg, title);
}

void closeStandby(Hwnd dlg, uint32_t result) {
    // The handle goes before the dialog does, so that nobody finds a window that is about to end.
    if (appWindows.recordStandby == dlg) appWindows.recordStandby = 0;
    dismissDialog(dlg, result);
}

MResult standbyProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        startStandby(hwnd);
        return 0;
    case WM_COMMAND:
        switch (shortLow(mp1)) {
        case SB_START:
            // Standby stays open during the take; it ends through Stop, Esc or UM_STANDBY_DISMISS.
            startRecording();
            break;
        case SB_STOP:
        case DID_CANCEL:  // a song clear cancels the take
            stopRecording();
            closeStandby(hwnd, SB_STOP);
            break;
        default:
            break;
        }
        return 0;
    case UM_STANDBY_TEXT:
        // The parameter is a pointer to the new button text, so the sender must keep that text
        // alive until this message is handled. Zero leaves the button as it is.
        if (mp1) setItemText(hwnd, SB_START, reinterpret_cast<const char*>(mp1));
        return 0;
    case UM_STANDBY_DISMISS:
        closeStandby(hwnd, DID_OK);
        return 0;
    case WM_CLOSE:
        return 0;  // only the buttons end it
    case WM_DESTROY:
        // Covers a dialog destroyed without passing through closeStandby, which would otherwise
        // leave a dead handle behind.
        if (appWindows.recordStandby == hwnd) appWindows.recordStandby = 0;
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

// Standby for the take startTake has prepared, modal until the take is over.
void runStandby() {
    const uint32_t result = dialogBox(HWND_DESKTOP, appWindows.main, RECRDMsgProc, DLG_STANDBY, DLG_STANDBY);
    // DID_ERROR means that the dialog did not run. An idle take needs no stopping.
    if (result == DID_ERROR && takeState() != TakeState::Idle) {
        stopRecording();  // no standby dialog: the take cannot be started or stopped
    }
}

}  // namespace

// Arms the take first, then asks for its setup; only Done goes on to startTake and Standby. If
// arming is refused, no dialog opens.
void takeWithDialogs(uint8_t mode) {
    if (!armTake(mode)) return;
    const uint32_t result =
        dialogBox(HWND_DESKTOP, appWindows.main, RECRDMsgProc, DLG_RECORD_SETUP, DLG_RECORD_SETUP);
    if (result == RS_DONE) {
        startTake();
        runStandby();
    } else if (result != RS_CANCEL) {
        disarmTake();  // no setup dialog: the take is not armed after all
    }
}

// Skips Record Setup; when retake refuses, Standby does not open either.
void retakeWithDialogs() {
    if (retake()) runStandby();
}

MResult RECRDMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    // The dialog id arrives only with WM_INITDLG, in mp2, so it is stored in the window for the
    // messages that follow. Any id other than DLG_STANDBY is handled as Record Setup.
    const uint16_t kind = msg == WM_INITDLG ? uint16_t(mp2) : uint16_t(windowData(hwnd, DATA_KIND));
    if (msg == WM_INITDLG) setWindowData(hwnd, DATA_KIND, kind);
    return kind == DLG_STANDBY ? standbyProc(hwnd, msg, mp1, mp2) : setupProc(hwnd, msg, mp1, mp2);
}

}  // namespace vrl
