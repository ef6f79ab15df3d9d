// The MIDI input stream (bytes as the driver delivers them) and the box thread that shows the
// reading thread's errors while it goes on reading.
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "devlink/devlink.h"
#include "devlink/link_connection.h"
#include "devlink/link_hooks.h"
#include "devproto/client.h"
#include "platform/thread.h"
#include "platform/timer.h"

namespace vrl {

namespace {

// The input buffer: filled by one read, used by the MIDI input thread only.
struct InputBuffer {
    uint8_t bytes[MAX_READ] = {};
    uint32_t count = 0;
    uint32_t position = 0;
    bool lossAfter = false;  // the driver lost bytes after these
    uint32_t gaps = 0;
};
InputBuffer input;

std::atomic<int32_t> inputFd{-1};  // the reading thread's connection, for interruptInputRead

// The box thread: started once, it shows the boxes of the reading thread one after another. The
// texts are copied into a few fixed slots, so that the reading thread neither allocates nor waits
// for the user; a text already waiting or shown is not queued twice, and with every slot taken the
// newest is dropped.
constexpr int BOX_SLOTS = 4;
struct AsideBox {
    char kind = 'E';
    bool lasting = false;
    EngineWindow owner = EngineWindow::Main;
    char text[96] = {};
};
struct BoxAside {
    std::mutex mutex;
    std::condition_variable wake;
    AsideBox queued[BOX_SLOTS];
    int first = 0;
    int count = 0;
    AsideBox shown;
    bool showing = false;
};
// Never destroyed: the box thread waits on it until the process ends.
BoxAside& aside = *new BoxAside;
std::atomic<bool> boxOpen{false};  // a box is waiting or shown
std::once_flag boxThreadStarted;
bool boxThreadRuns = false;

bool sameBox(const AsideBox& box, char kind, const char* text) {
    return box.kind == kind && std::strncmp(box.text, text, sizeof box.text - 1) == 0;
}

void boxThread(void*) {
    for (;;) {
        AsideBox box;
        {
            std::unique_lock<std::mutex> lock(aside.mutex);
            aside.wake.wait(lock, [] { return aside.count > 0; });
            box = aside.queued[aside.first];
            aside.first = (aside.first + 1) % BOX_SLOTS;
            --aside.count;
            aside.shown = box;
            aside.showing = true;
        }
        (void)engineSink().box(box.kind, box.owner, box.text);
        std::lock_guard<std::mutex> lock(aside.mutex);
        aside.showing = false;
        boxOpen = aside.count > 0;
    }
}

void startBoxThread() {
    std::call_once(boxThreadStarted, [] {
        ThreadHandle helper;
        if (startThread(helper, boxThread, nullptr, 65536) != THREAD_OK) return;
        pthread_detach(helper.id);
        boxThreadRuns = true;
    });
}

}  // namespace

const char* const INPUT_LOST_TEXT = "Incoming MIDI data were lost: the input buffer overflowed.";

void showBoxAside(char kind, EngineWindow owner, const char* text, bool lasting) {
    startBoxThread();  // started already by resetInputStream on the program's own paths
    if (!boxThreadRuns) return;
    {
        std::lock_guard<std::mutex> lock(aside.mutex);
        if (aside.showing && sameBox(aside.shown, kind, text)) return;
        for (int i = 0; i < aside.count; ++i)
            if (sameBox(aside.queued[(aside.first + i) % BOX_SLOTS], kind, text)) return;
        int slot = aside.count;
        if (aside.count == BOX_SLOTS) {
            // Full: a lasting box replaces the newest one that is not; any other is dropped.
            slot = -1;
            for (int i = BOX_SLOTS - 1; lasting && i >= 0 && slot < 0; --i)
                if (!aside.queued[(aside.first + i) % BOX_SLOTS].lasting) slot = i;
            if (slot < 0) return;
        } else {
            ++aside.count;
        }
        AsideBox& box = aside.queued[(aside.first + slot) % BOX_SLOTS];
        size_t n = 0;
        for (; text[n] != 0 && n + 1 < sizeof box.text; ++n) box.text[n] = text[n];
        box.text[n] = 0;
        box.kind = kind;
        box.lasting = lasting;
        box.owner = owner;
        boxOpen = true;
    }
    aside.wake.notify_one();
}

void waitForBoxAside() {
    // Bounded: a box the user leaves open does not hold the close up.
    for (int i = 0; i < 200 && boxOpen.load(); ++i) sleepMilliseconds(10);
}

void resetInputStream() {
    startBoxThread();
    input.count = input.position = 0;
    input.lossAfter = false;
}

uint32_t inputGaps() { return input.gaps; }

void interruptInputRead() {
    const int32_t fd = inputFd.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void endInputStream() { inputFd = -1; }

uint8_t readInputByte() {
    while (input.position >= input.count) {
        if (input.lossAfter) ++input.gaps;
        input.lossAfter = false;
        input.position = 0;
        input.count = 0;
        if (devlink.closing) return 0xFE;
        LinkConnection& c = threadConnection();
        inputFd = c.fd;
        if (c.fd < 0) {
            sleepMilliseconds(100);
            continue;
        }
        DeviceResult r = deviceRead(c.fd, input.bytes, MAX_READ);
        if (r.error != 0 || r.status == ST_BAD_COMMAND) {
            // The driver ended (or a new one does not know us yet): wait for the link to be reopened.
            inputFd = -1;
            (void)requestAnswer(r, true);
            if (!devlink.closing) sleepMilliseconds(100);
            continue;
        }
        uint32_t answer = programAnswer(r.status, true);
        input.count = r.count;
        if (devlink.traceFlags & TRACE_READS) {
            if (r.count > devlink.highWater) devlink.highWater = r.count;
            char text[64];
            std::snprintf(text, sizeof text, "Read %u, rc:%X. HWM:%u", unsigned(r.count), answer,
                          unsigned(devlink.highWater));
            traceLine(text);
        }
        if (answer == GENERAL_FAILURE_ANSWER) {
            // The driver's buffer overflowed: the bytes it kept are delivered and reading goes on.
            devlink.inputOverflows.fetch_add(1);
            input.lossAfter = true;
            showBoxAside('E', EngineWindow::Main, INPUT_LOST_TEXT);
        }
    }
    uint8_t b = input.bytes[input.position];
    if (devlink.traceFlags & TRACE_INCOMING) {
        char text[48];
        std::snprintf(text, sizeof text, "%cGet:%3d Ndx:%u", 0x06, b, input.position);
        traceLine(text);
    }
    input.position++;
    return b;
}

void unreadInputByte() {
    if (input.position > 0 && input.position <= input.count) --input.position;
}

}  // namespace vrl
