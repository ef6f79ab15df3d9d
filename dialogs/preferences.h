// The preferences (dialog 1400) and Color Options (3400): lead-in, MIDI-Thru, metronome click,
// display font and colours, all kept in the settings record.
#pragma once

#include <cstdint>

#include "dialogs/colour_options.h"
#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Title of the font dialog.
constexpr const char* FONT_DIALOG_TITLE = "Vorlane/2 Font Selection";

// Opens the preferences, or brings the open dialog to the front (command 4356, F8).
void openPreferences();
// Makes the display font the one the settings record holds (start-up, after the settings are read).
void applyStoredFont();

MResult SPECFUNCMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
