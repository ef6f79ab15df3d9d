#include "driver/driver_internal.h"

namespace vrl {

namespace {

// Sends a real-time byte when real-time is on; a port that never gets ready drops it.
void sendIfRealtime(Driver& d, uint8_t byte) {
    bool on;
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        on = (d.mode & MODE_REALTIME) != 0;
    }
    if (on) (void)sendPortByte(d, byte);
}

void setMode(Driver& d, uint8_t flag, bool on) {
    std::lock_guard<std::mutex> lk(d.irqLock);
    if (on) d.mode |= flag;
    else d.mode &= static_cast<uint8_t>(~flag);
}

void setRunState(Driver& d, uint8_t state) {
    std::lock_guard<std::mutex> lk(d.irqLock);
    d.runState = state;
}

bool externalClock(Driver& d) {
    std::lock_guard<std::mutex> lk(d.irqLock);
    return d.externalClock;
}

// Command 0x33: back to the state after open, MIDI thru kept. The chip never sees the command,
// so it stays in UART mode and the next reset is the unacknowledged one.
void clearInterface(Driver& d) {
    std::lock_guard<std::mutex> lk(d.irqLock);
    releaseWaiters(d);
    d.inputCount = 0;
    d.fragmentStart = 0;
    d.runState = 0;
    d.lastCommand = 0;
    d.externalClock = false;
    d.mode &= MODE_THRU | MODE_UART;
    if (drainInterface(d)) d.inputArrived.notify_all();
}

// The commands whose MPU behaviour is left to the program, after the driver's own part.
uint16_t softPart(Driver& d, uint8_t command, uint8_t data) {
    switch (command) {
    case 0x05:
        sendIfRealtime(d, 0xFC);
        {
            std::lock_guard<std::mutex> lk(d.irqLock);
            if (d.runState != 1) d.runState = 0;
        }
        return ST_LEFT_TO_PROGRAM;
    case 0x0A:
    case 0x0B:
        sendIfRealtime(d, command == 0x0A ? 0xFA : 0xFB);
        setRunState(d, 2);
        return ST_LEFT_TO_PROGRAM;
    case 0x10:
    case 0x11:
    case 0x15:
        sendIfRealtime(d, 0xFC);
        setRunState(d, 0);
        return ST_LEFT_TO_PROGRAM;
    case 0x20:
        setRunState(d, 1);
        return ST_LEFT_TO_PROGRAM;
    case 0x22:
    case 0x2A:
        sendIfRealtime(d, 0xFA);
        return ST_LEFT_TO_PROGRAM;
    case 0x33:
        clearInterface(d);
        return ST_LEFT_TO_PROGRAM;
    case 0x80:
    case 0x82: {
        std::lock_guard<std::mutex> lk(d.irqLock);
        d.externalClock = command == 0x82;
        return ST_LEFT_TO_PROGRAM;
    }
    case 0x83:
    case 0x85:
        return ST_LEFT_TO_PROGRAM;
    case 0x88:
    case 0x89:
        setMode(d, MODE_THRU, command == 0x89);
        return ST_LEFT_TO_PROGRAM;
    case 0x8A:
    case 0x8B:
        setMode(d, MODE_INPUT, command == 0x8B);
        return ST_LEFT_TO_PROGRAM;
    case 0x90:
    case 0x91:
        setMode(d, MODE_REALTIME, command == 0x91);
        return ST_LEFT_TO_PROGRAM;
    case 0x94:
        if (!externalClock(d)) {
            stopClockTimer(d);
            setMode(d, MODE_CLOCK_TO_HOST, false);
        }
        return ST_LEFT_TO_PROGRAM;
    case 0x95:
        if (!externalClock(d)) {
            if (startClockTimer(d) != 0) d.services->beep(150, 1000);
            else setMode(d, MODE_CLOCK_TO_HOST, true);
        }
        return ST_LEFT_TO_PROGRAM;
    case 0xD2:
    case 0xD7:
        d.rawNext.store(true);
        return ST_LEFT_TO_PROGRAM;
    case 0xE0:
        return mpuTempo(d, data);
    default:
        return ST_COMMAND_UNKNOWN;
    }
}

}  // namespace

// Function 1: one MPU command and its answer.
uint16_t mpuCommand(Driver& d, Requester& r, uint8_t command, uint8_t data) {
    std::lock_guard<std::mutex> cmd(d.commandLock);
    {
        std::lock_guard<std::mutex> lk(d.irqLock);
        d.lastCommand = command;
    }
    // A stop, notes off or reset drops the timed bytes not yet due before its own bytes go out.
    switch (command) {
    case 0x05: case 0x10: case 0x11: case 0x15: case 0xB9: case 0xFF:
        dropTimedOutput(d);
        break;
    default:
        break;
    }
    if (command == 0x3F) return mpuUart(d, r);
    if (command == 0xFF) return mpuReset(d, r);
    uint16_t status = softPart(d, command, data);
    std::lock_guard<std::mutex> lk(d.irqLock);
    d.lastCommand = 0;
    return status;
}

}  // namespace vrl
