// Template of the file manager (dialog 1100).
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

constexpr int32_t W = 540;
// Besides being the dialog's height, this is the base for every control's position: the path line
// at top 10, 22 high, gets y = 384 - 10 - 22 = 352.
constexpr int32_t H = 384;

DialogTemplate build() {
    using C = WindowClass;
    DialogTemplate t;
    t.id = DLG_FILE_MANAGER;
    t.title = "Vorlane/2 File Manager";
    t.cx = W;
    t.cy = H;
    t.style = FS_DIALOG;
    // Holds `t` by reference, so each call appends to the template that is returned at the end.
    auto add = [&t](C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy,
                    uint32_t style = 0) { t.controls.push_back(placed(H, c, id, text, x, top, cx, cy, style)); };
    // Starts empty under its own id, so that code can show a path here.
    add(C::StaticText, FM_PATH, "", 12, 10, 516, 22);
    add(C::StaticText, ID_LABEL, "File Name:", 12, 44, 96, 22);
    add(C::Entry, FM_NAME, "UNTITLED.VR", 112, 42, 300, 26, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "Files", 12, 78, 200, 20);
    add(C::ListBox, FM_FILES, "", 12, 100, 212, 200, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL);
    add(C::StaticText, ID_LABEL, "Directories", 236, 78, 176, 20);
    add(C::ListBox, FM_FOLDERS, "", 236, 100, 176, 200, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL);
    // The default button, which Enter presses. The buttons end at 428 + 100 = 528, in line with
    // the path above.
    add(C::PushButton, FM_LOAD, "Load", 428, 100, 100, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    add(C::PushButton, FM_SAVE, "Save", 428, 140, 100, 32, WS_TABSTOP);
    add(C::PushButton, FM_DELETE, "Delete", 428, 180, 100, 32, WS_TABSTOP);
    add(C::PushButton, FM_HELP, "Help", 428, 268, 100, 32, WS_TABSTOP);
    // BS_AUTO lets the box toggle itself when clicked, without help from the dialog's code.
    add(C::CheckBox, FM_SAVE_AS_MIDI, "Save as MIDI format 1", 12, 314, 400, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    add(C::CheckBox, FM_SHOW_TEXT, "Display track text during load", 12, 344, 400, 24, BS_AUTO | WS_TABSTOP);
    return t;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const DialogTemplate& fileManagerTemplate() {
    static const DialogTemplate t = build();
    return t;
}

}  // namespace vrl
