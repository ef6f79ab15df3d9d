// The window layer's core: window procedures and messages between threads.
// post() works from any thread; send() from any thread blocks until the window thread handled it.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

using WindowProc = MResult (*)(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// Messages of the window layer.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0007;
constexpr uint32_t WM_COMMAND = 0x0020;
constexpr uint32_t WM_HELP = 0x0022;
constexpr uint32_t WM_PAINT = 0x0023;
constexpr uint32_t WM_TIMER = 0x0024;
constexpr uint32_t WM_CLOSE = 0x0029;
constexpr uint32_t WM_CONTROL = 0x0030;
constexpr uint32_t WM_INITDLG = 0x003B;
constexpr uint32_t WM_BUTTON1DBLCLK = 0x0073;
constexpr uint32_t WM_CHAR = 0x007A;
constexpr uint32_t WM_USER = 0x1000;

// The program's own notifications.
constexpr uint32_t UM_RANGE_FOCUS = 0x1000;     // a range check failed: put focus back
constexpr uint32_t UM_REFRESH = 0x1001;         // control panel, preferences, SysEx dialog, song editor
constexpr uint32_t UM_REDRAW = 0x1003;          // main window, mp1 = part mask
constexpr uint32_t UM_MEASURE = 0x1005;         // measure begun (control panel)
constexpr uint32_t UM_EDITOR_MEASURE = 0x1006;  // measure begun or play started (song editor)

// Part masks of UM_REDRAW.
constexpr uint8_t REDRAW_ALL = 0xFF;
constexpr uint8_t REDRAW_NUMBERS = 0x80;
constexpr uint8_t REDRAW_CONTENT = 0x40;
constexpr uint8_t REDRAW_CHANNELS = 0x20;
constexpr uint8_t REDRAW_INDEX = 0x10;
constexpr uint8_t REDRAW_NAMES = 0x08;
constexpr uint8_t REDRAW_MEASURE = 0x04;

// Post a message to a window's queue; false when the window does not exist.
bool post(Hwnd hwnd, uint32_t msg, MParam mp1 = 0, MParam mp2 = 0);
// Send a message and wait for its result (runs at once on the window thread itself).
MResult send(Hwnd hwnd, uint32_t msg, MParam mp1 = 0, MParam mp2 = 0);

// Handles of the program's windows that other threads notify; 0 while a window is not open.
struct AppWindows {
    Hwnd frame = 0;         // main frame window
    Hwnd main = 0;          // main client window (owner of most message boxes)
    Hwnd controlPanel = 0;  // 1200
    Hwnd preferences = 0;   // 1400
    Hwnd sysex = 0;         // SysEx dialog
    Hwnd songEditor = 0;    // song editor window
    Hwnd recordStandby = 0; // record standby dialog
    Hwnd trace = 0;         // data trace dialog 2000
    Hwnd jumbo = 0;         // jumbo measure display 3200
};
extern AppWindows appWindows;

}  // namespace vrl
