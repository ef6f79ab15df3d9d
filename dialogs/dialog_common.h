// Helpers the auxiliary dialogs share: number fields with range checks, scroll steps, strings, help.
#pragma once

#include <cstdint>
#include <string>

#include "resources/dialog_templates.h"
#include "ui/types.h"

namespace vrl {

constexpr int COLOUR_COUNT = 19;  // colour strings from STR_COLOUR_FIRST


// The new value of a scroll bar after a scroll command: line ±1, page ±page, tracking to trackPos,
// kept within low..high. False for commands that change nothing (end of scroll).
bool scrolledValue(int32_t value, uint16_t command, int32_t trackPos, int32_t low, int32_t high, int32_t page,
                   int32_t& result);

// Reads a number field with rangeCheck; on failure (a text that is no number fails as out of range)
// posts the dialog UM_RANGE_FOCUS with the field's id so that it beeps and takes the focus back.
[[nodiscard]] bool readCheckedField(Hwnd dlg, uint16_t id, const char* name, int32_t low, int32_t high,
                                    int32_t& value);

// The range-error notification of a dialog: error beep and the focus on the control.
void rangeFocus(Hwnd dlg, uint16_t id);

// Shows a help panel of the dialogs.
void showHelpPanel(uint16_t panel);

}  // namespace vrl
