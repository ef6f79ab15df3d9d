// Headless backend: recorded drawing, fixed font measures, loops that wait on the queue.
#include "ui/headless/headless_backend.h"

#include <algorithm>

#include "ui/controls.h"
#include "ui/dialog.h"

namespace vrl {

void HeadlessBackend::draw(WindowRecord& rec, const DrawOp& op) { ops(rec.hwnd).push_back(op); }

void HeadlessBackend::destroyed(WindowRecord& rec) {
    logs.erase(std::remove_if(logs.begin(), logs.end(), [&](const Log& l) { return l.hwnd == rec.hwnd; }),
               logs.end());
}

void HeadlessBackend::runLoop(LoopFrame& frame) {
    while (!frame.done) {
        int32_t next = fireDueTimers();
        // A timer can set done, and without this test the loop would handle one more message or
        // wait once more before leaving.
        if (frame.done) break;
        // Waits only when the queue gave nothing, and never longer than 50, so done is looked at
        // again regularly: a timer due in 20 waits 20, one due in 200 or none at all (negative)
        // waits 50.
        if (!dispatchOneMessage()) waitForMessage(next < 0 ? 50 : std::min<int32_t>(next, 50));
    }
}

void HeadlessBackend::modalStarted(Hwnd dialog, uint16_t templateId) {
    modalsRun.push_back(templateId);
    if (modalScript) modalScript(dialog, templateId);
    // The script may have closed or destroyed the dialog, so both steps test the handle again.
    // Cancel goes through the dialog's own procedure first; if that leaves it open, it is
    // dismissed directly.
    if (isWindow(dialog) && isWindowVisible(dialog)) send(dialog, WM_COMMAND, DID_CANCEL, 0);
    if (isWindow(dialog) && isWindowVisible(dialog)) dismissDialog(dialog, DID_CANCEL);
}

FontMetrics HeadlessBackend::fontMetrics(bool displayFont) { return displayFont ? displayMetrics : metrics; }

// The reference points into logs, so it holds only until a log is added for another window or any
// log is removed.
std::vector<DrawOp>& HeadlessBackend::ops(Hwnd hwnd) {
    for (Log& l : logs) {
        if (l.hwnd == hwnd) return l.ops;
    }
    logs.push_back({hwnd, {}});
    return logs.back().ops;
}

void HeadlessBackend::clearOps() { logs.clear(); }

HeadlessBackend& installHeadlessBackend() {
    static HeadlessBackend backend;
    setUiBackend(&backend);
    return backend;
}

namespace {

MResult recorderProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    auto* into = reinterpret_cast<std::vector<RecordedMessage>*>(windowData(hwnd, 0));
    if (into && msg != WM_CREATE && msg != WM_DESTROY) into->push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_PAINT) return defWindowProc(hwnd, msg, mp1, mp2);
    return 0;
}

}  // namespace

Hwnd createRecorderWindow(std::vector<RecordedMessage>* into) {
    WindowSpec desc;
    desc.proc = recorderProc;
    Hwnd h = createWindow(desc);
    // Only the raw pointer is stored, so the vector must outlive the window.
    setWindowData(h, 0, reinterpret_cast<uintptr_t>(into));
    return h;
}

}  // namespace vrl
