// Templates of the utility dialogs: 1600, 1800, 1900, 3300, the data trace 2000 and MIDI Ports 3500.
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

using C = WindowClass;

// Gathers the header and controls of one utility dialog, with the height set in the constructor
// because add() passes it to placed(). Besides add() it has buttons(), which lays out the closing
// row, so the dialogs share its spacing and its choice of default button. The dialog functions
// return t by value, and utilityTemplate() keeps the results.
struct Builder {
    DialogTemplate t;
    Builder(uint16_t id, const char* title, int32_t cx, int32_t cy) {
        t.id = id;
        t.title = title;
        t.cx = cx;
        t.cy = cy;
        t.style = FS_DIALOG;
    }
    // The name comes last, so a control that needs one must spell out its style as well, as
    // ports() does with 0.
    void add(C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy, uint32_t style = 0,
             const char* name = nullptr) {
        t.controls.push_back(placed(t.cy, c, id, text, x, top, cx, cy, style, name));
    }
    // The row of push buttons at the bottom: first one default.
    void buttons(int32_t top, std::initializer_list<std::pair<uint16_t, const char*>> list) {
        // Buttons are 92 wide and 100 apart, which leaves gaps of 8. Three of them end at 212 + 92
        // = 304, within the narrowest dialog here, 324 wide; a fourth would not fit there.
        int32_t x = 12;
        bool first = true;
        for (const auto& b : list) {
            // The first button opens a new group, which separates the row from the controls above,
            // and becomes the default; the order of the list therefore decides what Enter
            // triggers.
            add(C::PushButton, b.first, b.second, x, top, 92, 32, WS_TABSTOP | (first ? WS_GROUP | BS_DEFAULT : 0));
            x += 100;
            first = false;
        }
    }
};

DialogTemplate channel() {
    Builder b(DLG_TRACK_CHANNEL, "Assign Channel to Track", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Channel number:", 12, 18, 160, 22);
    b.add(C::Entry, UT_CHANNEL_ENTRY, "", 180, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{UT_CHANNEL_ASSIGN, "Assign"}, {UT_CANCEL, "Cancel"}, {UT_CHANNEL_HELP, "Help"}});
    return b.t;
}

DialogTemplate name() {
    Builder b(DLG_TRACK_NAME, "Set Name for Track", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Name:", 12, 18, 60, 22);
    b.add(C::Entry, UT_NAME_ENTRY, "", 76, 16, 236, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{UT_NAME_SET, "Set"}, {UT_CANCEL, "Cancel"}, {UT_NAME_HELP, "Help"}});
    return b.t;
}

