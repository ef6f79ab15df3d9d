// The MIDI Ports dialog (3500): what the driver's MIDI Out and MIDI In can reach, what they are
// connected to, and a choice by selection. Window thread.
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Shows the dialog modally, owned by owner.
void runPortsDialog(Hwnd owner);
MResult PORTSMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
