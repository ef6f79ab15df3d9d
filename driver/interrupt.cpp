#include <chrono>
#include <cstdint>

#include "driver/driver_internal.h"

namespace vrl {

namespace {

struct MonotonicClock final : DriverClock {
    int64_t now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, int64_t deadlineNs) override {
        const std::chrono::steady_clock::time_point due{std::chrono::nanoseconds(deadlineNs)};
        return cv.wait_until(lk, due) == std::cv_status::no_timeout;
    }
};

}  // namespace

DriverClock& monotonicClock() {
    static MonotonicClock clock;
    return clock;
}

namespace {

void unlinkWait(Driver& d, Requester& r) {
    if (r.prevWait != nullptr) r.prevWait->nextWait = r.nextWait;
    else if (d.waits == &r) d.waits = r.nextWait;
    if (r.nextWait != nullptr) r.nextWait->prevWait = r.prevWait;
    r.nextWait = r.prevWait = nullptr;
}

}  // namespace

void storeInput(Driver& d, uint8_t byte, uint16_t limit) {
    if (d.inputCount < limit) {
        d.input[d.inputCount++] = byte;
        return;
    }
    // Full: the byte is lost.
    d.mode |= MODE_OVERFLOW;
    d.services->beep(800, 60);
}

void dropInputFragment(Driver& d) {
    if ((d.mode & MODE_SYSEX) && d.fragmentStart <= d.inputCount) d.inputCount = d.fragmentStart;
    d.mode &= static_cast<uint8_t>(~MODE_SYSEX);
}

void releaseWaiters(Driver& d) {
    while (d.waits != nullptr) {
        Requester& r = *d.waits;
        r.waitPending = false;
        unlinkWait(d, r);
        r.wake.notify_all();
    }
    d.ackWaiting = false;
    d.acknowledged = false;
    ++d.readerRelease;
    d.inputArrived.notify_all();
}

bool drainInterface(Driver& d) {
    bool stored = false;
    auto store = [&](uint8_t b) {
        storeInput(d, b);
        stored = true;
    };
    // A byte is taken only while the buffer has room for it (a pair uses the spare slot).
    while (d.inputCount < INPUT_CAPACITY && (d.ports->in(commandPort(d)) & STATUS_INPUT_EMPTY) == 0) {
        uint8_t b = d.ports->in(dataPort(d));
        if (d.mode & MODE_SYSEX) {
            // Data and F7 belong to the message; any other status but a real-time byte ends it
            // and is taken as itself, as a receiver of the MIDI line does.
            if (b < 0x80 || b == 0xF7) {
                store(b);
                if (b == 0xF7) d.mode &= static_cast<uint8_t>(~MODE_SYSEX);
                continue;
            }
            if (b < 0xF8) d.mode &= static_cast<uint8_t>(~MODE_SYSEX);
        }
        switch (b) {
        case 0xF0:
            d.mode |= MODE_SYSEX;
            d.fragmentStart = d.inputCount;
            store(b);
            break;
        case 0xF2: case 0xF3: case 0xF6: case 0xFA: case 0xFB: case 0xFC:
            if (d.mode & MODE_REALTIME) {
                store(0xFF);
                storeInput(d, b, INPUT_CAPACITY + 1);
            }
            break;
        case 0xF8:
            if (d.externalClock && ++d.externalCounter >= 12) {
                d.externalCounter = 0;
                store(0xFD);
            }
            break;
        case 0xFE:
            if (d.mode & MODE_UART) break;  // active sensing
            if (d.ackWaiting) {
                d.acknowledged = true;
                d.ackArrived.notify_all();
            }
            if (d.lastCommand == 0x3F) {
                d.mode |= MODE_UART;
            } else {
                d.lastCommand = 0;
                store(0xFE);
            }
            break;
        case 0xF9: case 0xFD: case 0xFF:
            // Undefined on the MIDI line, and the program's own marks in the input stream.
            break;
        default:
            if ((d.mode & MODE_THRU) && waitOutputReady(d)) d.ports->out(dataPort(d), b);
            if (d.mode & MODE_INPUT) store(b);
            break;
        }
    }
    return stored;
}

// Runs on the port backend's interrupt thread.
void interruptHandler(void* context) {
    Driver& d = *static_cast<Driver*>(context);
    std::lock_guard<std::mutex> lk(d.irqLock);
    if (drainInterface(d)) d.inputArrived.notify_all();
}

// MIDI clock and clock to host; runs on the timer thread every milliseconds-per-clock.
void clockCallback(void* context) {
    Driver& d = *static_cast<Driver*>(context);
    bool sendClock;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        if (d.clockCounter == 11 || d.clockCounter == 23) {
            storeInput(d, 0xFD);
            d.inputArrived.notify_all();
        }
        d.clockCounter = static_cast<uint8_t>(d.clockCounter >= 23 ? 0 : d.clockCounter + 1);
        sendClock = !d.externalClock && (d.mode & MODE_REALTIME);
    }
    if (sendClock && waitOutputReady(d)) d.ports->out(dataPort(d), 0xF8);
}

// Function 0x24: blocks the requester in its own wait slot until `milliseconds` after the request
// came in, an absolute deadline on the driver's clock; a clear, a close or a lost connection ends it early.
uint16_t waitMilliseconds(Driver& d, Requester& r, uint32_t milliseconds) {
    if (milliseconds == 0) return ST_DONE;
    const int64_t now = d.clock->now();
    const int64_t span = int64_t(milliseconds) * 1000000;
    const int64_t deadline = now > INT64_MAX - span ? INT64_MAX : now + span;
    std::unique_lock<std::mutex> lk(d.irqLock);
    if (r.interrupted.load()) return ST_DONE;
    r.waitPending = true;
    r.prevWait = nullptr;
    r.nextWait = d.waits;
    if (d.waits != nullptr) d.waits->prevWait = &r;
    d.waits = &r;
    while (r.waitPending && !r.interrupted.load() && d.clock->waitUntil(r.wake, lk, deadline)) {
    }
    if (r.waitPending) {
        r.waitPending = false;
        unlinkWait(d, r);
    }
    return ST_DONE;
}

}  // namespace vrl
