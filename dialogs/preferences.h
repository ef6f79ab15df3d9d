// The preferences (dialog 1400) and Color Options (3400): lead-in, MIDI-Thru, metronome click,
// display font and colours, all kept in the settings record.
#pragma once

#include <cstdint>

#include "dialogs/colour_options.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Preferences controls.
constexpr uint16_t PF_FONTS = 125;
constexpr uint16_t PF_COLOURS = 126;
constexpr uint16_t PF_LEAD_IN = 266;
constexpr uint16_t PF_NO_MEASURE_TIMING = 263;
constexpr uint16_t PF_MIDI_THRU = 304;
constexpr uint16_t PF_SPEAKER = 2010;
constexpr uint16_t PF_MIDI_CLICK = 2020;
constexpr uint16_t PF_NOTE = 2050;
constexpr uint16_t PF_NOTE_NAME = 2060;
constexpr uint16_t PF_CHANNEL = 2030;
constexpr uint16_t PF_DURATION = 2040;
constexpr uint16_t PF_DONE = 1;
constexpr uint16_t PF_CANCEL = 2;
constexpr uint16_t PF_HELP = 105;

// Title of the font dialog.
constexpr const char* FONT_DIALOG_TITLE = "Vorlane/2 Font Selection";

// Opens the preferences, or brings the open dialog to the front (command 4356, F8).
void openPreferences();
// Makes the display font the one the settings record holds (start-up, after the settings are read).
void applyStoredFont();

MResult SPECFUNCMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
