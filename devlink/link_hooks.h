// The hooks of setDeviceLinkHooks, for the link's own files.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

// The registered software command (nothing when none is registered).
void linkSoftCommand(uint8_t command);
// The owner of the link's error boxes (0, the desktop, when none is registered).
Hwnd linkBoxOwner();

}  // namespace vrl
