// Templates of the Track Event Editor (2200) and its clipboard window (2300).
#include "resources/dialog_templates.h"

namespace vrl {

namespace {

using C = WindowClass;

struct Builder {
    DialogTemplate t;
    Builder(uint16_t id, const char* title, int32_t cx, int32_t cy) {
        t.id = id;
        t.title = title;
        t.cx = cx;
        t.cy = cy;
        t.style = FS_DIALOG;
    }
    void add(C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy, uint32_t style = 0,
             const char* name = nullptr) {
        t.controls.push_back(placed(t.cy, c, id, text, x, top, cx, cy, style, name));
    }
};

constexpr uint32_t TAB = WS_TABSTOP;
constexpr uint32_t OFF = WS_DISABLED;

DialogTemplate editor() {
    Builder b(2200, "Vorlane/2 Track Event Editor ", 760, 566);
    b.add(C::ListBox, 117, "", 12, 12, 440, 500, TAB | WS_GROUP | LS_MULTIPLESEL | LS_EXTENDEDSEL | LS_HORZSCROLL,
          "Event list");
    b.add(C::StaticText, 121, "", 464, 14, 110, 22);
    b.add(C::SpinButton, 118, "", 580, 12, 96, 26, TAB | WS_GROUP | OFF, "Timing");
    b.add(C::StaticText, 122, "", 464, 46, 110, 22);
    b.add(C::SpinButton, 119, "", 580, 44, 96, 26, TAB | OFF, "First data field");
    b.add(C::StaticText, 123, "", 464, 78, 110, 22);
    b.add(C::SpinButton, 120, "", 580, 76, 96, 26, TAB | OFF, "Second data field");
    b.add(C::StaticText, 132, "", 464, 110, 284, 2);
    b.add(C::PushButton, 126, "Start Block", 464, 120, 92, 30, TAB | WS_GROUP | OFF);
    b.add(C::PushButton, 131, "Mark to End", 560, 120, 92, 30, TAB | OFF);
    b.add(C::PushButton, 127, "Insert...", 656, 120, 92, 30, TAB | OFF);
    b.add(C::PushButton, 128, "Delete", 464, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, 129, "Cut", 560, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, 130, "Copy", 656, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, 134, "Paste", 464, 192, 92, 30, TAB | OFF);
    b.add(C::PushButton, 137, "Modify", 560, 192, 92, 30, TAB | OFF);
    b.add(C::PushButton, 151, "Clear track", 656, 192, 92, 30, TAB);
    b.add(C::StaticText, 133, "", 464, 230, 284, 2);
    b.add(C::CheckBox, 124, "Move banner", 464, 240, 140, 24, TAB | WS_GROUP);
    b.add(C::CheckBox, 125, "Step-play (+)", 608, 240, 140, 24, TAB);
    b.add(C::CheckBox, 135, "Send Event", 464, 268, 140, 24, TAB);
    b.add(C::CheckBox, 136, "Auto NoteOff", 608, 268, 140, 24, TAB);
    b.add(C::CheckBox, 141, "Show Clipbrd", 464, 296, 140, 24, TAB);
    b.add(C::GroupBox, 138, "Play Sequence", 464, 328, 284, 72);
    b.add(C::PushButton, 139, "\x10", 484, 356, 60, 30, TAB | WS_GROUP | OFF, "Play block");
    b.add(C::PushButton, 140, "||", 552, 356, 60, 30, TAB | OFF, "Stop block");
    b.add(C::PushButton, 150, "All Notes Off", 464, 414, 140, 30, TAB | WS_GROUP);
    b.add(C::PushButton, 114, "Save", 12, 524, 92, 30, TAB | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, 115, "Done", 110, 524, 92, 30, TAB);
    b.add(C::PushButton, 116, "Help", 208, 524, 92, 30, TAB);
    b.add(C::PushButton, 152, "Undo", 464, 460, 92, 30, TAB | WS_GROUP | OFF, "Undo the last change");
    b.add(C::PushButton, 153, "Redo", 560, 460, 92, 30, TAB | OFF, "Redo the change undone last");
    return b.t;
}

DialogTemplate clipboard() {
    Builder b(2300, "Vorlane/2 Clipboard", 460, 356);
    b.add(C::ListBox, 148, "", 12, 12, 436, 290, TAB | WS_GROUP | LS_HORZSCROLL, "Clipboard");
    b.add(C::PushButton, 115, "Hide Clipboard", 12, 314, 140, 30, TAB | WS_GROUP | BS_DEFAULT);
    return b.t;
}

}  // namespace

const DialogTemplate* editorTemplate(uint16_t id) {
    static const DialogTemplate editorT = editor();
    static const DialogTemplate clipboardT = clipboard();
    switch (id) {
    case 2200: return &editorT;
    case 2300: return &clipboardT;
    default: return nullptr;
    }
}

}  // namespace vrl
