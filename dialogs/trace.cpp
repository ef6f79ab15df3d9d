// The data trace dialog: check boxes set the device link's trace flags, the list shows its lines.
#include <cstring>

#include "devlink/devlink.h"
#include "dialogs/dialog_common.h"
#include "dialogs/trace_dialog.h"
#include "dialogs/utility.h"
#include "platform/beep.h"
#include "ui/app_windows.h"
#include "ui/window_ops.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/timers.h"
#include "ui/window.h"

namespace vrl {

namespace {

constexpr uint16_t PUMP_TIMER = 1;
constexpr uint32_t PUMP_INTERVAL_MS = 100;

void setFlag(uint8_t flag, bool on) {
    if (on) devlink.traceFlags.fetch_or(flag);
    else devlink.traceFlags.fetch_and(uint8_t(~flag));
}

// The list refuses more lines: the first goes, the full mark ends the list and is scrolled to the top.
void traceFull(Hwnd list) {
    listDelete(list, 0);
    int32_t at = listInsert(list, LIT_END, TRACE_FULL_TEXT);
    listSetTopIndex(list, at);
    devlink.traceFull = true;
    beepAside(840, 100);
}

void addLine(const char* line, void* context) {
    Hwnd list = *static_cast<Hwnd*>(context);
    if (!list) return;
    if (std::strcmp(line, TRACE_FULL_TEXT) == 0) {
        // The device link's own waiting list ran over: it has marked the trace full and beeped.
        int32_t at = listInsert(list, LIT_END, line);
        if (at >= 0) listSetTopIndex(list, at);
        return;
    }
    if (listCount(list) >= TRACE_LIST_LIMIT || listInsert(list, LIT_END, line) < 0) {
        traceFull(list);
        *static_cast<Hwnd*>(context) = 0;  // no further line until Clear
    }
}

}  // namespace

void pumpTraceLines() {
    Hwnd dlg = appWindows.trace;
    if (!dlg || !isWindow(dlg)) return;
    Hwnd list = windowFromId(dlg, TR_LIST);
    if (devlink.traceFull && listCount(list) > 0 &&
        listItemText(list, listCount(list) - 1) == TRACE_FULL_TEXT) {
        list = 0;  // full: lines still waiting are dropped
    }
    takeTraceLines(addLine, &list);
}

void openDataTrace() {
    if (appWindows.trace && isWindow(appWindows.trace)) {
        bringToTop(appWindows.trace);
        setFocus(appWindows.trace);
        return;
    }
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, UTILMsgProc, DLG_TRACE, DLG_TRACE);
    if (!dlg) return;
    showWindow(dlg, true);
    bringToTop(dlg);
}

void traceStarted(Hwnd dlg) {
    appWindows.trace = dlg;
    if (appWindows.main) centreWindow(dlg, appWindows.main);
    uint8_t flags = devlink.traceFlags;
    setCheck(dlg, TR_COMMANDS, (flags & TRACE_COMMANDS) ? 1 : 0);
    setCheck(dlg, TR_OUTGOING, (flags & TRACE_OUTGOING) ? 1 : 0);
    setCheck(dlg, TR_INCOMING, (flags & TRACE_INCOMING) ? 1 : (flags & TRACE_READS) ? 2 : 0);
    setCheck(dlg, TR_CLOCK, (flags & TRACE_CLOCK) ? 1 : 0);
    // The lines are laid out in columns.
    setControlFont(windowFromId(dlg, TR_LIST), "10.System Monospaced");
    clearTrace();
    devlink.traceOpen = true;
    startTimer(dlg, PUMP_TIMER, PUMP_INTERVAL_MS);
}

void traceControl(Hwnd dlg, uint16_t id, uint16_t code) {
    if (code != BN_CLICKED) return;
    int32_t state = queryCheck(dlg, id);
    switch (id) {
    case TR_COMMANDS: setFlag(TRACE_COMMANDS, state != 0); break;
    case TR_OUTGOING: setFlag(TRACE_OUTGOING, state != 0); break;
    case TR_CLOCK: setFlag(TRACE_CLOCK, state != 0); break;
    case TR_INCOMING:
        setFlag(TRACE_INCOMING | TRACE_READS, false);
        if (state == 1) setFlag(TRACE_INCOMING, true);
        else if (state == 2) setFlag(TRACE_READS, true);
        break;
    default: break;  // Delta Time changes no flag
    }
}

void traceCommand(Hwnd dlg, uint16_t id) {
    switch (id) {
    case TR_DONE: closeTrace(dlg); break;
    case TR_CLEAR:
        listDeleteAll(windowFromId(dlg, TR_LIST));
        clearTrace();
        break;
    case TR_HELP: showHelpPanel(DLG_TRACE); break;
    default: break;
    }
}

void closeTrace(Hwnd dlg) {
    traceDestroyed(dlg);
    destroyWindow(dlg);
}

void traceDestroyed(Hwnd dlg) {
    if (appWindows.trace != dlg) return;
    appWindows.trace = 0;
    devlink.traceOpen = false;
    devlink.traceFlags = 0;
    clearTrace();
}

}  // namespace vrl
