#include <chrono>

#include "devproto/timed_steps.h"
#include "driver/driver_internal.h"

namespace vrl {

namespace {

// Data bytes of a channel message type; 0 for a system message.
uint8_t dataBytesOf(uint8_t type) {
    switch (type) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
    case 0xC0: case 0xD0: return 1;
    default: return 0;
    }
}

bool isTrackMark(uint8_t b) { return b == 0xF8 || b == 0xF9 || b == 0xFC; }

// Blocks for the acknowledgement of a command just written; lk holds irqLock.
uint16_t awaitAcknowledgement(Driver& d, Requester& r, std::unique_lock<std::mutex>& lk) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.ackTimeoutMs);
    d.ackArrived.wait_until(lk, deadline, [&] { return d.acknowledged || r.interrupted.load(); });
    bool ok = d.acknowledged;
    d.ackWaiting = false;
    d.acknowledged = false;
    return ok ? ST_DONE : ST_NO_ACK;
}

}  // namespace

bool waitOutputReady(Driver& d) {
    for (uint32_t i = 0; i < OUTPUT_POLL_LIMIT; ++i) {
        if ((d.ports->in(commandPort(d)) & STATUS_OUTPUT_BUSY) == 0) return true;
    }
    return false;
}

bool sendPortByte(Driver& d, uint8_t byte) {
    if (!waitOutputReady(d)) return false;
    d.ports->out(dataPort(d), byte);
    return true;
}

bool sendPortBytes(Driver& d, const uint8_t* bytes, int32_t count) {
    if (count <= 0) return true;
    return d.ports->writeData(dataPort(d), commandPort(d), bytes, count, OUTPUT_POLL_LIMIT) == count;
}

namespace {

// Bytes of functions 2 and 3: written in one run, and followed for the notes they leave on and
// the status in force at MIDI OUT.
bool sendTrackedBytes(Driver& d, const uint8_t* bytes, int32_t count) {
    if (count <= 0) return true;
    const int32_t n = d.ports->writeData(dataPort(d), commandPort(d), bytes, count, OUTPUT_POLL_LIMIT);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        noteSent(d.sounding, b);
        if (b >= 0x80 && b < 0xF0) d.wireStatus = b;
        else if (b >= 0xF0 && b < 0xF8) d.wireStatus = 0;
    }
    return n == count;
}

// The bytes of one request on their way to the data port, written in runs.
class PortRun {
public:
    explicit PortRun(Driver& d) : d_(d) {}
    [[nodiscard]] bool put(uint8_t b) {
        bytes_[n_++] = b;
        return n_ < int32_t(sizeof bytes_) || flush();
    }
    [[nodiscard]] bool flush() {
        const int32_t n = n_;
        n_ = 0;
        return sendTrackedBytes(d_, bytes_, n);
    }

private:
    Driver& d_;
    uint8_t bytes_[512];
    int32_t n_ = 0;
};

}  // namespace

