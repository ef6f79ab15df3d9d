// Template of the file manager (dialog 1100).
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

constexpr int32_t W = 540;
constexpr int32_t H = 384;

DialogTemplate build() {
    using C = WindowClass;
    DialogTemplate t;
    t.id = DLG_FILE_MANAGER;
    t.title = "Vorlane/2 File Manager";
    t.cx = W;
    t.cy = H;
    t.style = FS_DIALOG;
    auto add = [&t](C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy,
                    uint32_t style = 0) { t.controls.push_back(placed(H, c, id, text, x, top, cx, cy, style)); };
    add(C::StaticText, 301, "", 12, 10, 516, 22);
    add(C::StaticText, ID_LABEL, "File Name:", 12, 44, 96, 22);
    add(C::Entry, 300, "UNTITLED.VR", 112, 42, 300, 26, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "Files", 12, 78, 200, 20);
    add(C::ListBox, 302, "", 12, 100, 212, 200, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL);
    add(C::StaticText, ID_LABEL, "Directories", 236, 78, 176, 20);
    add(C::ListBox, 303, "", 236, 100, 176, 200, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL);
    add(C::PushButton, 1, "Load", 428, 100, 100, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    add(C::PushButton, 257, "Save", 428, 140, 100, 32, WS_TABSTOP);
    add(C::PushButton, 259, "Delete", 428, 180, 100, 32, WS_TABSTOP);
    add(C::PushButton, 101, "Help", 428, 268, 100, 32, WS_TABSTOP);
    add(C::CheckBox, 102, "Save as MIDI format 1", 12, 314, 400, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    add(C::CheckBox, 124, "Display track text during load", 12, 344, 400, 24, BS_AUTO | WS_TABSTOP);
    return t;
}

}  // namespace

const DialogTemplate& fileManagerTemplate() {
    static const DialogTemplate t = build();
    return t;
}

}  // namespace vrl
