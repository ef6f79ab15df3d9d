/*
 * Carries out the request packets sent to the driver: strategy() picks a handler by command and
 * stores its result in the packet's status. Init and init complete only record what they found,
 * and open refuses later if either went badly. Open takes the interrupt line and names one owning
 * process; reads and nearly all I/O controls are then for that process alone, until close silences
 * the output and gives the line back. Where locks nest, commandLock comes first, then sendLock,
 * then irqLock.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "devproto/packet.h"
#include "driver/driver_internal.h"
#include "platform/byte_order.h"

namespace vrl {

namespace {

uint16_t init(Driver& d, const RequestPacket& rq) {
    d.services->bootMessage("\r\nVorlane/2 V3.03 ");
    DeviceArguments args = parseDeviceArguments(rq.arguments);
    if (!args.valid) {
        d.services->bootMessage("- IRQ value must be from 1 to F (1-15)\r\n");
        d.initFailed = true;
        return ST_GENERAL_FAILURE;
    }
    d.irq = args.irq;
    d.base = args.base;
    d.initFailed = false;
    d.services->bootMessage("Device Driver installed\r\n");
    return ST_DONE;
}

// Succeeds even without the timer driver; the stored result makes openDevice answer
// ST_TIMER_MISSING.
uint16_t initComplete(Driver& d) {
    d.timerAttached.store(d.services->attachTimer());
    return ST_DONE;
}

// State of a freshly opened device; irqLock held.
void resetOpenState(Driver& d) {
    releaseWaiters(d);
    d.inputCount = 0;
    d.fragmentStart = 0;
    // Tempo defaults agree with the arithmetic of mpuTempo: 60000 / 100 = 600 ms per beat, and 600
    // / 24 = 25 ms per clock.
    d.tempo = 100;
    d.msPerBeat = 600;
    d.msPerClock = 25;
    d.mode = 0;
    d.externalClock = false;
    d.runState = 0;
    d.lastCommand = 0;
    d.ackWaiting = false;
    d.acknowledged = false;
    d.clockCounter = 0;
    d.externalCounter = 0;
    d.rawNext.store(false);
}

uint16_t openDevice(Driver& d, Requester* r) {
    std::lock_guard<std::mutex> cmd(d.commandLock);
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        // irqLock is let go after this test, but the answer stays good: open and close both hold
        // commandLock throughout.
        if (d.open) return ST_ALREADY_OPEN;
    }
    if (r == nullptr || r->process <= 0) return ST_BAD_COMMAND;
    if (d.initFailed) return ST_INIT_FAILED;
    if (!d.timerAttached.load()) return ST_TIMER_MISSING;
    if (!d.services->timerCounterAvailable()) return ST_TIMER_REFUSED;
    // Last of the steps that can fail, so no error return has to give the line back.
    if (d.ports->attachInterrupt(d.irq, interruptHandler, &d) != 0) return ST_IRQ_UNAVAILABLE;
    {
        // A new owner starts with no running status and no message owed from the last one.
        std::lock_guard<std::mutex> send(d.sendLock);
        forgetOutput(d);
    }
    // The handler may run from the moment the line is attached; clearing the state and setting
    // open under one hold of irqLock keeps it from seeing a half-reset device.
    std::lock_guard<std::mutex> lk(d.irqLock);
    resetOpenState(d);
    d.open = true;
    d.owner = r->process;
    return ST_DONE;
}

uint16_t closeDevice(Driver& d, Requester* r) {
    std::lock_guard<std::mutex> cmd(d.commandLock);
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        if (!d.open || r == nullptr || r->process != d.owner) return ST_BAD_COMMAND;
    }
    // Wakes a timed request still waiting for its deadline, which then ends with ST_DROPPED. It
    // takes sendLock itself, so it must come before the block below that holds it.
    dropTimedOutput(d);
    stopClockTimer(d);
    {
        // Nothing the owner started keeps sounding once it lets go of the interface.
        std::lock_guard<std::mutex> send(d.sendLock);
        bool uart;
        {
            std::lock_guard<std::mutex> lk(d.irqLock);
            uart = (d.mode & MODE_UART) != 0;
        }
        // Note endings can be sent as MIDI data only in UART mode, so this must precede the reset;
        // otherwise just the record of the output is cleared.
        if (uart) releaseOutput(d);
        else forgetOutput(d);
    }
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        releaseWaiters(d);
        d.mode &= static_cast<uint8_t>(~MODE_CLOCK_TO_HOST);
        d.ports->out(commandPort(d), 0xFF);
        d.mode &= static_cast<uint8_t>(~MODE_UART);
        d.open = false;
        d.owner = 0;
    }
    // Called without irqLock, because it returns only when the handler has stopped: a handler
    // waiting for that lock would never finish.
    d.ports->releaseInterrupt(d.irq);
    return ST_DONE;
}

uint16_t readDevice(Driver& d, RequestPacket& rq) {
    uint16_t wanted = rq.count;
    // Cleared first, so that every early return reports no bytes.
    rq.count = 0;
    if (wanted > INPUT_CAPACITY) return ST_GENERAL_FAILURE;
    if (wanted == 0) return ST_DONE;
    Requester* r = rq.requester;
    std::unique_lock<std::mutex> lk(d.irqLock);
    if (d.inputCount == 0) {
        // Comparing with this snapshot lets the wait notice a release that happens after it began,
        // and ignore earlier ones.
        uint32_t release = d.readerRelease;
        d.inputArrived.wait(lk, [&] {
            return d.inputCount > 0 || d.readerRelease != release || r->interrupted.load();
        });
        // An interrupted requester gets no data even if some arrived; the bytes stay buffered. A
        // release while the device is still open falls through and ends as a successful read of 0
        // bytes.
        if (r->interrupted.load() || (d.inputCount == 0 && !d.open)) return ST_INTERRUPTED;
    }
    // Never more than the caller has room for; what is left waits for the next read.
    uint16_t n = std::min(d.inputCount, wanted);
    if (rq.transfer == nullptr) return ST_GENERAL_FAILURE;
    std::memcpy(rq.transfer, d.input, n);
    std::memmove(d.input, d.input + n, static_cast<size_t>(d.inputCount - n));
    d.inputCount = static_cast<uint16_t>(d.inputCount - n);
    // fragmentStart is an index into input, so it slides down with the bytes. With fragmentStart
    // 8, reading 6 leaves 2; reading 9 passes it and leaves 0.
    d.fragmentStart = d.fragmentStart > n ? static_cast<uint16_t>(d.fragmentStart - n) : 0;
    rq.count = n;
    // What the interface held back comes in now that there is room.
    if (drainInterface(d)) d.inputArrived.notify_all();
    // The overflow is reported once, along with the data: rq.count keeps n although the status is
    // a failure.
    if (d.mode & MODE_OVERFLOW) {
        d.mode &= static_cast<uint8_t>(~MODE_OVERFLOW);
        return ST_GENERAL_FAILURE;
    }
    return ST_DONE;
}

uint16_t ioctl(Driver& d, RequestPacket& rq) {
    if (rq.category != IOCTL_CATEGORY) return ST_BAD_CATEGORY;
    if (rq.parameter == nullptr || rq.parameterLength < PACKET_SIZE) return ST_NOT_ACCESSIBLE;
    ParameterPacket p = decodePacket(rq.parameter);
    const int32_t count = packetCount(p);
    switch (rq.function) {
    case FN_COMMAND:
        return mpuCommand(d, *rq.requester, p.command, p.commandData);
    case FN_SEND_MIDI:
    case FN_SEND_RAW:
        // Null data is accepted when there is nothing to send; the senders never touch the pointer
        // then.
        if (count > 0 && (rq.data == nullptr || rq.dataLength < count)) return ST_NOT_ACCESSIBLE;
        return rq.function == FN_SEND_MIDI ? writeMidiStream(d, *rq.requester, rq.data, count)
                                           : writeRaw(d, rq.data, count);
    case FN_SEND_AT:
    case FN_SEND_STEPS_AT: {
        // The data begins with a little-endian 64-bit deadline. A count of exactly DEADLINE_SIZE
        // is valid and leaves an empty remainder.
        if (count < DEADLINE_SIZE) return rq.function == FN_SEND_AT ? ST_BAD_COMMAND : ST_NOT_ACCESSIBLE;
        if (rq.data == nullptr || rq.dataLength < count) return ST_NOT_ACCESSIBLE;
        const uint64_t deadline = getLe64(rq.data);
        const uint8_t* rest = rq.data + DEADLINE_SIZE;
        if (rq.function == FN_SEND_AT) return writeMidiAt(d, *rq.requester, int64_t(deadline), rest, count - DEADLINE_SIZE);
        return writeStepsAt(d, *rq.requester, int64_t(deadline), rest, count - DEADLINE_SIZE);
    }
    case FN_TIMED_OUTPUT:
        if (p.byteCount >= LEAD_SIZE && rq.transfer != nullptr) {
            // Rounded up, so the caller is never told a shorter lead than the output wants: 1500
            // ns gives 2 us, 1000 ns gives 1.
            const int64_t leadUs = (d.ports->outputLeadNs() + 999) / 1000;
            putLe32(rq.transfer, uint32_t(std::clamp<int64_t>(leadUs, 0, INT32_MAX)));
            rq.count = LEAD_SIZE;
        }
        return ST_DONE;
    case FN_WAIT:
        return waitMilliseconds(d, *rq.requester, p.milliseconds);
    case FN_PORT_BYTE:
        d.ports->out(extraPort(d), p.portByte);
        return ST_DONE;
    default:
        return ST_BAD_FUNCTION;
    }
}

// Function 0x29: who has the device open, for a refused opener's message.
uint16_t answerOwner(Driver& d, RequestPacket& rq) {
    if (rq.transfer == nullptr) return ST_GENERAL_FAILURE;
    int32_t owner;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        owner = d.open ? d.owner : 0;
    }
    putLe32(rq.transfer, uint32_t(owner));
    rq.count = OWNER_SIZE;
    return ST_DONE;
}

// These functions skip the ownership test in strategy(), so their handlers must not rely on
// rq.requester, which may be null.
bool anyConnectionFunction(uint8_t function) {
    return function == FN_OWNER || function == FN_PORTS || function == FN_PORT_CONNECT;
}

// Functions 0x2A and 0x2B: the wires' ports, listed or chosen.
uint16_t portsFunction(Driver& d, RequestPacket& rq) {
    if (rq.function == FN_PORTS) {
        if (rq.transfer == nullptr) return ST_GENERAL_FAILURE;
        rq.count = d.services->listPorts(rq.transfer, MAX_ANSWER);
        return ST_DONE;
    }
    // The first byte selects the side and the rest is the port name without a terminator; a length
    // of 1 gives the empty name, which connects the side to none.
    if (rq.data == nullptr || rq.dataLength < 1 || rq.data[0] > PORT_IN) return ST_NOT_ACCESSIBLE;
    const std::string name(reinterpret_cast<const char*>(rq.data + 1), rq.dataLength - 1u);
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (name.find_first_of(std::string("\n\0", 2)) != std::string::npos) return ST_NOT_ACCESSIBLE;
    return d.services->connectPort(rq.data[0] == PORT_OUT, name) == 0 ? ST_DONE : ST_GENERAL_FAILURE;
}

}  // namespace

// Only the addresses are kept: both objects must outlive the driver, and this must run before the
// first request.
void driverSetup(Driver& driver, PortBackend& ports, DriverServices& services) {
    driver.ports = &ports;
    driver.services = &services;
}

bool isOwner(Driver& driver, int32_t process) {
    std::lock_guard<std::mutex> lk(driver.irqLock);
    // The process > 0 test keeps the owner value 0 of a closed device from matching anyone.
    return driver.open && process > 0 && driver.owner == process;
}

void strategy(Driver& d, RequestPacket& rq) {
    switch (rq.command) {
    case REQ_INIT:
        rq.status = init(d, rq);
        return;
    case REQ_INIT_COMPLETE:
        rq.status = initComplete(d);
        return;
    case REQ_OPEN:
        rq.status = openDevice(d, rq.requester);
        return;
    case REQ_CLOSE:
        rq.status = closeDevice(d, rq.requester);
        return;
    case REQ_READ:
    case REQ_IOCTL:
        if (rq.command == REQ_IOCTL && rq.category == IOCTL_CATEGORY && anyConnectionFunction(rq.function)) {
            rq.status = rq.function == FN_OWNER ? answerOwner(d, rq) : portsFunction(d, rq);
            return;
        }
        // Only the process that opened the device reaches it.
        if (rq.requester == nullptr || !isOwner(d, rq.requester->process)) {
            rq.count = 0;
            rq.status = ST_BAD_COMMAND;
            return;
        }
        rq.status = rq.command == REQ_READ ? readDevice(d, rq) : ioctl(d, rq);
        return;
    default:
        rq.status = ST_BAD_COMMAND;
        return;
    }
}

void interruptRequester(Driver& driver, Requester& requester) {
    {
        std::lock_guard<std::mutex> lk(driver.irqLock);
        // Set under irqLock because the waits test the flag under it; otherwise a waiter could
        // check the flag, miss the notification and sleep on.
        requester.interrupted.store(true);
        requester.wake.notify_all();
        driver.inputArrived.notify_all();
        driver.ackArrived.notify_all();
    }
    // Taken only after irqLock is released, since closeDevice takes irqLock while holding
    // sendLock; nesting them the other way round here could deadlock.
    std::lock_guard<std::mutex> send(driver.sendLock);
    driver.timedWake.notify_all();
}

}  // namespace vrl
