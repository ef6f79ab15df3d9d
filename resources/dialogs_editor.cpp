// Templates of the Track Event Editor (2200) and its clipboard window (2300).
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

using C = WindowClass;

// Gathers one template. The constructor sets the height first because `add` needs it to turn
// distances from the top into positions from the bottom.
struct Builder {
    DialogTemplate t;
    Builder(uint16_t id, const char* title, int32_t cx, int32_t cy) {
        t.id = id;
        t.title = title;
        t.cx = cx;
        t.cy = cy;
        t.style = FS_DIALOG;
    }
    // A style of 0 still gives a visible control, as `placed` adds WS_VISIBLE. With the height
    // 566, a button at top 524 and 30 high gets y = 566 - 524 - 30 = 12.
    void add(C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy, uint32_t style = 0,
             const char* name = nullptr) {
        t.controls.push_back(placed(t.cy, c, id, text, x, top, cx, cy, style, name));
    }
};

constexpr uint32_t TAB = WS_TABSTOP;
constexpr uint32_t OFF = WS_DISABLED;

// The event list takes the left side up to x = 452, and the fields and buttons stand in a column
// from 464 to 748, which leaves a margin of 12. Controls are added in reading order except Undo
// and Redo, which come last.
DialogTemplate editor() {
    Builder b(DLG_TRACK_EDITOR, "Vorlane/2 Track Event Editor ", 760, 566);
    // The list has no text of its own, so the last argument names it. WS_GROUP starts a group that
    // runs until the next control with that style.
    b.add(C::ListBox, ID_EDIT_LIST, "", 12, 12, 440, 500,
          TAB | WS_GROUP | LS_MULTIPLESEL | LS_EXTENDEDSEL | LS_HORZSCROLL, "Event list");
    // The three field labels start empty and have ids of their own instead of ID_LABEL, so that
    // code can find them and set their text.
    b.add(C::StaticText, ID_EDIT_LABEL_TIMING, "", 464, 14, 110, 22);
    // The three fields start disabled and take no input until code enables them.
    b.add(C::SpinButton, ID_EDIT_TIMING, "", 580, 12, 96, 26, TAB | WS_GROUP | OFF, "Timing");
    b.add(C::StaticText, ID_EDIT_LABEL_DATA1, "", 464, 46, 110, 22);
    b.add(C::SpinButton, ID_EDIT_DATA1, "", 580, 44, 96, 26, TAB | OFF, "First data field");
    b.add(C::StaticText, ID_EDIT_LABEL_DATA2, "", 464, 78, 110, 22);
    b.add(C::SpinButton, ID_EDIT_DATA2, "", 580, 76, 96, 26, TAB | OFF, "Second data field");
    // An empty static text 2 high, which keeps a strip between the fields and the buttons.
    b.add(C::StaticText, ID_EDIT_RULE_UPPER, "", 464, 110, 284, 2);
    // The buttons stand in three columns 96 apart (464, 560, 656) and in rows 36 apart, which
    // leaves gaps of 4 and 6.
    b.add(C::PushButton, ID_EDIT_START_BLOCK, "Start Block", 464, 120, 92, 30, TAB | WS_GROUP | OFF);
    b.add(C::PushButton, ID_EDIT_MARK_TO_END, "Mark to End", 560, 120, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_INSERT, "Insert...", 656, 120, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_DELETE, "Delete", 464, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_CUT, "Cut", 560, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_COPY, "Copy", 656, 156, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_PASTE, "Paste", 464, 192, 92, 30, TAB | OFF);
    b.add(C::PushButton, ID_EDIT_MODIFY, "Modify", 560, 192, 92, 30, TAB | OFF);
    // Unlike the other eight buttons of this block, this one starts enabled.
    b.add(C::PushButton, ID_EDIT_CLEAR_TRACK, "Clear track", 656, 192, 92, 30, TAB);
    b.add(C::StaticText, ID_EDIT_RULE_LOWER, "", 464, 230, 284, 2);
    b.add(C::CheckBox, ID_EDIT_MOVE_BANNER, "Move banner", 464, 240, 140, 24, TAB | WS_GROUP);
    b.add(C::CheckBox, ID_EDIT_STEP_PLAY, "Step-play (+)", 608, 240, 140, 24, TAB);
    b.add(C::CheckBox, ID_EDIT_SEND_EVENT, "Send Event", 464, 268, 140, 24, TAB);
    b.add(C::CheckBox, ID_EDIT_AUTO_NOTE_OFF, "Auto NoteOff", 608, 268, 140, 24, TAB);
    b.add(C::CheckBox, ID_EDIT_SHOW_CLIPBOARD, "Show Clipbrd", 464, 296, 140, 24, TAB);
    b.add(C::GroupBox, ID_EDIT_PLAY_GROUP, "Play Sequence", 464, 328, 284, 72);
    // The text is a mere symbol, so the name carries the words.
    b.add(C::PushButton, ID_EDIT_PLAY, "\x10", 484, 356, 60, 30, TAB | WS_GROUP | OFF, "Play block");
    b.add(C::PushButton, ID_EDIT_STOP, "||", 552, 356, 60, 30, TAB | OFF, "Stop block");
    b.add(C::PushButton, ID_EDIT_ALL_NOTES_OFF, "All Notes Off", 464, 414, 140, 30, TAB | WS_GROUP);
    // BS_DEFAULT makes Save the button that Enter presses.
    b.add(C::PushButton, ID_EDIT_SAVE, "Save", 12, 524, 92, 30, TAB | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, ID_EDIT_DONE, "Done", 110, 524, 92, 30, TAB);
    b.add(C::PushButton, ID_EDIT_HELP, "Help", 208, 524, 92, 30, TAB);
    b.add(C::PushButton, ID_EDIT_UNDO, "Undo", 464, 460, 92, 30, TAB | WS_GROUP | OFF, "Undo the last change");
    b.add(C::PushButton, ID_EDIT_REDO, "Redo", 560, 460, 92, 30, TAB | OFF, "Redo the change undone last");
    return b.t;
}

// The list is as wide as the window less a margin of 12 on both sides: 460 - 24 = 436.
DialogTemplate clipboard() {
    Builder b(DLG_CLIPBOARD, "Vorlane/2 Clipboard", 460, 356);
    b.add(C::ListBox, ID_CLIP_LIST, "", 12, 12, 436, 290, TAB | WS_GROUP | LS_HORZSCROLL, "Clipboard");
    b.add(C::PushButton, ID_CLIP_HIDE, "Hide Clipboard", 12, 314, 140, 30, TAB | WS_GROUP | BS_DEFAULT);
    return b.t;
}

}  // namespace

// Both templates are built on the first call, whatever the id, and live until the program ends, so
// callers may keep the pointer but must not free it.
const DialogTemplate* editorTemplate(uint16_t id) {
    static const DialogTemplate editorT = editor();
    static const DialogTemplate clipboardT = clipboard();
    switch (id) {
    case DLG_TRACK_EDITOR: return &editorT;
    case DLG_CLIPBOARD: return &clipboardT;
    default: return nullptr;
    }
}

}  // namespace vrl
