// System services the driver relies on: boot messages, the TIMER0$ inter-driver functions, beeps.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

using IntervalCallback = void (*)(void* context);

struct DriverServices {
    virtual ~DriverServices() = default;
    // Writes a boot-time message to standard output.
    virtual void bootMessage(const char* text) = 0;
    // Attaches to the timer driver by name at init complete; false when it is not there.
    virtual bool attachTimer() = 0;
    // The timer's millisecond counter (its function 2); false when refused.
    virtual bool timerCounterAvailable() = 0;
    // Calls cb(context) every intervalMs from a timer thread (function 0); 0 on success.
    virtual int32_t startTimer(IntervalCallback cb, void* context, uint32_t intervalMs) = 0;
    // Removes that registration (function 1); when this returns the callback is not running.
    virtual void stopTimer(IntervalCallback cb, void* context) = 0;
    // Sounds a tone; returns at once (callable with the interrupt lock held).
    virtual void beep(uint32_t frequency, uint32_t milliseconds) = 0;
    // The MIDI wires' ports as the lines of function 0x2A, at most room bytes; the bytes written.
    virtual uint16_t listPorts(uint8_t*, uint16_t) { return 0; }
    // Connects a wire's side to the named port (empty: to none, and keeps it so); 0 when done.
    virtual int32_t connectPort(bool /*output*/, const std::string& /*name*/) { return 1; }
};

}  // namespace vrl
