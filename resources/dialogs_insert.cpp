// Templates of the Track Event Editor's insert dialogs: the chooser 2100 and the dialogs 2400 to 3000.
// A field's label stands right before it, so that the field is named after it.
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

using C = WindowClass;

// Holds the template being built, with helpers for the rows that the insert dialogs share. The
// dialog functions below fill one each and return a copy of `t`.
struct Builder {
    DialogTemplate t;
    Builder(uint16_t id, const char* title, int32_t cx, int32_t cy) {
        t.id = id;
        t.title = title;
        t.cx = cx;
        t.cy = cy;
        t.style = FS_DIALOG;
    }
    // Takes no accessible name, unlike `placed`; a control that needs one gets it afterwards, as
    // in `initiate`.
    void add(C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy, uint32_t style = 0) {
        t.controls.push_back(placed(t.cy, c, id, text, x, top, cx, cy, style));
    }
    // A label and its spin button or entry field on one row.
    void field(C c, uint16_t id, const char* label, int32_t x, int32_t top, int32_t labelWidth = 100,
               int32_t width = 90) {
        // The label is 22 high and the field 26, so starting 2 lower centres it on the field.
        add(C::StaticText, ID_LABEL, label, x, top + 2, labelWidth, 22);
        // The field starts 8 after the label: with x = 12 and the usual width of 100 it stands at
        // 120 and ends at 210. Each field starts a group of its own, which also ends a group of
        // radio buttons or check boxes before it.
        add(c, id, "", x + labelWidth + 8, top, width, 26, WS_TABSTOP | WS_GROUP);
    }
    // Done (the default) and Cancel at the bottom.
    void doneCancel(uint16_t done, int32_t top) {
        // The Done id differs from dialog to dialog, while Cancel has the same one in all that
        // call this. A `top` of the dialog's height less 44 leaves a margin of 12 below the
        // buttons.
        add(C::PushButton, done, "Done", 12, top, 92, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
        add(C::PushButton, ID_INSERT_CANCEL, "Cancel", 112, top, 92, 32, WS_TABSTOP);
    }
};

// Two boxes of four buttons each, events on the left and orders on the right, with rows 34 apart.
// The first button of each box carries WS_GROUP, so the two columns form separate groups.
DialogTemplate chooser() {
    Builder b(DLG_INSERT_CHOOSER, "Insert Track Data", 344, 236);
    b.add(C::GroupBox, ID_LABEL, "Track Events", 12, 8, 154, 168);
    b.add(C::PushButton, ID_CHOOSE_PROGRAM, "Program Chg", 26, 36, 126, 28, WS_TABSTOP | WS_GROUP);
    b.add(C::PushButton, ID_CHOOSE_TEXT, "Meta Text", 26, 70, 126, 28, WS_TABSTOP);
    b.add(C::PushButton, ID_CHOOSE_GENERIC, "Generic Event", 26, 104, 126, 28, WS_TABSTOP);
    b.add(C::PushButton, ID_CHOOSE_TBA, "TBA", 26, 138, 126, 28, WS_TABSTOP);
    b.add(C::GroupBox, ID_LABEL, "Track Orders", 178, 8, 154, 168);
    b.add(C::PushButton, ID_CHOOSE_TRANSFER, "Transfer", 192, 36, 126, 28, WS_TABSTOP | WS_GROUP);
    b.add(C::PushButton, ID_CHOOSE_REST, "Rest", 192, 70, 126, 28, WS_TABSTOP);
    b.add(C::PushButton, ID_CHOOSE_INITIATE, "Initiate", 192, 104, 126, 28, WS_TABSTOP);
    b.add(C::PushButton, ID_CHOOSE_COMMAND, "Command", 192, 138, 126, 28, WS_TABSTOP);
    // A single button closes the chooser, with an id of its own, so `doneCancel` is not used here.
    b.add(C::PushButton, ID_CHOOSE_CLOSE, "Done/Cancel", 12, 190, 120, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, ID_CHOOSE_HELP, "Help", 140, 190, 92, 32, WS_TABSTOP);
    return b.t;
}

// Two rows 34 apart, then the buttons at 92: 92 + 32 + 12 gives the height of 136.
DialogTemplate transfer() {
    Builder b(DLG_INSERT_TRANSFER, "Track Transfer", 300, 136);
    b.field(C::Entry, ID_TRANSFER_TARGET, "Target", 12, 14);
    // The spin button ids are shared by the insert dialogs: this one is Repeats here, #Measures in
    // `rest` and Program in `programChange`. Code that reads it must know which dialog is open.
    b.field(C::SpinButton, ID_INSERT_SPIN1, "Repeats", 12, 48);
    b.doneCancel(ID_TRANSFER_DONE, 92);
    return b.t;
}

DialogTemplate rest() {
    Builder b(DLG_INSERT_REST, "Measures of Rest", 300, 102);
    // With one row instead of two, the buttons and the height are 34 less than in `transfer`.
    b.field(C::SpinButton, ID_INSERT_SPIN1, "#Measures", 12, 14);
    b.doneCancel(ID_REST_DONE, 58);
    return b.t;
}

DialogTemplate programChange() {
    Builder b(DLG_INSERT_PROGRAM, "Program Change", 300, 136);
    b.field(C::SpinButton, ID_INSERT_SPIN1, "Program", 12, 14);
    b.field(C::SpinButton, ID_INSERT_SPIN2, "Channel", 12, 48);
    b.doneCancel(ID_PROGRAM_DONE, 92);
    return b.t;
}

// Labels of 70 instead of 100 end the fields at 12 + 70 + 8 + 90 = 180, clear of the check boxes
// at 200.
DialogTemplate generic() {
    Builder b(DLG_INSERT_GENERIC, "Generic Event", 400, 204);
    b.field(C::SpinButton, ID_INSERT_SPIN1, "Timing", 12, 14, 70);
    b.field(C::SpinButton, ID_INSERT_SPIN2, "Status", 12, 48, 70);
    b.field(C::SpinButton, ID_INSERT_SPIN3, "Data 1", 12, 82, 70);
    b.field(C::SpinButton, ID_INSERT_SPIN4, "Data 2", 12, 116, 70);
    // The three boxes are independent switches; they share one group, which Done ends with its own
    // WS_GROUP.
    b.add(C::CheckBox, ID_GENERIC_RUNNING, "Running Status", 200, 16, 188, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    b.add(C::CheckBox, ID_GENERIC_TWO_DATA, "Two data bytes", 200, 50, 188, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::CheckBox, ID_GENERIC_MARK, "MPU Mark", 200, 84, 188, 24, BS_AUTO | WS_TABSTOP);
    b.doneCancel(ID_GENERIC_DONE, 160);
    return b.t;
}

DialogTemplate text() {
    Builder b(DLG_INSERT_TEXT, "Track Text", 440, 192);
    b.add(C::StaticText, ID_LABEL, "Text:", 12, 16, 50, 22);
    // Added by hand because the gap to the label is 6 here, not the 8 of `field`. The entry ends
    // at 68 + 360 = 428, 12 short of the dialog's edge.
    b.add(C::Entry, ID_TEXT_ENTRY, "", 68, 14, 360, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::GroupBox, ID_LABEL, "Meta Code", 12, 50, 220, 86);
    // WS_GROUP stands on the first radio button alone, so that the two exclude each other; on the
    // second it would split them into two independent groups. Neither is checked here.
    b.add(C::RadioButton, ID_TEXT_CUE, "Cue Point", 26, 76, 190, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    b.add(C::RadioButton, ID_TEXT_PLAIN, "Plain Text", 26, 104, 190, 24, BS_AUTO | WS_TABSTOP);
    b.doneCancel(ID_TEXT_DONE, 148);
    return b.t;
}

// All four fields are laid out and enabled whatever the command type; the template does not tie a
// field to a radio button.
DialogTemplate command() {
    Builder b(DLG_INSERT_COMMAND, "Track Command", 420, 214);
    b.add(C::GroupBox, ID_LABEL, "Command type", 12, 8, 170, 126);
    b.add(C::RadioButton, ID_COMMAND_MPU, "MPU command", 24, 36, 150, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    b.add(C::RadioButton, ID_COMMAND_TRANSPOSE, "Adj Transpose", 24, 66, 150, 24, BS_AUTO | WS_TABSTOP);
    b.add(C::RadioButton, ID_COMMAND_VELOCITY, "Adj Velocity", 24, 96, 150, 24, BS_AUTO | WS_TABSTOP);
    // The WS_GROUP that `field` sets ends the group of the three radio buttons. The fields start
    // at 196 + 100 + 8 = 304.
    b.field(C::SpinButton, ID_INSERT_SPIN1, "Command", 196, 10, 100, 100);
    b.field(C::SpinButton, ID_INSERT_SPIN2, "Cmd Data", 196, 44, 100, 100);
    b.field(C::SpinButton, ID_INSERT_SPIN3, "Transpose", 196, 78, 100, 100);
    b.field(C::SpinButton, ID_INSERT_SPIN4, "Velocity", 196, 112, 100, 100);
    b.doneCancel(ID_COMMAND_DONE, 170);
    return b.t;
}

DialogTemplate initiate() {
    Builder b(DLG_INSERT_INITIATE, "Track Initiate", 440, 200);
    b.add(C::StaticText, ID_LABEL, "Select Track(s):", 12, 10, 200, 22);
    static const char* const numbers[16] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                            "9", "10", "11", "12", "13", "14", "15", "16"};
    static const char* const names[16] = {"Track 1",  "Track 2",  "Track 3",  "Track 4",  "Track 5",  "Track 6",
                                          "Track 7",  "Track 8",  "Track 9",  "Track 10", "Track 11", "Track 12",
                                          "Track 13", "Track 14", "Track 15", "Track 16"};
    for (int i = 0; i < 16; ++i) {
        // Eight boxes to a row, 52 apart. Track 10 has i = 9: column 1 and row 1, so x = 64 and
        // top = 68.
        const int32_t x = 12 + (i % 8) * 52;
        const int32_t top = 38 + (i / 8) * 30;
        // The ids are counted up from ID_INITIATE_TRACK1, so the 15 ids after it must stay free
        // for the other tracks. The first box alone starts a group, which makes the 16 one group.
        b.add(C::CheckBox, uint16_t(ID_INITIATE_TRACK1 + i), numbers[i], x, top, 50, 24,
              BS_AUTO | WS_TABSTOP | (i == 0 ? WS_GROUP : 0));
        // Must directly follow `add`, as `back()` is the control just appended. The name says
        // "Track 3" where the box shows a bare "3".
        b.t.controls.back().name = names[i];
    }
    b.field(C::Entry, ID_INITIATE_TARGET, "Target:", 12, 108, 70);
    b.doneCancel(ID_INITIATE_DONE, 154);
    return b.t;
}

}  // namespace

// The first call builds all eight templates, whichever id is asked for; later calls just pick one.
// They are static, so the pointers stay valid until the program ends and belong to this function.
const DialogTemplate* insertTemplate(uint16_t id) {
    static const DialogTemplate chooserT = chooser();
    static const DialogTemplate transferT = transfer();
    static const DialogTemplate restT = rest();
    static const DialogTemplate programT = programChange();
    static const DialogTemplate genericT = generic();
    static const DialogTemplate textT = text();
    static const DialogTemplate commandT = command();
    static const DialogTemplate initiateT = initiate();
    switch (id) {
    case DLG_INSERT_CHOOSER: return &chooserT;
    case DLG_INSERT_TRANSFER: return &transferT;
    case DLG_INSERT_REST: return &restT;
    case DLG_INSERT_PROGRAM: return &programT;
    case DLG_INSERT_GENERIC: return &genericT;
    case DLG_INSERT_TEXT: return &textT;
    case DLG_INSERT_COMMAND: return &commandT;
    case DLG_INSERT_INITIATE: return &initiateT;
    default: return nullptr;
    }
}

}  // namespace vrl
