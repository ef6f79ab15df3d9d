// vrltool record OUT --track N --measures M [--repeats R] [--overdub SONG] [--count-off BARS]
// [--channels LIST] [--click midi|speaker] [--socket PATH]: one take from the driver's MIDI IN, saved
// as OUT. The options are the take's setup; the take runs through the engine's steps as Record Setup
// and Standby drive them in the program.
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
#include "platform/timer.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

constexpr const char* USAGE =
    "usage: vrltool record OUT --track N --measures M [--repeats R] [--overdub SONG] [--count-off BARS] "
    "[--channels LIST] [--click midi|speaker] [--socket PATH] [--force]";

std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }
bool linkLost = false;

// The main window's share: a lost driver stops the take where it stands, as in the program.
MResult recordWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == UM_LINK_LOST) {
        linkLost = true;
        messageBox('E', hwnd, stopForLostLink());
        return 0;
    }
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// Standby's share: the remote control's Start and Stop reach the take here.
MResult standbyWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_COMMAND && mp1 == MParam(EngineCommand::StartRecording)) {
        startRecording();
        return 0;
    }
    if (msg == WM_COMMAND && mp1 == MParam(EngineCommand::StopRecording)) {
        stopRecording();
        return 0;
    }
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// Runs the window thread's messages until the take is over; Ctrl-C stops it as Stop Recording does.
void runTake() {
    bool stopped = false;
    while (takeState() != TakeState::Idle) {
        if (!stopped && interrupted.load()) {
            stopped = true;
            stopRecording();
            continue;
        }
        if (pumpMessages() == 0) sleepMilliseconds(2);
    }
}

bool parseNumber(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    value = int(v);
    return true;
}

// "1-8,10": the accepted input channels as a mask (bit n: channel n + 1); false when malformed.
bool parseChannels(const char* text, int32_t& mask) {
    mask = 0;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const long first = std::strtol(p, &end, 10);
        if (end == p || first < 1 || first > 16) return false;
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            if (end == p + 1 || last < first || last > 16) return false;
            p = end;
        }
        for (long c = first; c <= last; ++c) mask |= int32_t(1) << (c - 1);
        if (*p == ',') {
            ++p;
            if (*p == '\0') return false;
        } else if (*p != '\0') {
            return false;
        }
    }
    return mask != 0;
}

}  // namespace

int commandRecord(int argc, char** argv) {
    const char* out = nullptr;
    const char* overdub = nullptr;
    const char* click = nullptr;
    std::string socketPath;
    int track = 0, measures = 0, repeats = -1, countOff = -1;
    int32_t channels = -1;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool value = i + 1 < argc;
        if (std::strcmp(a, "--track") == 0 && value) {
            if (!parseNumber(argv[++i], 1, 16, track)) return usageError("--track must be 1 to 16");
        } else if (std::strcmp(a, "--measures") == 0 && value) {
            if (!parseNumber(argv[++i], 1, 9999, measures)) return usageError("--measures must be 1 to 9999");
        } else if (std::strcmp(a, "--repeats") == 0 && value) {
            if (!parseNumber(argv[++i], 0, 254, repeats)) return usageError("--repeats must be 0 to 254");
        } else if (std::strcmp(a, "--channels") == 0 && value) {
            if (!parseChannels(argv[++i], channels)) return usageError("--channels must be a list such as 1-8,10");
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
        } else if (std::strcmp(a, "--force") == 0) {
            force = true;
        } else if (a[0] != '-' && !out) {
            out = a;
        } else {
            return usageError(USAGE);
        }
    }
    if (!out || track == 0 || measures == 0) return usageError(USAGE);
    if (!isSaveName(out)) return usageError("OUT must end in .VR or .MID");
    if (countOff > 0 && !click) return usageError("--count-off needs --click (the count-off is clicked)");

    // Before the take: a take that could not be saved is lost. OUT may be the overdubbed song.
    if (!mayWriteOutput(out, force, overdub)) return EXIT_FAILED;
    if (!startCore()) return EXIT_FAILED;
    installToolBoxes(overdub ? overdub : out);
    if (overdub && !loadSongFile(overdub)) {
        stopCore();
        return EXIT_FAILED;
    }
    if (!openInterface(false, socketPath, true)) {
        stopCore();
        return EXIT_FAILED;
    }
    initWindowThread();
    WindowSpec desc;
    desc.proc = recordWindowProc;
    appWindows.main = createWindow(desc);
    desc.proc = standbyWindowProc;
    appWindows.recordStandby = createWindow(desc);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TakeSetup take;
    take.track = track - 1;
    take.measures = measures;
    take.repeats = repeats >= 0 ? repeats : int(record.recordRepeats);
    // The interface is told the channels only when they change, as Record Setup does.
    if (channels >= 0 && channels != (settings.inputChannels[0] | (settings.inputChannels[1] << 8))) {
        take.channels = channels;
    }
    take.countOffBars = countOff;
    // The take switches the click on: with --click only.
    record.clickWithTake = click != nullptr;
    if (click) {
        const bool midiClick = std::strcmp(click, "midi") == 0;
        settings.options = midiClick ? uint8_t(settings.options | OPTION_MIDI_CLICK)
                                     : uint8_t(settings.options & ~OPTION_MIDI_CLICK);
    }
    if (armTake(overdub ? MODE_OVERDUB : MODE_RECORD)) {
        setupTake(take);
        startTake();
        startRecording();
        runTake();
    }
    const bool rolled = record.pendingStart != 0;  // a take cancelled before it rolled leaves it 0

    if (metronome.metronomeOn) setMetronome(false);
    joinClickThread();
    joinPlayThread();
    pumpMessages();
    resetInterface();
    closeInterface();
    clearAppWindows();

    int status = interrupted ? EXIT_INTERRUPTED : EXIT_FAILED;
    if (!rolled) {
        toolMessage('W', std::string(out) + ": the take was cancelled; nothing is saved");
    } else if (!saveSongFile(out) || record.lastTakeFull || linkLost) {
        // A take cut short by a full track or a lost driver is saved as far as it went, and
        // reported as failed (also when Ctrl-C came after).
        status = EXIT_FAILED;
    } else {
        status = interrupted ? EXIT_INTERRUPTED : EXIT_DONE;
    }
    stopCore();
    return status;
}

}  // namespace vrl
