// Helpers the auxiliary dialogs share.
#include "dialogs/dialog_common.h"

#include <algorithm>
#include <climits>

#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

// Turns scroll commands and typed numbers into values within a dialog's limits, and passes range
// errors and help requests to the user. When scrolledValue or readCheckedField returns false, the
// caller's value is untouched.
bool scrolledValue(int32_t value, uint16_t command, int32_t trackPos, int32_t low, int32_t high, int32_t page,
                   int32_t& result) {
    switch (command) {
    case SB_LINEUP: value -= 1; break;
    case SB_LINEDOWN: value += 1; break;
    case SB_PAGEUP: value -= page; break;
    case SB_PAGEDOWN: value += page; break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION: value = trackPos; break;
    default: return false;
    }
    result = std::clamp(value, low, high);
    return true;
}

bool readCheckedField(Hwnd dlg, uint16_t id, const char* name, int32_t low, int32_t high, int32_t& value) {
    int32_t v = 0;
    // Text that is no number becomes a value just outside the range: 0 for a field of 1 to 9999.
    // high + 1 serves where low - 1 would overflow.
    if (!itemInt(dlg, id, v)) v = low > INT32_MIN ? low - 1 : high + 1;
    if (!rangeCheck(v, name, low, high)) {
        // Posted, not sent, so the focus moves after the current message is done.
        post(dlg, UM_RANGE_FOCUS, id);
        return false;
    }
    value = v;
    return true;
}

void rangeFocus(Hwnd dlg, uint16_t id) {
    uiBackend().beep();
    if (Hwnd control = windowFromId(dlg, id)) setFocus(control);
}

void showHelpPanel(uint16_t panel) { uiBackend().showHelp(panel); }

}  // namespace vrl
