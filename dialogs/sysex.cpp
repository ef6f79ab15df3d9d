// The SysEx dialog: Send, Recv and the watch thread that ends a reception when the dump is over.
#include "dialogs/sysex.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "devlink/engine_sink.h"
#include "dialogs/dialog_common.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "ui/app_windows.h"
#include "sequencer/recording.h"
#include "sequencer/transport.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "ui/window_ops.h"

namespace vrl {

namespace {

constexpr uint32_t QUIET_MS = 500;  // a dump is over when its track has not grown for this long
constexpr const char* SYSEX_SEM_NAME = "\\SEM32\\SYSEX.SEM";
constexpr const char* TITLE = "SysEx Bulk Dump/Restore";

// The watch thread of the running reception.
ThreadHandle watchThread;
std::atomic<bool> watchStop{false};

// Opens the named semaphore if it already exists and creates it otherwise, then keeps the handle
// for later calls. When both fail it returns null and the next call tries again, so each caller
// tests the result.
EventSem* sysexSem() {
    static EventSem* sem = nullptr;
    if (!sem && openEventSem(SYSEX_SEM_NAME, sem) != SEM_OK && createEventSem(SYSEX_SEM_NAME, sem) != SEM_OK) {
        sem = nullptr;
    }
    return sem;
}

bool receiving() { return transport.transportMode == MODE_SYSEX; }

// Notices the end of an incoming dump: no new byte for QUIET_MS after a message asks the main
// window to redraw, which ends the reception. Only waits, reads the progress count and posts.
void watchBody(void*) {
    EventSem* sem = sysexSem();
    // The loop ends by itself once the transport leaves MODE_SYSEX. Without a semaphore it never
    // starts, and the reception then has to be ended by hand.
    while (sem && !watchStop && receiving()) {
        // The 100 ms limit lets the loop look at watchStop and the transport mode again even if
        // nobody posts.
        if (waitEventSem(sem, 100) != SEM_OK) continue;
        (void)resetEventSem(sem);
        // endWatch posts the same semaphore to wake this thread, so a wake-up need not mean that
        // data arrived.
        if (watchStop || !receiving()) break;
        // Read after the reset: a message that comes in during the sleep posts again, and the next
        // wait then returns at once and starts a new quiet period.
        const uint32_t before = record.sysexProgress.load();
        // Sleeps in 50 steps of 10 ms instead of one of 500 ms, so that endWatch does not wait
        // long in the join.
        for (uint32_t waited = 0; waited < QUIET_MS && !watchStop; waited += 10) sleepMilliseconds(10);
        if (record.sysexProgress.load() != before) continue;
        if (!watchStop && receiving()) post(appWindows.main, UM_REDRAW, REDRAW_ALL);
        break;
    }
}

// Stops the watch thread and waits for it. The flag is set before the post so that the woken
// thread sees it. Clearing `started` makes a second call harmless, which happens when cancel is
// followed by WM_DESTROY. It must not be called on the watch thread, which would then join itself.
void endWatch() {
    if (!watchThread.started) return;
    watchStop = true;
    if (EventSem* sem = sysexSem()) (void)postEventSem(sem);
    (void)joinThread(watchThread);
    watchThread.started = false;
}

// Turns the track number 1..16 of the entry field into the index 0..15, so 16 becomes 15. On false
// `track` is unchanged and the caller gives up.
bool readTrack(Hwnd dlg, int& track) {
    int32_t t = 0;
    if (!readCheckedField(dlg, SX_TRACK, "Track", 1, 16, t)) return false;
    track = t - 1;
    return true;
}

void sendTrack(Hwnd dlg, int t) {
    if (receiving() && isBusy()) return;  // the track is being written
    if (!trackHoldsSysEx(t)) {
        messageBox('E', dlg, "Track does not contain SysEx data");
        return;
    }
    setWindowText(dlg, "...sending");
    setBusyPointer(1);
    const uint32_t sent = sendSysExTrack(t);
    char title[64];
    std::snprintf(title, sizeof title, "%u bytes of SysEx data sent", sent);
    setWindowText(dlg, title);
    setBusyPointer(0);
}

// The order matters here: the old thread is joined, the reception begins, the semaphore and flag
// are reset, the new thread starts, and only then is the instrument asked for its dump.
void receiveTrack(Hwnd dlg, int t) {
    if (isBusy()) return;  // also a reception already running
    // A watch thread that ended by itself is still marked as started and has to be joined before
    // its handle is used again.
    endWatch();
    // Comes before the thread start, because watchBody leaves at once unless the transport is in
    // MODE_SYSEX.
    startSysExReception(t);
    if (EventSem* sem = sysexSem()) (void)resetEventSem(sem);
    // endWatch leaves the flag set, which would stop the new thread immediately.
    watchStop = false;
    // If the thread cannot start, the reception still runs, but nothing ends it after the quiet
    // period. The cleared mark keeps endWatch from joining a thread that does not exist.
    if (startThread(watchThread, watchBody, nullptr, 16384) != THREAD_OK) watchThread.started = false;
    sendDumpRequest(listSelection(windowFromId(dlg, SX_REQUEST)));
    setWindowText(dlg, "waiting for SysEx data...");
}

void start(Hwnd dlg) {
    appWindows.sysex = dlg;
    setTextLimit(windowFromId(dlg, SX_TRACK), 3);
    Hwnd list = windowFromId(dlg, SX_REQUEST);
    if (listCount(list) == 0) {
        // Entry i shows string STR_SYSEX_REQUEST_FIRST + i, so the list position is also the
        // request number that receiveTrack hands to sendDumpRequest. Keep the strings in that
        // order.
        for (int i = 0; i < SYSEX_REQUEST_COUNT; ++i) {
            (void)listInsert(list, LIT_END, dialogString(uint16_t(STR_SYSEX_REQUEST_FIRST + i)));
        }
        (void)listSelect(list, 0, true);
    }
}

// Ends a running reception before the window goes. The handle is cleared before destroyWindow, so
// WM_DESTROY finds nothing left to do.
void cancel(Hwnd dlg) {
    if (receiving()) stopTake();
    endWatch();
    appWindows.sysex = 0;
    destroyWindow(dlg);
}

}  // namespace

Hwnd loadSysExDialog(Hwnd owner) { return loadDialog(HWND_DESKTOP, owner, SYSEXMsgProc, DLG_SYSEX, DLG_SYSEX); }

void openSysExDialog() {
    if (isBusy() || transport.standbyState != 0) return;
    if (appWindows.sysex && isWindow(appWindows.sysex)) {
        bringToTop(appWindows.sysex);
        setFocus(appWindows.sysex);
        return;
    }
    Hwnd dlg = loadSysExDialog(appWindows.main);
    if (dlg) showWindow(dlg, true);
}

MResult SYSEXMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        start(hwnd);
        return 0;
    case WM_COMMAND: {
        const uint16_t id = shortLow(mp1);
        if (id == SX_HELP) {
            showHelpPanel(DLG_SYSEX);
            return 0;
        }
        if (id == SX_CANCEL) {
            cancel(hwnd);
            return 0;
        }
        if (id != SX_SEND && id != SX_RECV) return 0;
        int track = 0;
        if (!readTrack(hwnd, track)) return 0;
        if (id == SX_SEND) {
            sendTrack(hwnd, track);
        } else {
            receiveTrack(hwnd, track);
        }
        return 0;
    }
    case UM_SYSEX_STATUS:
        if (const std::string title = sysexStatusTitle(mp1, mp2); !title.empty()) setWindowText(hwnd, title);
        return 0;
    case UM_REFRESH:
        // While a reception runs, the title shows its progress and must not be overwritten.
        if (!receiving()) setWindowText(hwnd, TITLE);
        return 0;
    case UM_RANGE_FOCUS:
        rangeFocus(hwnd, uint16_t(mp1));
        return 0;
    case WM_CLOSE:
        // Closing takes the same path as the Cancel button, so a running reception is stopped
        // there too.
        post(hwnd, WM_COMMAND, SX_CANCEL, mpFromShorts(CMDSRC_OTHER, 0));
        return 0;
    case WM_DESTROY:
        // Covers a window destroyed without cancel. The comparison keeps the handle of another
        // dialog that has been opened since.
        if (appWindows.sysex == hwnd) appWindows.sysex = 0;
        endWatch();
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
