// Template of the control panel (dialog 1200).
#include "resources/control_ids.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

constexpr int32_t W = 800;
// `add` measures from the top and needs this height to get positions from the bottom; changing it
// moves the dialog's top edge, not the gaps below it.
constexpr int32_t H = 444;

// Captions of the numbered rows of track boxes; index k is track k + 1.
const char* const trackNumbers[16] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                      "9", "10", "11", "12", "13", "14", "15", "16"};

DialogTemplate build() {
    using C = WindowClass;
    DialogTemplate t;
    t.id = DLG_CONTROL_PANEL;
    t.title = "Vorlane/2 Main Control Panel";
    t.cx = W;
    t.cy = H;
    t.style = FS_DIALOG;
    // The name is for controls whose text is empty, a symbol or the same in several places; null
    // leaves them without one.
    auto add = [&t](C c, uint16_t id, const char* text, int32_t x, int32_t top, int32_t cx, int32_t cy,
                    uint32_t style = 0, const char* name = nullptr) {
        t.controls.push_back(placed(H, c, id, text, x, top, cx, cy, style, name));
    };

    // Tempo, transpose and velocity adjustment: label, bar, value.
    const struct {
        // The label is fixed text, while the bar and the value have ids so that code can reach
        // them.
        const char* label;
        uint16_t bar, text;
    } bars[3] = {{"Tempo", CP_TEMPO_BAR, CP_TEMPO_TEXT},
                 {"Transpose", CP_TRANSPOSE_BAR, CP_TRANSPOSE_TEXT},
                 {"Velocity Adj.", CP_VELOCITY_BAR, CP_VELOCITY_TEXT}};
    for (int i = 0; i < 3; ++i) {
        // Rows 32 apart, at 14, 46 and 78. The bar ends at 126 + 300 = 426, 8 before the value.
        int32_t top = 14 + i * 32;
        add(C::StaticText, ID_LABEL, bars[i].label, 12, top + 2, 110, 20);
        add(C::ScrollBar, bars[i].bar, "", 126, top + 2, 300, 20, WS_TABSTOP);
        // Aligned to the right, so that values of different lengths end at the same edge.
        add(C::StaticText, bars[i].text, "", 434, top + 2, 48, 20, SS_RIGHT);
    }

    // Program-change filter.
    add(C::GroupBox, ID_LABEL, "Filter", 500, 8, 124, 108);
    // The first radio button starts the group and is its one tab stop; the arrow keys move on to
    // the other two.
    add(C::RadioButton, CP_FILTER_ALL, "All", 512, 32, 104, 22, BS_AUTO | WS_GROUP | WS_TABSTOP);
    add(C::RadioButton, CP_FILTER_NONE, "None", 512, 58, 104, 22, BS_AUTO);
    add(C::RadioButton, CP_FILTER_PROGRAM, "Pgm Chng", 512, 84, 104, 22, BS_AUTO);

    // Transport buttons.
    add(C::GroupBox, ID_LABEL, "Transport", 636, 8, 152, 108);
    // The four symbol buttons need names, because their texts cannot be read out sensibly. Sys
    // Reset has words and needs none.
    add(C::PushButton, CP_PLAY, "\x10", 648, 32, 40, 32, WS_TABSTOP | WS_GROUP, "Play");
    add(C::PushButton, CP_PAUSE, "\xBA", 692, 32, 40, 32, WS_TABSTOP, "Pause");
    add(C::PushButton, CP_RETAKE, "\xAE", 736, 32, 40, 32, WS_TABSTOP, "Re-take");
    add(C::PushButton, CP_NOTES_OFF, "\xFE", 648, 72, 40, 32, WS_TABSTOP, "Notes Off");
    add(C::PushButton, CP_SYS_RESET, "Sys Reset", 692, 72, 88, 32, WS_TABSTOP);

    // Meter, quantize, timebase.
    add(C::StaticText, ID_LABEL, "Meter", 12, 126, 84, 20);
    // The list starts empty; the template gives it a place but no entries.
    add(C::ListBox, CP_METER, "", 12, 148, 84, 164, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "Quantize", 108, 126, 84, 20);
    add(C::ListBox, CP_QUANTIZE, "", 108, 148, 84, 164, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "TimeBase", 204, 126, 84, 20);
    add(C::Entry, CP_TIMEBASE, "", 204, 148, 72, 26, WS_TABSTOP | WS_GROUP);

    // Options.
    add(C::CheckBox, CP_EXTERNAL, "External Control", 300, 128, 230, 24, BS_3STATE | WS_TABSTOP | WS_GROUP);
    // The four boxes from here on have two states and toggle themselves, unlike External Control
    // above, which has BS_3STATE and no BS_AUTO. They belong to the group it starts.
    add(C::CheckBox, CP_LEVELING, "Velocity Leveling", 300, 158, 230, 24, BS_AUTO | WS_TABSTOP);
    add(C::CheckBox, CP_METRONOME, "Metronome Click", 300, 188, 230, 24, BS_AUTO | WS_TABSTOP);
    add(C::CheckBox, CP_EIGHTH, "8th Note Click", 300, 218, 230, 24, BS_AUTO | WS_TABSTOP);
    add(C::CheckBox, CP_LOOP, "Loop selected sequence", 300, 248, 230, 24, BS_AUTO | WS_TABSTOP);

    // Play range.
    add(C::GroupBox, ID_LABEL, "Play range", 548, 124, 240, 148);
    add(C::StaticText, ID_LABEL, "Start measure", 562, 152, 130, 22);
    // The entry starts with the text "1", and Measures below with "9999". It opens a group that
    // also takes in Measures and Reset.
    add(C::Entry, CP_START, "1", 700, 150, 72, 26, WS_TABSTOP | WS_GROUP);
    add(C::StaticText, ID_LABEL, "Measures", 562, 190, 130, 22);
    add(C::Entry, CP_MEASURES, "9999", 700, 188, 72, 26, WS_TABSTOP);
    add(C::PushButton, CP_RESET, "Reset", 700, 226, 72, 32, WS_TABSTOP);

    // Solo, Actv and Enbl boxes of the 16 tracks, each row with its All button.
    const struct {
        const char* label;
        // Id of the row's All button; the boxes of tracks 1 to 16 take the 16 ids after it, so
        // these must not be used for anything else.
        uint16_t all;
        // False leaves the boxes without a visible number, as in the Enbl row; they are then told
        // apart by their place and name.
        bool numbered;
        const char* names[16];  // what assistive technology calls each box
    } rows[3] = {
        {"Solo", CP_SOLO_ALL, true, {"Solo track 1", "Solo track 2", "Solo track 3", "Solo track 4", "Solo track 5",
                             "Solo track 6", "Solo track 7", "Solo track 8", "Solo track 9", "Solo track 10",
                             "Solo track 11", "Solo track 12", "Solo track 13", "Solo track 14", "Solo track 15",
                             "Solo track 16"}},
        {"Actv", CP_ACTIVE_ALL, true, {"Track 1 active", "Track 2 active", "Track 3 active", "Track 4 active",
                             "Track 5 active", "Track 6 active", "Track 7 active", "Track 8 active",
                             "Track 9 active", "Track 10 active", "Track 11 active", "Track 12 active",
                             "Track 13 active", "Track 14 active", "Track 15 active", "Track 16 active"}},
        {"Enbl", CP_ENABLE_ALL, false, {"Track 1 enabled", "Track 2 enabled", "Track 3 enabled", "Track 4 enabled",
                              "Track 5 enabled", "Track 6 enabled", "Track 7 enabled", "Track 8 enabled",
                              "Track 9 enabled", "Track 10 enabled", "Track 11 enabled", "Track 12 enabled",
                              "Track 13 enabled", "Track 14 enabled", "Track 15 enabled", "Track 16 enabled"}},
    };
    for (int r = 0; r < 3; ++r) {
        // The rows start at 324, 356 and 388, so the last boxes end at 414, 30 above the bottom
        // edge.
        int32_t top = 324 + r * 32;
        add(C::StaticText, ID_LABEL, rows[r].label, 12, top + 3, 50, 22);
        for (int k = 0; k < 16; ++k) {
            // For track 16, k = 15: the id is `all` + 16 and x = 64 + 15 * 42 = 694. The box ends
            // at 736, just before the All button at 738. The first box alone starts a group, so
            // each row is one group.
            add(C::CheckBox, uint16_t(rows[r].all + 1 + k), rows[r].numbered ? trackNumbers[k] : "", 64 + k * 42, top,
                42, 26, BS_AUTO | WS_TABSTOP | (k == 0 ? WS_GROUP : 0), rows[r].names[k]);
        }
        // All three buttons read "All", so the name tells them apart. It is chosen by the first
        // letter of the row's label, S or A, and any other letter counts as Enbl; a changed label
        // or a new row must keep to that.
        add(C::PushButton, rows[r].all, "All", 738, top - 2, 50, 28, WS_TABSTOP | WS_GROUP, rows[r].label[0] == 'S'
                ? "Solo all tracks" : rows[r].label[0] == 'A' ? "All tracks active" : "All tracks enabled");
    }

    // Added last although it stands above the track rows, from 280 to 312, so a walk through the
    // controls in template order reaches it at the end.
    add(C::PushButton, CP_HELP, "Help", 716, 280, 72, 32, WS_TABSTOP | WS_GROUP);
    return t;
}

}  // namespace

// The template is built once, on the first call, and shared by all callers through a const
// reference that stays valid until the program ends.
const DialogTemplate& controlPanelTemplate() {
    static const DialogTemplate t = build();
    return t;
}

}  // namespace vrl
