// vrltool sysex send FILE --track N | sysex recv OUT --track N [--request NAME] [--seconds S]
// [--socket PATH]: the Bulk Dump/Restore dialog's Send and Recv, through the same engine steps.
#include <signal.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "platform/timer.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/sysex_transfer.h"
#include "sequencer/transport.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Sends the SysEx data held in one track of a song file to the MIDI interface, or records an
// incoming dump into a track and saves it. commandSysEx checks its arguments, starts the core,
// opens the interface and creates two windows, whose procedures turn notifications into title text
// and flags. Title changes go to standard output through TitleEcho, and message boxes go to
// standard error through printBox. The flags interrupted and linkLost end the wait in receive, and
// together with errorBoxes they decide the exit status.
constexpr const char* USAGE =
    "usage: vrltool sysex send FILE --track N [--socket PATH] | "
    "vrltool sysex recv OUT --track N [--request NAME] [--seconds S] [--socket PATH] [--force]";

// The signal handler does no more than set this flag. The loop in receive looks at it about every
// 50 ms and then ends the reception in the usual way, so data that came in before the signal is
// still saved.
std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }

std::atomic<int> errorBoxes{0};
bool linkLost = false;  // the driver ended: nothing more goes out or comes in
std::string boxFile;  // the file the boxes are about

// Boxes go to standard error as "KIND: text"; errors are counted for the exit status.
int printBox(char kind, Hwnd, const std::string&, const std::string& text) {
    if (kind == 'E') errorBoxes.fetch_add(1);
    std::fprintf(stderr, "%c: %s\n", kind, commandLineWords(text.c_str(), boxFile).c_str());
    std::fflush(stderr);
    // Nobody is asked: kind 'C' is answered yes and every other kind OK, so the caller goes on at
    // once.
    return kind == 'C' ? MB_RESULT_YES : MB_RESULT_OK;
}

// The Bulk Dump window's title as lines on standard output, each new text once.
struct TitleEcho {
    Hwnd dialog = 0;
    std::string last;
    void operator()() {
        if (!isWindow(dialog)) return;
        // The title is read when echo is called, so of several changes between two calls only the
        // last is printed.
        const std::string title = windowText(dialog);
        if (title == last) return;
        last = title;
        std::printf("%s\n", title.c_str());
        std::fflush(stdout);
    }
};

// The dump request's index in the list, by its name; -1 when there is none of that name.
int requestIndex(const char* name) {
    for (int i = 0; i < SYSEX_REQUEST_COUNT; ++i) {
        // Case is ignored and the first match wins. Index 3 stands for string
        // STR_SYSEX_REQUEST_FIRST + 3, so the request strings need consecutive ids in list order.
        if (strcasecmp(dialogString(uint16_t(STR_SYSEX_REQUEST_FIRST + i)).c_str(), name) == 0) return i;
    }
    return -1;
}

bool knownRequest(const char* name) { return requestIndex(name) >= 0; }

constexpr const char* TITLE = "SysEx Bulk Dump/Restore";

// The Bulk Dump window's share of the engine's notifications: its title, as the dialog shows it.
MResult bulkDumpProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == UM_SYSEX_STATUS) {
        // An empty title means that this status has nothing to show, and the present text stays.
        if (const std::string title = sysexStatusTitle(mp1, mp2); !title.empty()) setWindowText(hwnd, title);
        return 0;
    }
    if (msg == UM_REFRESH) {
        // During a reception the refresh leaves the title alone, or it would wipe out the progress
        // text.
        if (transport.transportMode != MODE_SYSEX) setWindowText(hwnd, TITLE);
        return 0;
    }
    // Answered here and not passed on, so the window lasts until commandSysEx destroys it.
    if (msg == WM_CLOSE) return 0;
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// Counts its sleeps and not the clock: 50 gives five rounds of 10 ms, and the time spent on
// messages and output comes on top.
void pumpFor(uint32_t ms, TitleEcho& echo) {
    for (uint32_t waited = 0; waited < ms; waited += 10) {
        pumpMessages();
        echo();
        sleepMilliseconds(10);
    }
}

