// The window layer's core: windows, their procedures and the message loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ui/messages.h"
#include "ui/types.h"
#include "ui/window_class.h"

namespace vrl {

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