namespace {

// Function 2's bytes in the connection's own running status; sendLock held. A message in running
// status gets its status byte back when another connection's message went out since.
uint16_t writeMidiLocked(Driver& d, StreamState& s, const uint8_t* bytes, int32_t count) {
    if (s.generation != d.streamGeneration) s = StreamState{d.streamGeneration};
    if (d.rawNext.exchange(false)) return sendTrackedBytes(d, bytes, count) ? ST_DONE : ST_OUTPUT_NOT_READY;
    PortRun run(d);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (s.dataOwed > 0) {
            if (b < 0x80) {
                if (!run.put(b)) return ST_OUTPUT_NOT_READY;
                --s.dataOwed;
                continue;
            }
            if (isTrackMark(b)) continue;
            s.dataOwed = 0;  // a status byte ends a message cut short
        }
        if (isTrackMark(b)) continue;
        if (b >= 0xF0) {
            // A system message is refused; it cancels the running status as on the MIDI line.
            if (!run.flush()) return ST_OUTPUT_NOT_READY;
            s.runningStatus = 0;
            s.runningType = 0;
            d.services->beep(120, 1000);
            return ST_SYSTEM_MESSAGE;
        }
        if (b >= 0x80) {
            s.runningStatus = b;
            s.runningType = static_cast<uint8_t>(b & 0xF0);
            s.runningFlag = false;
            if (!run.put(b)) return ST_OUTPUT_NOT_READY;
            d.wireStatus = b;
            s.dataOwed = dataBytesOf(s.runningType);
            continue;
        }
        if (s.runningStatus == 0) {
            if (!run.flush()) return ST_OUTPUT_NOT_READY;
            d.services->beep(120, 1000);
            return ST_SYSTEM_MESSAGE;
        }
        if (d.wireStatus != s.runningStatus) {
            if (!run.put(s.runningStatus)) return ST_OUTPUT_NOT_READY;
            d.wireStatus = s.runningStatus;
        }
        s.runningFlag = true;
        if (!run.put(b)) return ST_OUTPUT_NOT_READY;
        s.dataOwed = static_cast<uint8_t>(dataBytesOf(s.runningType) - 1);
    }
    return run.flush() ? ST_DONE : ST_OUTPUT_NOT_READY;
}

}  // namespace

// Function 2: MIDI messages with the connection's running status kept across its requests; MPU
// marks dropped.
uint16_t writeMidiStream(Driver& d, Requester& r, const uint8_t* bytes, int32_t count) {
    std::lock_guard<std::mutex> lk(d.sendLock);
    return writeMidiLocked(d, r.stream, bytes, count);
}

namespace {

// Waits with sendLock (lk) for the deadline: ST_DONE when it came, ST_DROPPED when a drop or the
// requester's end came first, ST_BUSY when a timed request of the owner waits already.
uint16_t awaitDeadline(Driver& d, Requester& r, std::unique_lock<std::mutex>& lk, int64_t deadlineNs) {
    if (d.timedWaiting > 0) return ST_BUSY;
    const uint32_t generation = d.dropGeneration;
    auto ended = [&] { return d.dropGeneration != generation || r.interrupted.load(); };
    ++d.timedWaiting;
    while (!ended() && d.clock->waitUntil(d.timedWake, lk, deadlineNs)) {
    }
    --d.timedWaiting;
    return ended() ? ST_DROPPED : ST_DONE;
}

}  // namespace

uint16_t writeMidiAt(Driver& d, Requester& r, int64_t deadlineNs, const uint8_t* bytes, int32_t count) {
    std::unique_lock<std::mutex> lk(d.sendLock);
    if (const uint16_t due = awaitDeadline(d, r, lk, deadlineNs - d.ports->outputLeadNs()); due != ST_DONE) return due;
    d.ports->setOutputDeadline(deadlineNs);
    const uint16_t status = writeMidiLocked(d, r.stream, bytes, count);
    d.ports->setOutputDeadline(0);
    return status;
}

uint16_t writeStepsAt(Driver& d, Requester& r, int64_t deadlineNs, const uint8_t* steps, int32_t size) {
    if (size < 0 || !validSteps(steps, uint32_t(size))) return ST_NOT_ACCESSIBLE;
    std::unique_lock<std::mutex> lk(d.sendLock);
    if (const uint16_t due = awaitDeadline(d, r, lk, deadlineNs - d.ports->outputLeadNs()); due != ST_DONE) return due;
    StepReader reader(steps, uint32_t(size));
    for (TimedStep step; reader.next(step);) {
        if (step.kind == STEP_MIDI) {
            d.ports->setOutputDeadline(deadlineNs);
            const uint16_t status = writeMidiLocked(d, r.stream, step.bytes, step.count);
            d.ports->setOutputDeadline(0);
            if (status != ST_DONE) return status;
            continue;
        }
        // A command takes commandLock, which comes before sendLock; it answers at once.
        lk.unlock();
        (void)mpuCommand(d, r, step.command, step.data);
        lk.lock();
    }
    return ST_DONE;
}