// Waits until sysexProgress has stood still for quietMs, then ends the reception and saves the
// song to out. Each change of the count starts the wait afresh, and the same limit applies before
// the first data arrives. The loop also ends when the engine leaves MODE_SYSEX, on a signal or
// when the link is lost.
int receive(Hwnd dialog, TitleEcho& echo, const char* out, uint32_t quietMs) {
    const uint32_t quiet = quietMs;
    uint32_t last = record.sysexProgress.load();
    uint32_t lastChange = timerCounter();
    while (transport.transportMode == MODE_SYSEX && !interrupted && !linkLost) {
        pumpFor(50, echo);
        // The difference below is unsigned, so it stays right when the counter wraps: 5 -
        // 4294967290 gives 11.
        const uint32_t now = timerCounter();
        const uint32_t progress = record.sysexProgress.load();
        if (progress != last) {
            last = progress;
            lastChange = now;
        } else if (now - lastChange >= quiet) {
            break;
        }
    }
    // The end of the reception, as the main window ends it when the dump is over.
    if (transport.transportMode == MODE_SYSEX) stopTake();
    // Handles what ending the reception may have posted, so the last title is printed before the
    // file is written.
    pumpFor(20, echo);
    (void)dialog;
    // Returning here keeps an empty reception from being saved over the output file.
    if (record.sysexKept.load() == 0) {
        std::fprintf(stderr, "W: %s: no SysEx data received; nothing is saved\n", out);
        return EXIT_FAILED;
    }
    // What arrived whole before a loss is kept; the loss still fails the command.
    return saveSongFile(out) && !linkLost ? EXIT_DONE : EXIT_FAILED;
}

// The main window's share: none of its redraws end the reception; vrltool waits --seconds.
MResult mainProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_CLOSE) return 0;
    // Testing linkLost gives one box however often the notice comes. The box also raises
    // errorBoxes through printBox, which is how a send, where linkLost is not looked at, comes to
    // fail.
    if (msg == UM_LINK_LOST && !linkLost) {
        linkLost = true;
        messageBox('E', hwnd,
                   transport.transportMode == MODE_SYSEX
                       ? "The MIDI interface was lost: the vorlane driver has ended. Reception stopped; the whole "
                         "messages received so far are saved"
                       : "The MIDI interface was lost: the vorlane driver has ended. Sending stopped; the bytes "
                         "sent are those the driver took");
        return 0;
    }
    return defWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

