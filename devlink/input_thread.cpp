// The MIDI input stream and the thread that decodes it and hands each message to the dispatcher.
#include <sys/socket.h>

#include <atomic>
#include <cstdio>

#include "devlink/devlink.h"
#include "devlink/link_connection.h"
#include "devproto/client.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/dispatcher.h"
#include "sequencer/scanner.h"
#include "sequencer/transport.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// The input buffer: filled by one read, used by the MIDI input thread only.
struct InputBuffer {
    uint8_t bytes[MAX_READ] = {};
    uint32_t count = 0;
    uint32_t position = 0;
};
InputBuffer input;

ThreadHandle inputThread;
std::atomic<int32_t> inputFd{-1};   // the input thread's connection, for stopInputThread

// A box shown on a helper thread, so that the input thread keeps reading while it is open.
std::atomic<bool> boxOpen{false};
struct PendingBox {
    char text[96];
};
PendingBox pendingBox;

void showBoxThread(void*) {
    messageBox('E', appWindows.main, pendingBox.text);
    boxOpen = false;
}

void showBoxAside(const char* text) {
    if (boxOpen.exchange(true)) return;  // one box at a time; the next error after it is shown again
    std::snprintf(pendingBox.text, sizeof pendingBox.text, "%s", text);
    ThreadHandle helper;
    if (startThread(helper, showBoxThread, nullptr, 65536) != THREAD_OK) {
        boxOpen = false;
        return;
    }
    pthread_detach(helper.id);
}

void inputThreadBody(void*) {
    while (!transport.closing) {
        cursor[CURSOR_INPUT].source = SOURCE_INPUT;
        int rc = scanNext(CURSOR_INPUT);
        if (transport.closing) break;
        if (rc != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Incoming MIDI data error  RC:%d", rc);
            showBoxAside(text);
            continue;
        }
        dispatchMessage(current[CURSOR_INPUT].data1, current[CURSOR_INPUT].length);
    }
    int32_t fd = inputFd.exchange(-1);
    (void)fd;
}

}  // namespace

const char* const INPUT_LOST_TEXT = "Incoming MIDI data were lost: the input buffer overflowed.";

uint8_t readInputByte() {
    while (input.position >= input.count) {
        input.position = 0;
        input.count = 0;
        if (transport.closing) return 0xFE;
        LinkConnection& c = threadConnection();
        inputFd = c.fd;
        if (c.fd < 0) {
            sleepMilliseconds(100);
            continue;
        }
        DeviceResult r = deviceRead(c.fd, input.bytes, MAX_READ);
        if (r.error != 0) {
            dropThreadConnection();
            inputFd = -1;
            if (!transport.closing) sleepMilliseconds(100);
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
            showBoxAside(INPUT_LOST_TEXT);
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

int startInputThread() {
    if (inputThread.started || devlink.simulated) return THREAD_OK;
    input.count = input.position = 0;
    int rc = startThread(inputThread, inputThreadBody, nullptr, 16384);
    if (rc != THREAD_OK) return rc;
    int p = setThreadPriority(inputThread.id, PRIORITY_TIME_CRITICAL, 7);
    (void)p;
    return THREAD_OK;
}

void stopInputThread() {
    transport.closing = true;
    // A box of the input thread still being answered ends before the window layer goes away
    // (bounded: a box the user leaves open does not hold the close up).
    for (int i = 0; i < 200 && boxOpen.load(); ++i) sleepMilliseconds(10);
    if (!inputThread.started) return;
    for (int i = 0; i < 500; ++i) {
        int32_t fd = inputFd.load();
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        // The thread may be between reads; look again until it has ended.
        if (pthread_tryjoin_np(inputThread.id, nullptr) == 0) {
            inputThread.started = false;
            return;
        }
        sleepMilliseconds(10);
    }
    joinThread(inputThread);
    inputThread.started = false;
}

}  // namespace vrl
