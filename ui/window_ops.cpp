// Busy pointer, centring over another window and menu check marks.
#include "ui/window_ops.h"

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/menu.h"

namespace vrl {

void setBusyPointer(int on) { uiBackend().setWaitPointer(on == 1); }

void centreWindow(Hwnd window, Hwnd reference) {
    WindowPos w = windowPos(window);
    WindowPos screen = desktopSize();
    WindowPos ref = reference == HWND_DESKTOP || !reference ? screen : windowPos(reference);
    Point refCorner = reference == HWND_DESKTOP || !reference ? Point{0, 0}
                                                             : mapToDesktop(windowParent(reference), {ref.x, ref.y});
    int32_t x = refCorner.x + ref.cx / 2 - w.cx / 2;
    int32_t y = refCorner.y + ref.cy / 2 - w.cy / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x + w.cx > screen.cx) x = screen.cx - w.cx;
    if (y + w.cy > screen.cy) y = screen.cy - w.cy;
    // A window wider (or taller) than the screen starts at its left (bottom) edge.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    setWindowPos(window, {x, y, w.cx, w.cy});
}

void setMenuCheck(Hwnd window, uint16_t item, bool on) { setMenuItemChecked(frameOf(window), item, on); }

}  // namespace vrl
