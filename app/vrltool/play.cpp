// vrltool play FILE [--sim] [--trace] [--socket PATH]: plays a song as the Play button does.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "platform/timer.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Plays one song from the command line, the calling thread doing the window thread's work until
// playback is over. commandPlay reads the arguments, opens the core, the song and the interface,
// then creates the window before startPlay so that posted commands have somewhere to arrive.
// runUntilIdle passes those commands to playWindowProc and shows either progress or trace lines
// between them. Two flags tie the parts together: the signal handler sets interrupted, the window
// procedure sets linkLost, and both decide the exit status after the loop.
std::atomic<bool> interrupted{false};
bool linkLost = false;

// Only stores a flag, as little else may be done inside a signal handler; runUntilIdle sees it on
// its next round.
void onInterrupt(int) { interrupted = true; }

// The main window's share of the posted commands: looping and the end measure.
MResult playWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_COMMAND) {
        // A Play command still queued when Ctrl-C arrives is dropped; otherwise the last
        // pumpMessages in runUntilIdle could start the song again after the thread was joined.
        if (mp1 == MParam(EngineCommand::Play) && !interrupted) startPlay();
        if (mp1 == MParam(EngineCommand::Pause)) togglePause();
        return 0;
    }
    if (msg == UM_LINK_LOST) {
        // Kept for commandPlay, which looks at it once the loop has ended.
        linkLost = true;
        messageBox('E', hwnd, stopForLostLink());
        return 0;
    }
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// Prints each byte below 0x20 as one digit, its value modulo 10, so 13 becomes 3 and a line cannot
// break the terminal's row.
void printTraceLine(const char* line, void*) {
    std::string text;
    for (const char* p = line; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20)
            text += char('0' + (c % 10));
        else
            text += char(c);
    }
    std::printf("%s\n", text.c_str());
}

// Both must be at rest: the mode may be idle while the thread still runs, and the reverse.
bool playing() { return playThreadRunning() || transport.transportMode != MODE_IDLE; }

// "Measure 3  00:04.5" on the terminal, rewritten in place while the song plays.
struct Progress {
    bool shown = false;
    uint16_t measure = 0;
    // No elapsed time divided by 100 can reach this value, so the first showProgress on a terminal
    // prints.
    uint32_t tenths = UINT32_MAX;
    uint16_t highest = 0;  // the last measure reached, for the summary
};

void showProgress(Progress& p) {
    const uint16_t measure = transport.currentMeasure;
    // Comes before the terminal check, so the summary has its measure even when stderr is
    // redirected.
    if (transport.transportMode == MODE_PLAY && measure > p.highest) p.highest = measure;
    if (!isatty(STDERR_FILENO)) return;
    // Unsigned subtraction stays right when the counter wraps. 4530 ms gives 45 tenths, shown as
    // 00:04.5.
    const uint32_t tenths = (timerCounter() - transport.startTime) / 100;
    if (measure == p.measure && tenths == p.tenths) return;
    p.measure = measure;
    p.tenths = tenths;
    p.shown = true;
    std::fprintf(stderr, "\rMeasure %-4u %02u:%02u.%u", unsigned(measure), tenths / 600, tenths / 10 % 60, tenths % 10);
    std::fflush(stderr);
}

// Waits for the transport to come to rest, handling posted commands and trace lines meanwhile.
void runUntilIdle(bool trace, Progress& progress) {
    while (playing()) {
        pumpMessages();
        if (!trace) showProgress(progress);
        if (trace) takeTraceLines(printTraceLine, nullptr);
        if (interrupted) {
            // togglePause is a toggle, so it is called only while the song plays and no stop has
            // been asked for.
            if (transport.transportMode == MODE_PLAY && !play.stopRequest) togglePause();
            play.stopRequest = true;
            // Gives the thread at most 500 rounds of 10 ms, about five seconds, to end before the
            // mode is set to idle.
            for (int i = 0; i < 500 && playThreadRunning(); ++i) sleepMilliseconds(10);
            transport.transportMode = MODE_IDLE;
            break;
        }
        sleepMilliseconds(10);
    }
    joinPlayThread();
    // After the join the thread can post nothing more, so this round handles the last of its
    // messages.
    pumpMessages();
    if (trace) takeTraceLines(printTraceLine, nullptr);
}

}  // namespace

int commandPlay(int argc, char** argv) {
    const char* file = nullptr;
    bool simulated = false, trace = false;
    std::string socketPath;
    for (int i = 1; i < argc; ++i) {
        // An unknown option, a second file name or a --socket without a value after it ends in the
        // usage error.
        if (std::strcmp(argv[i], "--sim") == 0)
            simulated = true;
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc)
            socketPath = argv[++i];
        else if (argv[i][0] != '-' && !file)
            file = argv[i];
        else
            return usageError("usage: vrltool play FILE [--sim] [--trace] [--socket PATH]");
    }
    if (!file) return usageError("usage: vrltool play FILE [--sim] [--trace] [--socket PATH]");
    if (!startCore()) return EXIT_FAILED;
    installToolBoxes(file);
    if (!loadSongFile(file)) {
        stopCore();
        return EXIT_FAILED;
    }
    // Set before openInterface, so that the traffic of opening can be traced too.
    if (trace) {
        devlink.traceFlags = TRACE_COMMANDS | TRACE_OUTGOING | TRACE_INCOMING | TRACE_CLOCK;
        devlink.traceOpen = true;
    }
    if (!openInterface(simulated, socketPath, false)) {
        stopCore();
        return EXIT_FAILED;
    }
    initWindowThread();
    WindowSpec desc;
    desc.proc = playWindowProc;
    appWindows.main = createWindow(desc);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Taken just before startPlay, so that only errors from the start onward count against the
    // play.
    const int errorsBefore = errorMessageCount();
    startPlay();
    // Must be read here: the mode is idle again once runUntilIdle returns.
    const bool started = transport.transportMode == MODE_PLAY;
    Progress progress;
    runUntilIdle(trace, progress);
    if (progress.shown) std::fputc('\n', stderr);
    // A refused start, an error box or a lost driver fails the play.
    const bool failed = !started || errorMessageCount() > errorsBefore || linkLost;
    if (interrupted) notesOff();
    resetInterface();
    closeInterface();
    if (trace) takeTraceLines(printTraceLine, nullptr);
    if (started) {
        // A stopTime of 0 means that no stop was noted, so the time runs up to now. 84530 ms
        // prints as 01:24.5.
        const uint32_t ms = transport.stopTime != 0 ? transport.stopTime - transport.startTime
                                                    : timerCounter() - transport.startTime;
        // At the song's end the measure shown is the last one played.
        const unsigned measures = interrupted || failed ? progress.highest : transport.currentMeasure.load();
        std::printf("%s: %u measures in %02u:%02u.%u%s\n", file, measures, ms / 60000,
                    ms / 1000 % 60, ms / 100 % 10, interrupted ? ", stopped" : failed ? ", stopped by an error" : "");
    }
    clearAppWindows();
    stopCore();
    // A failure is told by 1 also when Ctrl-C came after it.
    return failed ? EXIT_FAILED : interrupted ? EXIT_INTERRUPTED : EXIT_DONE;
}

}  // namespace vrl
