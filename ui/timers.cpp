// Window timers kept by the core; the backend's loop asks when the next is due.
#include "ui/timers.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ui/backend.h"
#include "ui/messages.h"

namespace vrl {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Hwnd hwnd = 0;
    uint16_t id = 0;
    uint32_t intervalMs = 0;
    Clock::time_point due;
};

// Holds at most one entry per window and id, because startTimer removes the old pair before adding
// the new one.
std::vector<Timer> timers;  // window thread

// Returns -1 with no timers and 0 when one is overdue, so a negative time left is never mistaken
// for "none".
int32_t msUntilNext() {
    if (timers.empty()) return -1;
    auto next = std::min_element(timers.begin(), timers.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; })->due;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return ms < 0 ? 0 : int32_t(ms);
}

}  // namespace

bool startTimer(Hwnd hwnd, uint16_t id, uint32_t intervalMs) {
    if (!isWindow(hwnd)) return false;
    stopTimer(hwnd, id);
    timers.push_back({hwnd, id, intervalMs, Clock::now() + std::chrono::milliseconds(intervalMs)});
    uiBackend().timersChanged(msUntilNext());
    return true;
}

bool stopTimer(Hwnd hwnd, uint16_t id) {
    auto it = std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    bool found = it != timers.end();
    timers.erase(it, timers.end());
    return found;
}

void killWindowTimers(Hwnd hwnd) {
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

void killAllTimers() { timers.clear(); }

int32_t fireDueTimers() {
    auto now = Clock::now();
    // Due timers are copied out first because a window procedure may start or stop timers, which
    // would invalidate an iteration over the vector.
    std::vector<std::pair<Hwnd, uint16_t>> due;
    for (Timer& t : timers) {
        if (t.due <= now) {
            due.push_back({t.hwnd, t.id});
            // Counts from now, not from the old due time, so missed ticks are not made up: a 100
            // ms timer due at 1000 and seen at 1350 fires once and is next due at 1450.
            t.due = now + std::chrono::milliseconds(t.intervalMs);
        }
    }
    for (auto& [h, id] : due) callWindowProc(h, WM_TIMER, id, 0);
    // Computed after the calls, so it includes timers they started or stopped.
    int32_t next = msUntilNext();
    uiBackend().timersChanged(next);
    return next;
}

}  // namespace vrl
