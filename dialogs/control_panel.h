// The control panel (dialog 1200): the song's playback values and the transport's ranges.
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Opens the control panel, or brings the open one to the front (main window command 3050, F7).
void openControlPanel();

MResult CTLPANELMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
