// The data trace: lines from any thread wait in a bounded list for the window thread.
#include <cstring>
#include <mutex>

#include "devlink/devlink.h"
#include "platform/beep.h"

namespace vrl {

const char* const TRACE_FULL_TEXT = "** TRACE FULL ** Use Clear to reset";

namespace {

struct TraceList {
    // The used lines form a ring: they begin at first and run for count slots, wrapping past the
    // end of the array.
    std::mutex mutex;  // held only to copy one line in or out; never while a window call runs
    char lines[TRACE_LINES][TRACE_LINE_SIZE] = {};
    int first = 0;
    int count = 0;
};
TraceList trace;

// The caller holds the mutex and has made sure that count is below TRACE_LINES; with a full ring
// the slot would be first itself, and the oldest line would be overwritten.
void appendLocked(const char* text) {
    int slot = (trace.first + trace.count) % TRACE_LINES;
    std::strncpy(trace.lines[slot], text, TRACE_LINE_SIZE - 1);
    trace.lines[slot][TRACE_LINE_SIZE - 1] = 0;
    trace.count++;
}

}  // namespace

void traceLine(const char* text) {
    if (!devlink.traceOpen || devlink.traceFull) return;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(trace.mutex);
        // Asked again under the lock, since another thread may have filled the list after the
        // first test.
        if (devlink.traceFull) return;
        if (trace.count < TRACE_LINES) {
            appendLocked(text);
        } else {
            // The oldest line gives up its place so that the notice fits as the last one.
            trace.first = (trace.first + 1) % TRACE_LINES;
            trace.count--;
            appendLocked(TRACE_FULL_TEXT);
            devlink.traceFull = true;
            full = true;
        }
    }
    if (full) beep(840, 100);
}

int takeTraceLines(void (*fn)(const char* line, void* context), void* context) {
    char line[TRACE_LINE_SIZE];
    int taken = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(trace.mutex);
            if (trace.count == 0) break;
            // Copied out so that fn runs without the lock and may itself trace or clear.
            std::memcpy(line, trace.lines[trace.first], TRACE_LINE_SIZE);
            trace.first = (trace.first + 1) % TRACE_LINES;
            trace.count--;
        }
        fn(line, context);
        taken++;
    }
    return taken;
}

void clearTrace() {
    std::lock_guard<std::mutex> lock(trace.mutex);
    trace.first = 0;
    trace.count = 0;
    devlink.traceFull = false;
}

}  // namespace vrl
