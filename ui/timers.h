// Window timers: WM_TIMER (mp1 = timer id) to a window at an interval, on the window thread.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

// Starts or restarts a timer; false when the window does not exist.
bool startTimer(Hwnd hwnd, uint16_t id, uint32_t intervalMs);
bool stopTimer(Hwnd hwnd, uint16_t id);
void killWindowTimers(Hwnd hwnd);
void killAllTimers();

}  // namespace vrl
