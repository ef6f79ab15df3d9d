#include "sequencer/input_thread.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>

#include "devlink/devlink.h"
#include "sequencer/engine_box.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/dispatcher.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"

namespace vrl {

namespace {

ThreadHandle inputThread;

// Formats "Incoming MIDI data error  RC:<rc>" into text without the C library's formatting.
void dataErrorText(char (&text)[64], int rc) {
    static constexpr char prefix[] = "Incoming MIDI data error  RC:";
    size_t n = 0;
    for (; prefix[n] != 0; ++n) text[n] = prefix[n];
    char digits[12];
    int d = 0;
    // Negating as unsigned also works for the lowest int, where -rc would overflow.
    unsigned value = rc < 0 ? 0u - unsigned(rc) : unsigned(rc);
    // Digits come out last first and are copied back in reverse; the do loop makes 0 give one
    // digit.
    do {
        digits[d++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (rc < 0) text[n++] = '-';
    while (d > 0) text[n++] = digits[--d];
    text[n] = 0;
}

void inputThreadBody(void*) {
    markInputThread();
    InputMessage in;
    while (!transport.closing) {
        const int rc = scanInput(in, dispatchMessage);
        if (transport.closing) break;
        if (rc != 0) {
            char text[64];
            dataErrorText(text, rc);
            showBoxAside('E', EngineWindow::Main, text);
            continue;
        }
        dispatchInput(in.event);
    }
    endInputStream();
}

}  // namespace

int startInputThread() {
    // THREAD_OK is also returned when no thread was started because the link is simulated.
    if (inputThread.started || devlink.simulated) return THREAD_OK;
    resetInputStream();
    (void)openSysExSem();  // posted after every captured SysEx message
    int rc = startThread(inputThread, inputThreadBody, nullptr, 16384);
    if (rc != THREAD_OK) return rc;
    int p = setThreadPriority(inputThread.id, PRIORITY_TIME_CRITICAL, 7);
    (void)p;
    return THREAD_OK;
}

void stopInputThread() {
    // Must come before the wake-up, or the woken thread would simply read again.
    setClosing(true);
    // A box of the input thread still being answered ends before the window layer goes away.
    waitForBoxAside();
    if (!inputThread.started) return;
    // Tries for about 5 seconds (500 times 10 ms), then waits in joinThread without a limit.
    for (int i = 0; i < 500; ++i) {
        interruptInputRead();
        // The thread may be between reads; look again until it has ended.
        if (pthread_tryjoin_np(inputThread.id, nullptr) == 0) {
            // The successful try has already joined the thread, so it returns here; a second join
            // would be undefined.
            inputThread.started = false;
            return;
        }
        sleepMilliseconds(10);
    }
    joinThread(inputThread);
    inputThread.started = false;
}

}  // namespace vrl
