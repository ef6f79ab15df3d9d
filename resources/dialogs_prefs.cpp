// Templates of the preferences (dialog 1400) and Color Options (3400).
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

using C = WindowClass;

// Returns the preferences template by value. Header fields come first, then the controls through
// add(), which gives placed() the dialog height along with a top that grows downward. The order of
// the add() calls becomes the order in t.controls, and the WS_GROUP runs depend on it, so moving a
// line can put a control into another keyboard group.
DialogTemplate preferences() {
    // Feeds both t.cy and the placed() calls, so that a new height reaches the frame and the
    // controls together.
    constexpr int32_t H = 330;
    DialogTemplate t;
    t.id = DLG_PREFERENCES;
    t.title = "Vorlane/2 Preferences";
    t.cx = 460;
    t.cy = H;
    t.style = FS_DIALOG;
    auto add = [&t](C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy,
                    uint32_t style = 0) { t.controls.push_back(placed(H, c, id, text, x, top, cx, cy, style)); };
    add(C::StaticText, ID_LABEL, "Lead-in measures:", 12, 16, 170, 22);
    add(C::Entry, PF_LEAD_IN, "1", 190, 14, 56, 26, WS_TABSTOP | WS_GROUP);
    add(C::CheckBox, PF_NO_MEASURE_TIMING, "Disable Measure Timing", 12, 50, 300, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    // Unlike the box above, this one lacks BS_AUTO, the style under which a button flips its own
    // check mark, so its state is left to the dialog's code.
    add(C::CheckBox, PF_MIDI_THRU, "MIDI-Thru", 12, 80, 300, 24, WS_TABSTOP);

    add(C::GroupBox, ID_LABEL, "Metronome click", 12, 112, 436, 152);
    // Starts a group that runs up to PF_NOTE, the next control with WS_GROUP. The MIDI button has
    // no WS_TABSTOP, so Tab stops once for the pair.
    add(C::RadioButton, PF_SPEAKER, "Internal Speaker", 26, 136, 190, 24, BS_AUTO | WS_TABSTOP | WS_GROUP);
    add(C::RadioButton, PF_MIDI_CLICK, "MIDI", 226, 136, 120, 24, BS_AUTO);
    add(C::StaticText, ID_LABEL, "Note:", 26, 172, 120, 22);
    add(C::SpinButton, PF_NOTE, "", 150, 170, 80, 26, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, PF_NOTE_NAME, "", 240, 172, 80, 22);
    add(C::StaticText, ID_LABEL, "Channel:", 26, 202, 120, 22);
    add(C::SpinButton, PF_CHANNEL, "", 150, 200, 80, 26, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "Duration (ms):", 26, 232, 120, 22);
    add(C::SpinButton, PF_DURATION, "", 150, 230, 80, 26, WS_TABSTOP | WS_GROUP);

    add(C::PushButton, PF_FONTS, "Fonts", 12, 280, 84, 32, WS_TABSTOP | WS_GROUP);
    add(C::PushButton, PF_COLOURS, "Colors", 102, 280, 84, 32, WS_TABSTOP);
    add(C::PushButton, PF_DONE, "Done", 204, 280, 76, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    add(C::PushButton, PF_CANCEL, "Cancel", 288, 280, 76, 32, WS_TABSTOP);
    add(C::PushButton, PF_HELP, "Help", 372, 280, 76, 32, WS_TABSTOP);
    return t;
}

DialogTemplate colours() {
    constexpr int32_t H = 270;
    DialogTemplate t;
    t.id = DLG_COLOURS;
    t.title = "Vorlane/2 Color Options";
    t.cx = 460;
    t.cy = H;
    t.style = FS_DIALOG;
    auto add = [&t](C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy,
                    uint32_t style = 0) { t.controls.push_back(placed(H, c, id, text, x, top, cx, cy, style)); };
    add(C::GroupBox, ID_LABEL, "Color of", 12, 8, 252, 190);
    // The five choices are 32 apart; the last ends at 160 + 24 = 184, inside the box that ends at
    // 8 + 190 = 198.
    add(C::RadioButton, CO_EDITOR_FOREGROUND, "Song Editor Foreground", 24, 32, 232, 24,
        BS_AUTO | WS_TABSTOP | WS_GROUP);
    add(C::RadioButton, CO_EDITOR_BACKGROUND, "Song Editor Background", 24, 64, 232, 24, BS_AUTO);
    add(C::RadioButton, CO_MEASURE_LINE, "Measure Line", 24, 96, 232, 24, BS_AUTO);
    add(C::RadioButton, CO_MAIN_FOREGROUND, "Main Window Foreground", 24, 128, 232, 24, BS_AUTO);
    add(C::RadioButton, CO_MAIN_BACKGROUND, "Main Window Background", 24, 160, 232, 24, BS_AUTO);
    add(C::StaticText, ID_LABEL, "Color", 278, 14, 170, 20);
    add(C::ComboBox, CO_LIST, "", 278, 36, 170, 28, WS_TABSTOP | WS_GROUP);
    add(C::PushButton, CO_DONE, "Done", 12, 222, 92, 32, WS_TABSTOP | WS_GROUP | BS_DEFAULT);
    add(C::PushButton, CO_CANCEL, "Cancel", 112, 222, 92, 32, WS_TABSTOP);
    add(C::PushButton, CO_KEEP, "Keep", 212, 222, 92, 32, WS_TABSTOP);
    return t;
}

}  // namespace

// The first call builds both templates, whatever the id, and they live until the program ends, so
// callers may keep the pointer but must not delete it. Any other id gives nullptr.
const DialogTemplate* preferencesTemplate(uint16_t id) {
    static const DialogTemplate prefs = preferences();
    static const DialogTemplate cols = colours();
    if (id == DLG_PREFERENCES) return &prefs;
    if (id == DLG_COLOURS) return &cols;
    return nullptr;
}

}  // namespace vrl
