// The window layer's core: window procedures and messages between threads.
// post() works from any thread; send() from any thread blocks until the window thread handled it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ui/types.h"

namespace vrl {

using WindowProc = MResult (*)(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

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

// Window classes of the window layer.
enum class WindowClass : uint8_t {
    Frame,
    Client,
    Dialog,
    PushButton,
    GraphicButton,
    CheckBox,
    RadioButton,
    Entry,
    ListBox,
    SpinButton,
    ScrollBar,
    ComboBox,
    StaticText,
    GroupBox,
    Icon,
};

// Style bits of windows and controls.
constexpr uint32_t WS_VISIBLE = 0x80000000;
constexpr uint32_t WS_DISABLED = 0x40000000;
constexpr uint32_t WS_TABSTOP = 0x00020000;
constexpr uint32_t WS_GROUP = 0x00010000;
constexpr uint32_t BS_AUTO = 0x0100;          // check box / radio button toggles itself
constexpr uint32_t BS_3STATE = 0x0200;        // three-state check box
constexpr uint32_t BS_DEFAULT = 0x0400;       // default push button
constexpr uint32_t LS_MULTIPLESEL = 0x0001;
constexpr uint32_t LS_EXTENDEDSEL = 0x0002;
constexpr uint32_t LS_HORZSCROLL = 0x0004;
constexpr uint32_t SS_CENTER = 0x0010;        // static text centred
constexpr uint32_t SS_RIGHT = 0x0020;
constexpr uint32_t SBS_VERT = 0x0001;         // vertical scroll bar
constexpr uint32_t ES_READONLY = 0x0001;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0008;  // apart from the list box selection bits, which combo boxes share
constexpr uint32_t FS_DIALOG = 0x0001;        // frame: dialog border
constexpr uint32_t FS_SIZEBORDER = 0x0002;
constexpr uint32_t FS_MENU = 0x0004;
constexpr uint32_t FS_SCROLLBARS = 0x0008;

// What a window is created from.
struct WindowSpec {
    WindowClass wclass = WindowClass::Client;
    WindowProc proc = nullptr;   // null: the default procedure
    Hwnd parent = HWND_DESKTOP;
    Hwnd owner = 0;              // receives the notifications of a control; 0: the parent
    uint16_t id = 0;
    uint32_t style = 0;
    const char* text = "";       // code page 850 bytes
    int32_t x = 0, y = 0, cx = 0, cy = 0;  // in the parent, origin lower left
    MParam createParam = 0;      // second parameter of WM_CREATE
};

// Creates a window on the window thread and sends it WM_CREATE; 0 when creation failed (WM_CREATE returned nonzero).
Hwnd createWindow(const WindowSpec& desc);
// Destroys a window and its children (WM_DESTROY to each); false when it did not exist.
bool destroyWindow(Hwnd hwnd);
bool isWindow(Hwnd hwnd);
Hwnd windowFromId(Hwnd parent, uint16_t id);
uint16_t windowId(Hwnd hwnd);
Hwnd windowParent(Hwnd hwnd);
Hwnd windowOwner(Hwnd hwnd);
WindowClass windowClass(Hwnd hwnd);
// Four words of window data for the procedure's own use.
void setWindowData(Hwnd hwnd, int index, uintptr_t value);
uintptr_t windowData(Hwnd hwnd, int index);

// The default handling of a message (WM_CLOSE of a frame or client ends the message loop).
MResult defWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// Makes the calling thread the window thread (done by the first createWindow otherwise).
void initWindowThread();
bool onWindowThread();
// Runs the message loop until postQuit; returns its code.
int runMessageLoop();
void postQuit(int code = 0);
// Dispatches every message queued now (window thread); returns how many.
size_t pumpMessages();
// Messages waiting in the queue (any thread).
size_t queuedMessages();
// Drops every window and queued message and forgets the window thread (tests).
void resetWindowLayer();

// Handle slots (at most MAX_TRACKED_HANDLES in all) that the window layer sets to 0 when their window
// is destroyed and at resetWindowLayer. The slots stay valid for the life of the program.
constexpr int MAX_TRACKED_HANDLES = 32;
void trackWindowHandles(std::atomic<Hwnd>* const* slots, int count);

}  // namespace vrl
