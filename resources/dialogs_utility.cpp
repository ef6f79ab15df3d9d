// Templates of the utility dialogs: 1600, 1800, 1900, 3300, the data trace 2000 and MIDI Ports 3500.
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
    // The row of push buttons at the bottom: first one default.
    void buttons(int32_t top, std::initializer_list<std::pair<uint16_t, const char*>> list) {
        int32_t x = 12;
        bool first = true;
        for (const auto& b : list) {
            add(C::PushButton, b.first, b.second, x, top, 92, 32, WS_TABSTOP | (first ? WS_GROUP | BS_DEFAULT : 0));
            x += 100;
            first = false;
        }
    }
};

DialogTemplate channel() {
    Builder b(1800, "Assign Channel to Track", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Channel number:", 12, 18, 160, 22);
    b.add(C::Entry, 259, "", 180, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{256, "Assign"}, {262, "Cancel"}, {109, "Help"}});
    return b.t;
}

DialogTemplate name() {
    Builder b(1900, "Set Name for Track", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Name:", 12, 18, 60, 22);
    b.add(C::Entry, 263, "", 76, 16, 236, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{260, "Set"}, {262, "Cancel"}, {110, "Help"}});
    return b.t;
}

DialogTemplate size() {
    Builder b(3300, "Set Track Size", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Track size (bytes):", 12, 18, 170, 22);
    b.add(C::Entry, 126, "999999", 188, 16, 100, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{127, "Set"}, {262, "Cancel"}, {129, "Help"}});
    return b.t;
}

DialogTemplate program() {
    Builder b(1600, "Send MIDI Program Change", 324, 146);
    b.add(C::StaticText, ID_LABEL, "Program/Voice#:", 12, 18, 160, 22);
    b.add(C::Entry, 257, "1", 180, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::StaticText, ID_LABEL, "To Channel:", 12, 52, 160, 22);
    b.add(C::Entry, 261, "1", 180, 50, 60, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(100, {{258, "Send"}, {262, "Cancel"}, {107, "Help"}});
    return b.t;
}

DialogTemplate trace() {
    Builder b(2000, "Vorlane/2 Trace", 600, 440);
    b.add(C::CheckBox, 264, "Commands", 12, 10, 180, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    b.add(C::CheckBox, 265, "Outgoing data", 200, 10, 180, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::CheckBox, 266, "Incoming data", 388, 10, 200, 24, BS_AUTO | BS_3STATE | WS_TABSTOP);
    b.add(C::CheckBox, 267, "Delta Time", 12, 40, 180, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::CheckBox, 268, "Clock Pulses", 200, 40, 180, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::ListBox, 125, "", 12, 74, 576, 306, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL, "Trace");
    b.buttons(396, {{270, "Done"}, {271, "Clear"}, {111, "Help"}});
    return b.t;
}

// The MIDI Ports dialog (dialogs/ports_dialog.h): each side's state, its ports and its buttons.
DialogTemplate ports() {
    Builder b(3500, "MIDI Ports", 600, 430);
    b.add(C::StaticText, 3501, "MIDI Out: not connected", 12, 10, 576, 22, 0, "MIDI Out connection");
    b.add(C::ListBox, 3502, "", 12, 36, 420, 130, WS_TABSTOP | WS_GROUP, "MIDI Out ports");
    b.add(C::PushButton, 3503, "Connect MIDI Out", 440, 36, 148, 32, WS_TABSTOP);
    b.add(C::PushButton, 3504, "Disconnect MIDI Out", 440, 74, 148, 32, WS_TABSTOP);
    b.add(C::StaticText, 3505, "MIDI In: not connected", 12, 180, 576, 22, 0, "MIDI In connection");
    b.add(C::ListBox, 3506, "", 12, 206, 420, 130, WS_TABSTOP | WS_GROUP, "MIDI In ports");
    b.add(C::PushButton, 3507, "Connect MIDI In", 440, 206, 148, 32, WS_TABSTOP);
    b.add(C::PushButton, 3508, "Disconnect MIDI In", 440, 244, 148, 32, WS_TABSTOP);
    b.add(C::StaticText, 3509, "", 12, 346, 576, 22, 0, "Driver message");
    b.buttons(386, {{3511, "Close"}, {3510, "Refresh"}});
    return b.t;
}

}  // namespace

const DialogTemplate* utilityTemplate(uint16_t id) {
    static const DialogTemplate channelT = channel();
    static const DialogTemplate nameT = name();
    static const DialogTemplate sizeT = size();
    static const DialogTemplate programT = program();
    static const DialogTemplate traceT = trace();
    static const DialogTemplate portsT = ports();
    switch (id) {
    case 1600: return &programT;
    case 1800: return &channelT;
    case 1900: return &nameT;
    case 2000: return &traceT;
    case 3300: return &sizeT;
    case 3500: return &portsT;
    default: return nullptr;
    }
}

}  // namespace vrl