// Runs the whole command and returns its exit status; argv[1] is the direction. Everything that
// can be refused from the arguments alone is checked before startCore, so those returns have
// nothing to undo. Later failures must call stopCore first.
int commandSysEx(int argc, char** argv) {
    if (argc < 3) return usageError(USAGE);
    const bool send = std::strcmp(argv[1], "send") == 0;
    if (!send && std::strcmp(argv[1], "recv") != 0) return usageError(USAGE);
    const char* file = nullptr;
    const char* request = nullptr;
    std::string socketPath;
    // Zero means that no --track was given, since only 1 to 16 are accepted.
    int track = 0;
    double seconds = 2.0;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        // An option in last place has no value, matches none of the value branches and ends in the
        // usage error.
        const bool value = i + 1 < argc;
        if (std::strcmp(a, "--track") == 0 && value) {
            char* end = nullptr;
            const long t = std::strtol(argv[++i], &end, 10);
            // "3x" is refused because the parse stops at the x, and an empty argument because it
            // gives 0.
            if (*end != '\0' || t < 1 || t > 16) return usageError("--track must be 1 to 16");
            track = int(t);
        } else if (!send && std::strcmp(a, "--request") == 0 && value) {
            request = argv[++i];
        } else if (!send && std::strcmp(a, "--seconds") == 0 && value) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // The negated comparison refuses NaN too, which a plain seconds <= 0.0 would let
            // through. The upper limit keeps the milliseconds well within 32 bits: 3600 gives
            // 3600000.
            if (*end != '\0' || !(seconds > 0.0) || seconds > 3600.0) return usageError("--seconds must be 0 to 3600");
        } else if (std::strcmp(a, "--socket") == 0 && value) {
            socketPath = argv[++i];
        } else if (!send && std::strcmp(a, "--force") == 0) {
            force = true;
        } else if (a[0] != '-' && !file) {
            file = a;
        } else {
            return usageError(USAGE);
        }
    }
    if (!file || track == 0) return usageError(USAGE);
    if (!send && !isSaveName(file)) return usageError("OUT must end in .VR or .MID");
    if (request && !knownRequest(request)) return usageError("--request must name a dump request (None, TX816, ...)");

    if (!send && !mayWriteOutput(file, force, nullptr)) return EXIT_FAILED;
    if (!startCore()) return EXIT_FAILED;
    boxFile = file;
    if (send && !loadSongFile(file)) {
        stopCore();
        return EXIT_FAILED;
    }
    // Installed before the interface is opened, so boxes raised by the opening are printed and
    // counted as well.
    setMessageBoxBackend(printBox);
    if (!openInterface(false, socketPath, !send)) {
        stopCore();
        return EXIT_FAILED;
    }
    initWindowThread();
    registerResources();
    registerDialogTemplates();
    WindowSpec desc;
    desc.proc = mainProc;
    appWindows.main = createWindow(desc);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int status = EXIT_DONE;
    WindowSpec bulk;
    bulk.proc = bulkDumpProc;
    bulk.text = TITLE;
    Hwnd dialog = createWindow(bulk);
    appWindows.sysex = dialog;
    // Starts with the window's present title as the last one printed, so the plain title is not
    // echoed at the start.
    TitleEcho echo{dialog, windowText(dialog)};
    // Without --request, entry 0 of the list is used.
    int index = 0;
    if (request) {
        index = requestIndex(request);
        if (index < 0) {
            std::fprintf(stderr, "E: Unknown dump request %s\n", request);
            status = EXIT_USAGE;
        }
    }
    if (status == EXIT_DONE) {
        const int t = track - 1;
        if (!send) {
            if (!isBusy()) {
                // Reception starts before the request goes out, so that the beginning of a quick
                // answer is not missed.
                startSysExReception(t);
                sendDumpRequest(index);
                setWindowText(dialog, "waiting for SysEx data...");
            }
        } else if (!trackHoldsSysEx(t)) {
            messageBox('E', dialog, "Track does not contain SysEx data");
        } else {
            setWindowText(dialog, "...sending");
            char title[64];
            std::snprintf(title, sizeof title, "%u bytes of SysEx data sent", sendSysExTrack(t));
            setWindowText(dialog, title);
        }
        pumpMessages();  // a lost driver's notice
        echo();
        if (send) {
            // pumpMessages has run by now, so a loss reported during the send is already counted.
            status = errorBoxes.load() ? EXIT_FAILED : EXIT_DONE;
        } else if (transport.transportMode != MODE_SYSEX) {
            // No reception is running, so there is nothing to wait for and no file is written.
            status = EXIT_FAILED;
        } else {
            // 2.0 seconds become 2000 ms. A value below a millisecond is cut to 0, and the wait
            // then ends at the first look that finds no progress.
            status = receive(dialog, echo, file, uint32_t(seconds * 1000.0));
            if (errorBoxes.load()) status = EXIT_FAILED;
        }
    }
    if (isWindow(dialog)) destroyWindow(dialog);
    pumpMessages();
    closeInterface();
    clearAppWindows();
    stopCore();
    // Only a success is replaced by the interrupted status; a failure stays a failure.
    return interrupted && status == EXIT_DONE ? EXIT_INTERRUPTED : status;
}

}  // namespace vrl
