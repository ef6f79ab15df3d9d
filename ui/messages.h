// Messages between threads: the window layer's message ids, posting and sending.
// post() works from any thread; send() from any thread blocks until the window thread handled it.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

// Messages of the window layer.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0006;
constexpr uint32_t WM_SIZE = 0x0007;
constexpr uint32_t WM_ENABLE = 0x0009;
constexpr uint32_t WM_SHOW = 0x000A;
constexpr uint32_t WM_SETFOCUS = 0x000F;
constexpr uint32_t WM_COMMAND = 0x0020;
constexpr uint32_t WM_HELP = 0x0022;
constexpr uint32_t WM_PAINT = 0x0023;
constexpr uint32_t WM_TIMER = 0x0024;
constexpr uint32_t WM_CLOSE = 0x0029;
constexpr uint32_t WM_QUIT = 0x002A;
constexpr uint32_t WM_CONTROL = 0x0030;
constexpr uint32_t WM_VSCROLL = 0x0031;
constexpr uint32_t WM_HSCROLL = 0x0032;
constexpr uint32_t WM_INITDLG = 0x003B;
constexpr uint32_t WM_MOUSEMOVE = 0x0070;
constexpr uint32_t WM_BUTTON1DOWN = 0x0071;
constexpr uint32_t WM_BUTTON1UP = 0x0072;
constexpr uint32_t WM_BUTTON1DBLCLK = 0x0073;
constexpr uint32_t WM_BUTTON2DOWN = 0x0074;
constexpr uint32_t WM_BUTTON2UP = 0x0075;
constexpr uint32_t WM_BUTTON2DBLCLK = 0x0076;
constexpr uint32_t WM_CHAR = 0x007A;
constexpr uint32_t WM_BUTTON2CLICK = 0x0413;  // the system's button-2 click
constexpr uint32_t WM_HELP_ERROR = 0x0221;    // help manager error, mp1 = code
constexpr uint32_t HM_DISPLAY_HELP = 0x0222;  // help manager: show the help-for-help panel
constexpr uint32_t WM_USER = 0x1000;

// The program's own notifications (the engine's are in devlink/engine_sink.h).
constexpr uint32_t UM_RANGE_FOCUS = 0x1000;     // a range check failed: put focus back

// Message parameter helpers: two 16-bit halves (low first).
constexpr MParam mpFromShorts(uint16_t low, uint16_t high) { return MParam(low) | (MParam(high) << 16); }
constexpr uint16_t shortLow(MParam mp) { return uint16_t(mp & 0xFFFF); }
constexpr uint16_t shortHigh(MParam mp) { return uint16_t((mp >> 16) & 0xFFFF); }

// Post a message to a window's queue; false when the window does not exist.
bool post(Hwnd hwnd, uint32_t msg, MParam mp1 = 0, MParam mp2 = 0);
// Post from any thread, real-time ones included: never locks, never allocates, never waits. A message
// to a window that is gone by the time it is dispatched is dropped. False when the queue is full.
bool postAnyThread(Hwnd hwnd, uint32_t msg, MParam mp1 = 0, MParam mp2 = 0);
// Send a message and wait for its result (runs at once on the window thread itself).
MResult send(Hwnd hwnd, uint32_t msg, MParam mp1 = 0, MParam mp2 = 0);

// Whether a window exists (any thread).
bool isWindow(Hwnd hwnd);

}  // namespace vrl
