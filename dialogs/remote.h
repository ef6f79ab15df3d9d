// Remote Control Setup (dialog 3100): captures the three MIDI events that drive Play, Re-take and
// Pause/Start/Stop from the user's keyboard.
#pragma once

#include <cstdint>
#include <string>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Main window command 4300: runs the dialog modally while incoming events are learned.
void runRemoteSetup(Hwnd owner);

// The text of a captured event: the description part of its event line, at most 17 characters.
std::string remoteEventText(uint8_t status, uint8_t data1, uint8_t data2, uint8_t length);

MResult REMOTEMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