void dropTimedOutput(Driver& d) {
    std::lock_guard<std::mutex> lk(d.sendLock);
    ++d.dropGeneration;
    d.ports->dropPendingOutput();
    d.timedWake.notify_all();
}

// Function 3: every byte as it is.
uint16_t writeRaw(Driver& d, const uint8_t* bytes, int32_t count) {
    std::lock_guard<std::mutex> lk(d.sendLock);
    return sendTrackedBytes(d, bytes, count) ? ST_DONE : ST_OUTPUT_NOT_READY;
}

void releaseOutput(Driver& d) {
    const SoundingNotes sounding = d.sounding;
    forgetOutput(d);
    endSounding(sounding, true, [&](uint8_t b) { return sendPortByte(d, b); });
}

void forgetOutput(Driver& d) {
    d.sounding = SoundingNotes{};
    ++d.streamGeneration;
    d.wireStatus = 0;
}

// Command 0xFF; the caller holds commandLock.
uint16_t mpuReset(Driver& d, Requester& r) {
    stopClockTimer(d);
    bool uart;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        uart = (d.mode & MODE_UART) != 0;
    }
    if (uart) {
        // The interface stops passing MIDI with the reset: what is still sounding ends first.
        std::lock_guard<std::mutex> send(d.sendLock);
        releaseOutput(d);
    }
    std::unique_lock<std::mutex> lk(d.irqLock);
    dropInputFragment(d);
    d.mode &= static_cast<uint8_t>(~MODE_CLOCK_TO_HOST);
    uart = (d.mode & MODE_UART) != 0;
    if (uart) {
        lk.unlock();
    } else {
        d.ackWaiting = true;
        d.acknowledged = false;
    }
    if (!waitOutputReady(d)) {
        if (!uart) d.ackWaiting = false;
        return ST_OUTPUT_NOT_READY;
    }
    d.ports->out(commandPort(d), 0xFF);
    if (uart) {
        lk.lock();
        d.mode &= static_cast<uint8_t>(~MODE_UART);
        lk.unlock();
        d.services->beep(600, 40);
        return ST_RESET_IN_UART;
    }
    return awaitAcknowledgement(d, r, lk);
}

// Command 0x3F; the caller holds commandLock.
uint16_t mpuUart(Driver& d, Requester& r) {
    std::unique_lock<std::mutex> lk(d.irqLock);
    if (d.mode & MODE_UART) return ST_UART_ALREADY_ON;
    dropInputFragment(d);  // an unfinished message must not take the acknowledgement
    d.ackWaiting = true;
    d.acknowledged = false;
    if (!waitOutputReady(d)) {
        d.ackWaiting = false;
        return ST_OUTPUT_NOT_READY;
    }
    d.ports->out(commandPort(d), 0x3F);
    return awaitAcknowledgement(d, r, lk);
}

// Command 0xE0; the caller holds commandLock.
uint16_t mpuTempo(Driver& d, uint8_t tempo) {
    uint16_t t = tempo < 40 ? 40 : (tempo > 250 ? 250 : tempo);
    bool restart;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        d.tempo = t;
        d.msPerBeat = static_cast<uint16_t>(60000 / t);
        d.msPerClock = static_cast<uint16_t>(d.msPerBeat / 24);
        restart = d.runState == 1;
    }
    if (restart) {
        stopClockTimer(d);
        (void)startClockTimer(d);
    }
    return ST_LEFT_TO_PROGRAM;
}

int32_t startClockTimer(Driver& d) {
    stopClockTimer(d);
    uint32_t interval;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        interval = d.msPerClock;
    }
    int32_t rc = d.services->startTimer(clockCallback, &d, interval);
    d.clockRegistered = rc == 0;
    return rc;
}

void stopClockTimer(Driver& d) {
    if (!d.clockRegistered) return;
    d.services->stopTimer(clockCallback, &d);
    d.clockRegistered = false;
}

}  // namespace vrl
