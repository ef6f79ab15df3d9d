// Color Options: a radio button picks the colour to change, the list sets it; repainted at once.
#include "dialogs/colour_options.h"

#include "dialogs/dialog_common.h"
#include "ui/app_windows.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Changes five display colours while the dialog is open, writing straight into settings and
// repainting the song editor and main windows. A radio button points target at a settings field
// and moves the list to the colour stored there; a later list selection writes its row back
// through target. Both variables outlive the dialog, so target is cleared when the dialog starts
// and again when it is destroyed.
constexpr int32_t COLOUR_LOW = -3;  // list index = colour + 3

int32_t* target = nullptr;  // the colour the radio button chose; none at start
bool selecting = false;     // the list follows a radio button: no colour is stored

int32_t* colourOf(uint16_t id) {
    switch (id) {
    case CO_EDITOR_FOREGROUND: return &settings.editorForeground;
    case CO_EDITOR_BACKGROUND: return &settings.editorBackground;
    case CO_MEASURE_LINE: return &settings.editorMeasureLine;
    case CO_MAIN_FOREGROUND: return &settings.mainForeground;
    case CO_MAIN_BACKGROUND: return &settings.mainBackground;
    default: return nullptr;
    }
}

void start(Hwnd dlg) {
    target = nullptr;
    Hwnd list = windowFromId(dlg, CO_LIST);
    listDeleteAll(list);
    for (int i = 0; i < COLOUR_COUNT; ++i) listInsert(list, LIT_END, dialogString(uint16_t(STR_COLOUR_FIRST + i)));
}

void chooseTarget(Hwnd dlg, uint16_t id) {
    target = colourOf(id);
    if (!target) return;
    Hwnd list = windowFromId(dlg, CO_LIST);
    // Colour -3 is row 0, colour 0 is row 3 and colour 15 is row 18, the last of the 19 rows.
    int32_t index = *target - COLOUR_LOW;
    selecting = true;
    if (index >= 0 && index < COLOUR_COUNT) {
        listSelect(list, index, true);
    } else if (int32_t sel = listSelection(list); sel >= 0) {
        // A stored colour with no row of its own takes the highlight off, or the list would still
        // show the colour of the target before.
        listSelect(list, sel, false);
    }
    selecting = false;
}

void colourChosen(Hwnd dlg) {
    if (!target || selecting) return;
    int32_t index = listSelection(windowFromId(dlg, CO_LIST));
    // A negative index must not reach the settings: -1 would be stored as colour -4.
    if (index < 0 || index >= COLOUR_COUNT) return;
    *target = index + COLOUR_LOW;
    if (appWindows.songEditor) invalidateWindow(appWindows.songEditor);
    if (appWindows.main) invalidateWindow(appWindows.main);
}

}  // namespace

MResult colourOptionsProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        start(hwnd);
        return 0;
    case WM_CONTROL: {
        uint16_t id = shortLow(mp1), code = shortHigh(mp1);
        // Both the combo box and the list box selection codes are accepted for the colour list.
        if (id == CO_LIST && (code == CBN_LBSELECT || code == LN_SELECT)) colourChosen(hwnd);
        else if (code == BN_CLICKED) chooseTarget(hwnd, id);
        return 0;
    }
    case WM_COMMAND:
        switch (shortLow(mp1)) {
        case CO_KEEP:
            settingsChanged = 1;
            dismissDialog(hwnd, CO_KEEP);
            break;
        case CO_DONE:
        case CO_CANCEL: dismissDialog(hwnd, shortLow(mp1)); break;
        default: break;
        }
        return 0;
    case WM_CLOSE:
        dismissDialog(hwnd, CO_CANCEL);
        return 0;
    case WM_DESTROY:
        target = nullptr;
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
