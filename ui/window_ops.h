// Window operations every dialog uses: busy pointer, centring, menu check marks.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

// 1 shows the system wait pointer, anything else the arrow.
void setBusyPointer(int on);
// Centres window over reference (desktop coordinates), kept on the screen; not resized.
void centreWindow(Hwnd window, Hwnd reference);
// Sets or clears the check mark of a menu item in the menu of the window's frame.
void setMenuCheck(Hwnd window, uint16_t item, bool on);

}  // namespace vrl
