// The window layer's record of one window, shared by the core and the backends (window thread only).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/types.h"
#include "ui/window_class.h"

namespace vrl {

struct MenuModel;
struct DialogTemplate;

// The state of a control as plain data; the Qt backend mirrors it into widgets.
struct ControlState {
    int32_t check = 0;            // check box / radio button: 0, 1, 2 (indeterminate)
    bool down = false;            // graphic button shown down
    std::vector<uint16_t> bitmaps;  // graphic button bitmap ids
    uint32_t animationRate = 0;   // ms per bitmap while down; 0: none
    uint32_t animationFrame = 0;
    int32_t textLimit = 32;       // entry field
    bool fileNames = false;       // texts are file names: the file system's UTF-8 bytes, typed or shown
    std::vector<std::string> items;   // list box / combination box
    // List box: when set, item i's text comes from here (items hold empty places, one per line).
    std::function<std::string(int32_t)> itemSource;
    std::vector<uint8_t> selected;    // list box: one flag per item
    int32_t topIndex = 0;
    int32_t itemLimit = 0;            // list box: most items it takes (0: no limit)
    int32_t horizontalOffset = 0;
    int32_t spinLow = 0, spinHigh = 0, spinValue = 0;
    int32_t scrollPos = 0, scrollLow = 0, scrollHigh = 0, scrollVisible = 1;
    std::string font;             // presentation parameter "10.System Proportional"
};

// A table drawn on a canvas, as assistive technology reads it: column headers and one row of cell
// texts per line, each row at its place in the window (y up).
struct AccessibleTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<Rect> rowRects;
    bool operator==(const AccessibleTable&) const = default;
};

struct WindowRecord {
    Hwnd hwnd = 0;
    WindowClass wclass = WindowClass::Client;
    WindowProc proc = nullptr;
    Hwnd parent = 0;
    Hwnd owner = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    std::string text;             // code page 850 bytes
    std::string accessibleName;   // what assistive technology calls the window or control (code page 850)
    std::string accessibleDescription;
    AccessibleTable table;        // a canvas's table (no columns: none)
    WindowPos pos;
    bool visible = false;
    bool enabled = true;
    bool invalid = false;         // a WM_PAINT is due
    bool paintQueued = false;
    uintptr_t data[4] = {};
    std::vector<Hwnd> children;   // in creation order
    ControlState control;
    MenuModel* menu = nullptr;    // frame: its menu bar
    uint16_t accelTable = 0;      // frame: accelerator table id
    Hwnd client = 0;              // frame: its client window
    uint16_t dialogId = 0;        // dialog: template id
    int32_t leastCx = 0;          // dialog: its content's least size; a smaller window scrolls (0: none)
    int32_t leastCy = 0;
    bool modal = false;           // dialog run by dialogBox
    void* native = nullptr;       // backend's object
};

// The record of a live window (window thread); null when there is none.
WindowRecord* windowRecord(Hwnd hwnd);

}  // namespace vrl
