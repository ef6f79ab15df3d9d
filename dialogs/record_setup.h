// Record Setup (dialog 1500) and Standby (dialog 1700), between Record or Overdub and the take.
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// The Record (mode 1) and Overdub (mode 3) buttons: Record Setup, then Standby until the take is over.
void takeWithDialogs(uint8_t mode);
// The Re-take button: Standby for a take with the previous settings.
void retakeWithDialogs();

// Serves both dialogs (the creation parameter is the dialog id).
MResult RECRDMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
