// vrltool record OUT --track N --measures M [--repeats R] [--overdub SONG] [--count-off BARS]
// [--click midi|speaker] [--socket PATH]: one take from the driver's MIDI IN, saved as OUT.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "sequencer/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace vrl {

namespace {

constexpr const char* USAGE =
    "usage: vrltool record OUT --track N --measures M [--repeats R] [--overdub SONG] [--count-off BARS] "
    "[--click midi|speaker] [--socket PATH]";
constexpr uint16_t SETUP_DONE = 263;

std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }

struct TakeRequest {
    int track = 0;
    int measures = 0;
    int repeats = 0;
};
TakeRequest request;

// Without the dialogs' templates the take runs through two plain stand-ins of the same ids.
const DialogTemplate setupTemplate{1500, "Record setup", 200, 100, FS_DIALOG, {}};
const DialogTemplate standbyTemplate{1700, "Standby", 200, 100, FS_DIALOG, {}};
const DialogTemplate* recordDialog(uint16_t id) {
    if (id == 1500) return &setupTemplate;
    if (id == 1700) return &standbyTemplate;
    return nullptr;
}

// Record Setup as the command line fills it in: Done stores the values and starts the take.
MResult setupProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_COMMAND && shortLow(mp1) == SETUP_DONE) {
        record.recordTrack = uint16_t(request.track);
        record.recordLength = uint16_t(request.measures);
        transport.songMeasures = uint16_t(request.measures);
        record.recordRepeats = uint16_t(request.repeats);
        dismissDialog(hwnd, DID_OK);
        startTake();
        return 0;
    }
    return defDlgProc(hwnd, msg, mp1, mp2);
}

// Standby: Start Recording at once; Stop Recording on Ctrl-C or when the track is full.
MResult standbyProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        appWindows.recordStandby = hwnd;
        return 0;
    case WM_COMMAND:
        if (shortLow(mp1) == STANDBY_START) {
            startRecording();
        } else if (shortLow(mp1) == STANDBY_STOP || shortLow(mp1) == DID_CANCEL) {
            stopRecording();
            appWindows.recordStandby = 0;
            dismissDialog(hwnd, STANDBY_STOP);
        }
        return 0;
    case UM_STANDBY_DISMISS:
        appWindows.recordStandby = 0;
        dismissDialog(hwnd, DID_OK);
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

// The modal dialogs' loop on the headless backend: runs until the dialog is dismissed.
void runRecordDialog(Hwnd dialog, uint16_t id) {
    if (id == 1500) {
        send(dialog, WM_COMMAND, SETUP_DONE, mpFromShorts(CMDSRC_PUSHBUTTON, 0));
        return;
    }
    if (id != 1700) return;
    post(dialog, WM_COMMAND, STANDBY_START, mpFromShorts(CMDSRC_PUSHBUTTON, 0));
    bool stopSent = false;
    while (isWindow(dialog) && isWindowVisible(dialog)) {
        if (interrupted && !stopSent) {
            stopSent = true;
            send(dialog, WM_COMMAND, STANDBY_STOP, mpFromShorts(CMDSRC_PUSHBUTTON, 0));
            continue;
        }
        fireDueTimers();
        if (pumpMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool parseNumber(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    value = int(v);
    return true;
}


}  // namespace

int commandRecord(int argc, char** argv) {
    const char* out = nullptr;
    const char* overdub = nullptr;
    const char* click = nullptr;
    std::string socketPath;
    int track = 0, measures = 0, repeats = 0, countOff = -1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool value = i + 1 < argc;
        if (std::strcmp(a, "--track") == 0 && value) {
            if (!parseNumber(argv[++i], 1, 16, track)) return usageError("--track must be 1 to 16");
        } else if (std::strcmp(a, "--measures") == 0 && value) {
            if (!parseNumber(argv[++i], 1, 9999, measures)) return usageError("--measures must be 1 to 9999");
        } else if (std::strcmp(a, "--repeats") == 0 && value) {
            if (!parseNumber(argv[++i], 0, 254, repeats)) return usageError("--repeats must be 0 to 254");
        } else if (std::strcmp(a, "--count-off") == 0 && value) {
            if (!parseNumber(argv[++i], 0, 8, countOff)) return usageError("--count-off must be 0 to 8");
        } else if (std::strcmp(a, "--click") == 0 && value) {
            click = argv[++i];
            if (std::strcmp(click, "midi") != 0 && std::strcmp(click, "speaker") != 0) {
                return usageError("--click must be midi or speaker");
            }
        } else if (std::strcmp(a, "--overdub") == 0 && value) {
            overdub = argv[++i];
        } else if (std::strcmp(a, "--socket") == 0 && value) {
            socketPath = argv[++i];
        } else if (a[0] != '-' && !out) {
            out = a;
        } else {
            return usageError(USAGE);
        }
    }
    if (!out || track == 0 || measures == 0) return usageError(USAGE);
    if (!isSaveName(out)) return usageError("OUT must end in .VR or .MID");
    if (countOff > 0 && !click) return usageError("--count-off needs --click (the count-off is clicked)");

    if (!startCore()) return EXIT_FAILED;
    if (overdub && !loadSongFile(overdub)) {
        stopCore();
        return EXIT_FAILED;
    }
    if (!openInterface(false, socketPath, true)) {
        stopCore();
        return EXIT_FAILED;
    }
    initWindowThread();
    installHeadlessBackend().modalScript = runRecordDialog;
    ResourceTables tables;
    tables.dialog = recordDialog;
    setResourceTables(tables);
    setRecordDialogProcs(setupProc, standbyProc);
    WindowSpec desc;
    appWindows.main = createWindow(desc);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    request = {track - 1, measures, repeats};
    if (countOff >= 0) settings.leadIn = uint8_t(countOff * 2);
    if (click) {
        const bool midiClick = std::strcmp(click, "midi") == 0;
        settings.options = midiClick ? uint8_t(settings.options | OPTION_MIDI_CLICK)
                                     : uint8_t(settings.options & ~OPTION_MIDI_CLICK);
        setMetronome(true);
    }
    armTake(overdub ? MODE_OVERDUB : MODE_RECORD);
    const bool rolled = record.pendingStart != 0;  // a take cancelled before it rolled leaves it 0

    if (metronome.metronomeOn) setMetronome(false);
    joinClickThread();
    joinPlayThread();
    pumpMessages();
    resetInterface();
    closeInterface();
    setRecordDialogProcs(nullptr, nullptr);
    clearAppWindows();

    int status = EXIT_FAILED;
    if (!rolled) {
        std::fprintf(stderr, "W: The take was cancelled; nothing is saved\n");
    } else {
        // A take cut short by a full track is saved as far as it went, and reported as failed.
        status = saveSongFile(out) && !record.lastTakeFull ? EXIT_DONE : EXIT_FAILED;
    }
    stopCore();
    return status;
}

}  // namespace vrl