// The preset is the largest size that the help page for this dialog allows, 999999; a new limit
// has to be changed in both places.
DialogTemplate size() {
    Builder b(DLG_TRACK_SIZE, "Set Track Size", 324, 112);
    b.add(C::StaticText, ID_LABEL, "Track size (bytes):", 12, 18, 170, 22);
    b.add(C::Entry, UT_SIZE_ENTRY, "999999", 188, 16, 100, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(66, {{UT_SIZE_SET, "Set"}, {UT_CANCEL, "Cancel"}, {UT_SIZE_HELP, "Help"}});
    return b.t;
}

// One entry row more than in the three dialogs above, so the height (146 against 112) and the
// button row (100 against 66) both grow by the row distance of 34. The margin under the buttons
// stays at 14.
DialogTemplate program() {
    Builder b(DLG_PROGRAM_CHANGE, "Send MIDI Program Change", 324, 146);
    b.add(C::StaticText, ID_LABEL, "Program/Voice#:", 12, 18, 160, 22);
    b.add(C::Entry, UT_PROGRAM_ENTRY, "1", 180, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::StaticText, ID_LABEL, "To Channel:", 12, 52, 160, 22);
    b.add(C::Entry, UT_PROGRAM_CHANNEL, "1", 180, 50, 60, 26, WS_TABSTOP | WS_GROUP);
    b.buttons(100, {{UT_PROGRAM_SEND, "Send"}, {UT_CANCEL, "Cancel"}, {UT_PROGRAM_HELP, "Help"}});
    return b.t;
}

DialogTemplate trace() {
    Builder b(DLG_TRACE, "Vorlane/2 Trace", 600, 440);
    b.add(C::CheckBox, TR_COMMANDS, "Commands", 12, 10, 180, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    b.add(C::CheckBox, TR_OUTGOING, "Outgoing data", 200, 10, 180, 24, BS_AUTO | WS_TABSTOP);
    // The third state is a separate mode, not an undecided one: the help page describes it as
    // listing every read instead of every byte.
    b.add(C::CheckBox, TR_INCOMING, "Incoming data", 388, 10, 200, 24, BS_AUTO | BS_3STATE | WS_TABSTOP);
    b.add(C::CheckBox, TR_DELTA, "Delta Time", 12, 40, 180, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::CheckBox, TR_CLOCK, "Clock Pulses", 200, 40, 180, 24, BS_AUTO | WS_TABSTOP);
    // LS_HORZSCROLL lets lines wider than the 576 of the list be read in full. The list has no
    // text, so its name is passed separately.
    b.add(C::ListBox, TR_LIST, "", 12, 74, 576, 306, WS_TABSTOP | WS_GROUP | LS_HORZSCROLL, "Trace");
    b.buttons(396, {{TR_DONE, "Done"}, {TR_CLEAR, "Clear"}, {TR_HELP, "Help"}});
    return b.t;
}

// The MIDI Ports dialog: each side's state, its ports and its buttons.
DialogTemplate ports() {
    // The In half repeats the Out half 170 lower: state at 10 and 180, list at 36 and 206, second
    // button at 74 and 244. Move both halves together.
    Builder b(DLG_PORTS, "MIDI Ports", 600, 430);
    // The text shows a state that can change, so the control also gets a fixed name.
    b.add(C::StaticText, PD_OUT_STATE, "MIDI Out: not connected", 12, 10, 576, 22, 0, "MIDI Out connection");
    b.add(C::ListBox, PD_OUT_LIST, "", 12, 36, 420, 130, WS_TABSTOP | WS_GROUP, "MIDI Out ports");
    b.add(C::PushButton, PD_OUT_CONNECT, "Connect MIDI Out", 440, 36, 148, 32, WS_TABSTOP);
    b.add(C::PushButton, PD_OUT_DISCONNECT, "Disconnect MIDI Out", 440, 74, 148, 32, WS_TABSTOP);
    b.add(C::StaticText, PD_IN_STATE, "MIDI In: not connected", 12, 180, 576, 22, 0, "MIDI In connection");
    b.add(C::ListBox, PD_IN_LIST, "", 12, 206, 420, 130, WS_TABSTOP | WS_GROUP, "MIDI In ports");
    b.add(C::PushButton, PD_IN_CONNECT, "Connect MIDI In", 440, 206, 148, 32, WS_TABSTOP);
    b.add(C::PushButton, PD_IN_DISCONNECT, "Disconnect MIDI In", 440, 244, 148, 32, WS_TABSTOP);
    b.add(C::StaticText, PD_MESSAGE, "", 12, 346, 576, 22, 0, "Driver message");
    b.buttons(386, {{PD_CLOSE, "Close"}, {PD_REFRESH, "Refresh"}});
    return b.t;
}

}  // namespace

// Builds the six templates on the first call and returns pointers to those static objects, valid
// until the program ends. An unknown id gives nullptr, so the caller can tell that the dialog is
// not one of these.
const DialogTemplate* utilityTemplate(uint16_t id) {
    static const DialogTemplate channelT = channel();
    static const DialogTemplate nameT = name();
    static const DialogTemplate sizeT = size();
    static const DialogTemplate programT = program();
    static const DialogTemplate traceT = trace();
    static const DialogTemplate portsT = ports();
    switch (id) {
    case DLG_PROGRAM_CHANGE: return &programT;
    case DLG_TRACK_CHANNEL: return &channelT;
    case DLG_TRACK_NAME: return &nameT;
    case DLG_TRACE: return &traceT;
    case DLG_TRACK_SIZE: return &sizeT;
    case DLG_PORTS: return &portsT;
    default: return nullptr;
    }
}

}  // namespace vrl
