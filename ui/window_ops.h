// Window operations every dialog uses: busy pointer, centring, menu check marks.
#pragma once

#include <cstdint>

#include "ui/geometry.h"
#include "ui/types.h"

namespace vrl {

// 1 shows the system wait pointer, anything else the arrow.
void setBusyPointer(int on);
// Centres window over reference (desktop coordinates), kept on the screen; not resized.
void centreWindow(Hwnd window, Hwnd reference);
// Windows opened together: moves window (placed already) right and down by `step` until it stands
// where none of `others` does, kept on the screen (the cascade starts again beside its start where it
// would leave the screen).
void cascadeWindow(Hwnd window, const Hwnd* others, int count, int32_t step = 28);
// Places window beside reference (right, left, below or above it, on the screen): the first place that
// covers least of keepClear (reference client coordinates; empty: the whole reference), then of the
// reference. Not resized.
void placeBeside(Hwnd window, Hwnd reference, const Rect& keepClear = {});
// Sets or clears the check mark of a menu item in the menu of the window's frame.
void setMenuCheck(Hwnd window, uint16_t item, bool on);

}  // namespace vrl
