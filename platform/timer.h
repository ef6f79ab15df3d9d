// The timer: a running millisecond counter, blocking waits and interval callbacks on CLOCK_MONOTONIC.
#pragma once

#include <cstdint>

namespace vrl {

// Milliseconds since an arbitrary start, 32 bits, wrapping; callable from any thread without blocking.
uint32_t timerCounter();
// Nanoseconds on CLOCK_MONOTONIC, for deadlines.
int64_t monotonicNanoseconds();

// Blocks the calling thread for ms milliseconds (0 returns at once); interruptions are resumed.
void sleepMilliseconds(uint32_t ms);
// Blocks until CLOCK_MONOTONIC reaches deadlineNs (an absolute time of monotonicNanoseconds()).
void sleepUntil(int64_t deadlineNs);

// Interval callbacks (the timer's inter-driver functions 0 and 1). Callbacks run one at a time on
// the timer thread, at high priority where the system allows it; they must be short and not block.
using TimerCallback = void (*)(void* context);

constexpr int TIMER_OK = 0;
constexpr int TIMER_FULL = 1;       // no free callback slot
constexpr int TIMER_NOT_FOUND = 2;  // deregistering a callback that is not registered
constexpr int TIMER_BAD_ARGUMENT = 3;
constexpr int TIMER_CALLBACK_SLOTS = 64;

// Function 0: calls callback(context) every intervalMs (>= 1) from about intervalMs from now, on a
// fixed grid (no drift). Registering the same callback and context again changes its interval.
[[nodiscard]] int timerRegister(TimerCallback callback, void* context, uint32_t intervalMs);
// Function 1: removes it. Once this returns the callback is not running and is not called again
// (when called from inside a callback, that callback may be the one still running).
int timerDeregister(TimerCallback callback, void* context);
// Function 2, the address of the counter, is timerCounter() here.

}  // namespace vrl
