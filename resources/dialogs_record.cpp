// Templates of the SysEx bulk dump (1300), record setup (1500), standby (1700) and remote control
// setup (3100) dialogs.
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

using C = WindowClass;

// Collects one template: the constructor fills the header, add() appends controls, and the dialog
// functions return a copy of t. The height has to be in t.cy before the first add(), because it
// goes into placed() for each control; changing it later would leave earlier controls placed for
// the old height. The unnamed namespace keeps this struct apart from the Builder in
// dialogs_utility.cpp, whose add() takes one more parameter.
struct Builder {
    DialogTemplate t;
    Builder(uint16_t id, const char* title, int32_t cx, int32_t cy) {
        t.id = id;
        t.title = title;
        t.cx = cx;
        t.cy = cy;
        t.style = FS_DIALOG;
    }
    void add(C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy, uint32_t style = 0) {
        t.controls.push_back(placed(t.cy, c, id, text, x, top, cx, cy, style));
    }
};

// Indexed from 0 while the texts count from 1, so index 9 is "Channel 10". As string literals they
// outlive the templates, and pointers to them stay valid.
const char* const channelNames[16] = {"Channel 1",  "Channel 2",  "Channel 3",  "Channel 4",  "Channel 5",  "Channel 6",
                                      "Channel 7",  "Channel 8",  "Channel 9",  "Channel 10", "Channel 11", "Channel 12",
                                      "Channel 13", "Channel 14", "Channel 15", "Channel 16"};
const char* const trackNames[16] = {"Track 1",  "Track 2",  "Track 3",  "Track 4",  "Track 5",  "Track 6",
                                    "Track 7",  "Track 8",  "Track 9",  "Track 10", "Track 11", "Track 12",
                                    "Track 13", "Track 14", "Track 15", "Track 16"};

// The list box and the button column share the height: the buttons step by 40 from 16, and end at
// 250 + 110 = 360, which leaves the same margin of 12 as on the left.
DialogTemplate sysex() {
    Builder b(DLG_SYSEX, "SysEx Bulk Dump/Restore", 372, 236);
    b.add(C::StaticText, ID_LABEL, "Track:", 12, 18, 70, 22);
    b.add(C::Entry, SX_TRACK, "1", 90, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::StaticText, ID_LABEL, "Dump Request:", 12, 54, 200, 22);
    b.add(C::ListBox, SX_REQUEST, "", 12, 80, 220, 142, WS_TABSTOP | WS_GROUP);
    b.add(C::PushButton, SX_SEND, "Send", 250, 16, 110, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, SX_RECV, "Recv", 250, 56, 110, 32, WS_TABSTOP);
    b.add(C::PushButton, SX_CANCEL, "Cancel", 250, 96, 110, 32, WS_TABSTOP);
    b.add(C::PushButton, SX_HELP, "Help", 250, 136, 110, 32, WS_TABSTOP);
    return b.t;
}

DialogTemplate recordSetup() {
    Builder b(DLG_RECORD_SETUP, "Record setup", 480, 432);
    b.add(C::StaticText, ID_LABEL, "Measures:", 12, 18, 100, 22);
    b.add(C::Entry, RS_MEASURES, "", 116, 16, 80, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::StaticText, ID_LABEL, "Repeats:", 240, 18, 90, 22);
    b.add(C::Entry, RS_REPEATS, "", 334, 16, 60, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::GroupBox, ID_LABEL, "Input Channels", 8, 54, 464, 156);
    for (int n = 0; n < 16; ++n) {
        // Fills a grid of four columns, row by row: n = 5 gives column 1, row 1, so x = 132, top =
        // 108 and "Channel 6". The ids from RS_CHANNEL_FIRST on must stay free for 16 consecutive
        // values. The parentheses around the conditional matter, since | binds tighter than ?: and
        // would otherwise become part of the condition.
        b.add(C::CheckBox, uint16_t(RS_CHANNEL_FIRST + n), channelNames[n], 20 + (n % 4) * 112, 80 + (n / 4) * 28,
              108, 24, BS_AUTO | WS_TABSTOP | (n == 0 ? WS_GROUP : 0));
    }
    // Sits on the top edge of the group box and ends at 54 + 26 = 80, exactly where the first row
    // of check boxes begins. Its WS_GROUP closes the channel group.
    b.add(C::PushButton, RS_ALL, "All", 384, 54, 80, 26, WS_TABSTOP | WS_GROUP);
    b.add(C::GroupBox, ID_LABEL, "Record into", 8, 222, 464, 148);
    for (int n = 0; n < 16; ++n) {
        // Same grid, 168 lower: n = 9 is "Track 10" at x = 132, top = 304. These radio buttons
        // lack BS_AUTO, so selecting one is left to the dialog's code.
        b.add(C::RadioButton, uint16_t(RS_TRACK_FIRST + n), trackNames[n], 20 + (n % 4) * 112, 248 + (n / 4) * 28,
              108, 24, WS_TABSTOP | (n == 0 ? WS_GROUP : 0));
    }
    b.add(C::PushButton, RS_DONE, "Done", 12, 388, 100, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, RS_CANCEL, "Cancel", 120, 388, 100, 32, WS_TABSTOP);
    b.add(C::PushButton, RS_HELP, "Help", 228, 388, 100, 32, WS_TABSTOP);
    return b.t;
}

