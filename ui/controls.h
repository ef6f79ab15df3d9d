// Window and control operations (window thread), and the user input that backends and tests feed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/control_defaults.h"
#include "ui/geometry.h"
#include "ui/window.h"

namespace vrl {

// Sources of WM_COMMAND (mp2 low half).
constexpr uint16_t CMDSRC_PUSHBUTTON = 1;
constexpr uint16_t CMDSRC_MENU = 2;
constexpr uint16_t CMDSRC_ACCELERATOR = 3;
constexpr uint16_t CMDSRC_OTHER = 0;

// Ids every dialog knows.
constexpr uint16_t DID_OK = 1;
constexpr uint16_t DID_CANCEL = 2;
constexpr uint16_t DID_ERROR = 0xFFFF;

// Notification codes of WM_CONTROL (mp1 = id low, code high).
constexpr uint16_t BN_CLICKED = 1;
constexpr uint16_t BN_DBLCLICKED = 2;
constexpr uint16_t EN_SETFOCUS = 0x0001;
constexpr uint16_t EN_KILLFOCUS = 0x0002;
constexpr uint16_t EN_CHANGE = 0x0004;
constexpr uint16_t LN_SELECT = 1;
constexpr uint16_t LN_ENTER = 5;
constexpr uint16_t SPBN_UPARROW = 0x020A;
constexpr uint16_t SPBN_DOWNARROW = 0x020B;
constexpr uint16_t SPBN_ENDSPIN = 0x020C;
constexpr uint16_t SPBN_CHANGE = 0x020D;
constexpr uint16_t CBN_EFCHANGE = 1;
constexpr uint16_t CBN_LBSELECT = 3;
constexpr uint16_t GBN_BUTTONUP = 0x0524;    // graphic button released
constexpr uint16_t GBN_BUTTONDOWN = 0x0526;  // graphic button pressed

// Graphic button state message: mp1 1 shows it down (animating), 0 up.
constexpr uint32_t GBM_SETSTATE = 0x052B;

// Scroll bar commands (WM_VSCROLL / WM_HSCROLL: mp1 = id, mp2 = position low, command high).
constexpr uint16_t SB_LINEUP = 1;
constexpr uint16_t SB_LINEDOWN = 2;
constexpr uint16_t SB_PAGEUP = 3;
constexpr uint16_t SB_PAGEDOWN = 4;
constexpr uint16_t SB_SLIDERTRACK = 5;
constexpr uint16_t SB_SLIDERPOSITION = 6;
constexpr uint16_t SB_ENDSCROLL = 7;

// List box positions and answers.
constexpr int32_t LIT_END = -1;
constexpr int32_t LIT_SORTASCENDING = -2;
constexpr int32_t LIT_FIRST = -1;
constexpr int32_t LIT_NONE = -1;
constexpr int32_t LIT_ERROR = -3;

// Keys of WM_CHAR: mp1 = flags, mp2 = character low, virtual key high.
constexpr uint16_t KC_CHAR = 0x0001;
constexpr uint16_t KC_VIRTUALKEY = 0x0002;
constexpr uint16_t KC_SHIFT = 0x0008;
constexpr uint16_t KC_CTRL = 0x0010;  // a Ctrl chord: the character field holds the letter (a to z), no KC_CHAR
constexpr uint16_t KC_KEYUP = 0x0040;
constexpr uint16_t KC_PREVDOWN = 0x0080;  // an automatic repeat of a key held down
constexpr uint16_t VK_BACKSPACE = 0x05;
constexpr uint16_t VK_TAB = 0x06;
constexpr uint16_t VK_NEWLINE = 0x08;
constexpr uint16_t VK_ESC = 0x0F;
constexpr uint16_t VK_SPACE = 0x10;
constexpr uint16_t VK_PAGEUP = 0x11;
constexpr uint16_t VK_PAGEDOWN = 0x12;
constexpr uint16_t VK_END = 0x13;
constexpr uint16_t VK_HOME = 0x14;
constexpr uint16_t VK_LEFT = 0x15;
constexpr uint16_t VK_UP = 0x16;
constexpr uint16_t VK_RIGHT = 0x17;
constexpr uint16_t VK_DOWN = 0x18;
constexpr uint16_t VK_INSERT = 0x1A;
constexpr uint16_t VK_DELETE = 0x1B;
constexpr uint16_t VK_ENTER = 0x1E;
constexpr uint16_t VK_F1 = 0x20;  // VK_F1 + n - 1 is Fn

// Windows in general.
void setWindowText(Hwnd hwnd, const std::string& text);
std::string windowText(Hwnd hwnd);
void setItemText(Hwnd dialog, uint16_t id, const std::string& text);
std::string itemText(Hwnd dialog, uint16_t id);
void setItemInt(Hwnd dialog, uint16_t id, int32_t value);
// The item's text as a decimal number; false when it is not one.
bool itemInt(Hwnd dialog, uint16_t id, int32_t& value);
// The name and description assistive technology reads for a window (a client canvas says what it shows).
void setAccessibleText(Hwnd hwnd, const std::string& name, const std::string& description);
struct AccessibleTable;
// The table a canvas draws, for assistive technology (an empty one removes it).
void setAccessibleTable(Hwnd hwnd, const AccessibleTable& table);
void showWindow(Hwnd hwnd, bool show);
bool isWindowVisible(Hwnd hwnd);
void enableWindow(Hwnd hwnd, bool enable);
bool isWindowEnabled(Hwnd hwnd);
void enableItem(Hwnd dialog, uint16_t id, bool enable);
void setWindowPos(Hwnd hwnd, const WindowPos& pos);
WindowPos windowPos(Hwnd hwnd);
// A dialog's least content size: its children are placed in a content of at least this size and a
// smaller window scrolls it.
void setLeastSize(Hwnd dialog, int32_t cx, int32_t cy);
// The client area size of a frame's client or any window: its own width and height.
Rect windowRect(Hwnd hwnd);
// Brings a top-level window to the front and activates it.
void bringToTop(Hwnd hwnd);
void setFocus(Hwnd hwnd);
Hwnd focusWindow();
// The desktop (screen) size.
WindowPos desktopSize();
// Converts a point of a window to desktop coordinates.
Point mapToDesktop(Hwnd hwnd, Point p);

// Buttons. A push button with its check set is shown down (checked to assistive technology).
void setCheck(Hwnd dialog, uint16_t id, int32_t state);
int32_t queryCheck(Hwnd dialog, uint16_t id);
// Bitmaps (resource ids) a graphic button cycles through while down, ms per bitmap (0: no animation).
void setGraphicButton(Hwnd button, const uint16_t* bitmaps, int count, uint32_t rateMs);
bool isButtonDown(Hwnd button);
void setControlFont(Hwnd control, const char* font);

// Entry fields.
void setTextLimit(Hwnd entry, int32_t limit);
// The control holds file names: what the user types reaches the program as UTF-8, not in the code page.
void setFileNameControl(Hwnd control);
int32_t textLimit(Hwnd entry);

// List boxes and combination boxes (their list).
int32_t listInsert(Hwnd list, int32_t where, const std::string& text);
bool listDelete(Hwnd list, int32_t index);
// Inserts texts as items from `where` on (LIT_END: at the end); returns how many the list took (it
// refuses items beyond its item limit), LIT_ERROR when it is no list.
int32_t listInsertItems(Hwnd list, int32_t where, const std::vector<std::string>& texts);
// Deletes count items from first on; returns how many were deleted.
int32_t listDeleteRange(Hwnd list, int32_t first, int32_t count);
// The most items the list takes (0: no limit, the default).
void listSetItemLimit(Hwnd list, int32_t limit);
// The last selected item; LIT_NONE when none.
int32_t listLastSelection(Hwnd list);
// Deselects every item without notifications.
void listDeselectAll(Hwnd list);
void listDeleteAll(Hwnd list);
int32_t listCount(Hwnd list);
std::string listItemText(Hwnd list, int32_t index);
bool listSetItemText(Hwnd list, int32_t index, const std::string& text);
// The list shows `count` items whose texts the source gives when they are drawn or read (a list of
// many lines formats only those shown); insertions and deletions then count places, their texts unused.
void listSetItemSource(Hwnd list, int32_t count, std::function<std::string(int32_t)> source);
// The source's texts changed: the list draws again what it shows.
void listItemsChanged(Hwnd list);
// Selects or deselects an item; single selection drops the previous one. Sends LN_SELECT.
bool listSelect(Hwnd list, int32_t index, bool select);
// The first selected item after `after` (LIT_FIRST: from the start); LIT_NONE when none.
int32_t listSelection(Hwnd list, int32_t after = LIT_FIRST);
int32_t listTopIndex(Hwnd list);
void listSetTopIndex(Hwnd list, int32_t index);
void listSetHorizontalOffset(Hwnd list, int32_t offset);

// Spin buttons.
void spinSetLimits(Hwnd spin, int32_t low, int32_t high);
void spinSetValue(Hwnd spin, int32_t value);
int32_t spinValue(Hwnd spin);

// Scroll bars.
void scrollSet(Hwnd bar, int32_t pos, int32_t low, int32_t high, int32_t visible = 1);
int32_t scrollPos(Hwnd bar);

// User input: what the Qt widgets report and what tests press.
void userClick(Hwnd control);
void userPress(Hwnd graphicButton);
void userRelease(Hwnd graphicButton);
void userEdit(Hwnd entry, const std::string& text);
void userSelect(Hwnd list, int32_t index);
void userEnter(Hwnd list, int32_t index);
void userSpin(Hwnd spin, int32_t value);
void userScroll(Hwnd bar, uint16_t command, int32_t pos);
// A key on a window: accelerators of its frame first, then WM_CHAR to the focus window.
void userKey(Hwnd window, uint16_t flags, uint16_t character, uint16_t virtualKey);
void userMouse(Hwnd window, uint32_t msg, Point at);
void userMenu(Hwnd frame, uint16_t command);
void userClose(Hwnd frameOrDialog);


}  // namespace vrl
