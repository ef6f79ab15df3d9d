// The utility dialogs of one procedure: per-track channel, name and size (1800, 1900, 3300),
// Send MIDI Program Change (1600) and the data trace (2000).
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Lines the trace list holds before it counts as full.
constexpr int32_t TRACE_LIST_LIMIT = 20000;

// Runs dialog 1800, 1900 or 3300 modally for track 0..15 (the main window's double click).
uint32_t runTrackDialog(uint16_t dialogId, int track);
// Runs Send MIDI Program Change modally (main window command 4150, key g).
uint32_t runProgramChange(Hwnd owner);
// Opens the data trace, or brings the open one to the front (command 4354, key t).
void openDataTrace();
// Takes the trace lines waiting in the device link into the list (window thread; also on a timer).
void pumpTraceLines();

// Serves every dialog of the utility procedure; the creation parameter (mp2 of WM_INITDLG) is the
// dialog id (the jumbo display's is its menu command 4352).
MResult UTILMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