DialogTemplate standby() {
    Builder b(DLG_STANDBY, "Standby", 360, 130);
    // Has an id of its own, not the shared ID_LABEL, so that the text can be set while the dialog
    // is in use; it starts empty.
    b.add(C::StaticText, SB_TEXT, "", 12, 16, 336, 24, SS_CENTER);
    b.add(C::PushButton, SB_START, "Start Recording", 12, 70, 164, 40, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, SB_STOP, "Stop Recording", 184, 70, 164, 40, WS_TABSTOP);
    return b.t;
}

DialogTemplate remote() {
    Builder b(DLG_REMOTE, "Remote Control Setup", 420, 262);
    b.add(C::GroupBox, ID_LABEL, "Function and its MIDI event", 8, 8, 404, 130);
    b.add(C::RadioButton, RC_PLAY, "Play", 20, 34, 170, 24, WS_TABSTOP | WS_GROUP);
    // Each function's radio button and event text share a row and an offset: RC_PLAY + k goes with
    // RC_TEXT_FIRST + k for k = 0 to 2. New rows must keep both ids in step.
    b.add(C::StaticText, RC_TEXT_FIRST, "", 200, 34, 200, 24);
    b.add(C::RadioButton, RC_PLAY + 1, "Re-take", 20, 66, 170, 24, WS_TABSTOP);
    b.add(C::StaticText, RC_TEXT_FIRST + 1, "", 200, 66, 200, 24);
    b.add(C::RadioButton, RC_PLAY + 2, "Pause/Start/Stop", 20, 98, 170, 24, WS_TABSTOP);
    b.add(C::StaticText, RC_TEXT_FIRST + 2, "", 200, 98, 200, 24);
    b.add(C::PushButton, RC_CAPTURE, "Capture", 12, 150, 396, 32, WS_TABSTOP | WS_GROUP);
    b.add(C::CheckBox, RC_DISABLE, "Disable Remote Control", 12, 190, 300, 24, WS_TABSTOP | WS_GROUP);
    b.add(C::PushButton, RC_DONE, "Done/Cancel", 12, 222, 140, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    b.add(C::PushButton, RC_HELP, "Help", 160, 222, 100, 32, WS_TABSTOP);
    return b.t;
}

}  // namespace

const DialogTemplate* recordDialogTemplate(uint16_t id) {
    // Function-local statics are built once, at the first call, and all four are built even if one
    // is asked for. The pointers returned below refer to them.
    static const DialogTemplate sysexT = sysex();
    static const DialogTemplate setupT = recordSetup();
    static const DialogTemplate standbyT = standby();
    static const DialogTemplate remoteT = remote();
    switch (id) {
    case DLG_SYSEX: return &sysexT;
    case DLG_RECORD_SETUP: return &setupT;
    case DLG_STANDBY: return &standbyT;
    case DLG_REMOTE: return &remoteT;
    default: return nullptr;
    }
}

}  // namespace vrl
