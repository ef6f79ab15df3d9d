// The product information (1000) and the jumbo measure display (3200).
#pragma once

#include "ui/window.h"

namespace vrl {

// The creation parameter (mp2 of WM_INITDLG) is the dialog id.
MResult infoDisplayMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
