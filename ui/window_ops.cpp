// Busy pointer, centring over another window and menu check marks.
#include "ui/window_ops.h"

#include <algorithm>
#include <cstdlib>

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/menu.h"

namespace vrl {

// Moves existing windows by working out a new lower left corner, with y growing upwards, and
// handing it to setWindowPos with the width and height unchanged. Centring, cascading and placing
// beside a reference read the current geometry first, then limit the result to desktopSize, so the
// window must already have its final size. The pointer and menu functions only forward to the
// backend and the menu code.
void setBusyPointer(int on) { uiBackend().setWaitPointer(on == 1); }

void centreWindow(Hwnd window, Hwnd reference) {
    WindowPos w = windowPos(window);
    WindowPos screen = desktopSize();
    WindowPos ref = reference == HWND_DESKTOP || !reference ? screen : windowPos(reference);
    // windowPos is relative to the parent, so the corner is mapped through the reference's parent,
    // not the reference itself.
    Point refCorner = reference == HWND_DESKTOP || !reference ? Point{0, 0}
                                                             : mapToDesktop(windowParent(reference), {ref.x, ref.y});
    // A reference at x 100, 400 wide, and a window 200 wide give 100 + 200 - 100 = 200.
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

namespace {

// A top-level window's place on the desktop.
Rect desktopRect(Hwnd hwnd) {
    const WindowPos p = windowPos(hwnd);
    const Point corner = mapToDesktop(windowParent(hwnd), {p.x, p.y});
    return {corner.x, corner.y, corner.x + p.cx, corner.y + p.cy};
}

int64_t overlap(const Rect& a, const Rect& b) {
    const int64_t w = std::min(a.xRight, b.xRight) - std::max(a.xLeft, b.xLeft);
    const int64_t h = std::min(a.yTop, b.yTop) - std::max(a.yBottom, b.yBottom);
    // Both extents are tested before multiplying, since two negative ones would give a positive
    // area for rectangles that are apart.
    return w > 0 && h > 0 ? w * h : 0;
}

// x, y of a window of cx by cy moved onto the screen.
Point onScreen(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    const WindowPos screen = desktopSize();
    // The lower limit is applied last, so a window wider than the screen ends at 0, not at a
    // negative x.
    x = std::max(0, std::min(x, screen.cx - cx));
    y = std::max(0, std::min(y, screen.cy - cy));
    return {x, y};
}

}  // namespace

void cascadeWindow(Hwnd window, const Hwnd* others, int count, int32_t step) {
    const WindowPos w = windowPos(window);
    const WindowPos screen = desktopSize();
    // A step of 0 would divide by zero below.
    step = std::max(1, step);
    // Steps that fit right and down from the start; then the cascade starts again, moved right.
    const int32_t room = std::min(screen.cx - (w.x + w.cx), w.y);
    // Room 100 and step 28 give 3 + 1 = 4 places; negative room still gives one.
    const int perRun = int(std::max(0, room) / step) + 1;
    auto taken = [&](Point p) {
        for (int i = 0; i < count; ++i) {
            if (!others[i] || others[i] == window || !isWindow(others[i])) continue;
            const WindowPos o = windowPos(others[i]);
            if (std::abs(o.x - p.x) < step && std::abs(o.y - p.y) < step) return true;
        }
        return false;
    };
    Point at{w.x, w.y};
    // If all count + 1 places are taken, the last one tried is used.
    for (int k = 0; k <= count; ++k) {
        const int run = k / perRun, inRun = k % perRun;
        // With perRun 4 and step 28, k = 5 is run 1, place 1: 28 + 14 = 42 right and 28 down.
        at = onScreen(w.x + inRun * step + run * (step / 2), w.y - inRun * step, w.cx, w.cy);
        if (!taken(at)) break;
    }
    setWindowPos(window, {at.x, at.y, w.cx, w.cy});
}

void placeBeside(Hwnd window, Hwnd reference, const Rect& keepClear) {
    const WindowPos w = windowPos(window);
    const Rect ref = desktopRect(reference);
    Rect clear = ref;
    if (keepClear.xRight > keepClear.xLeft && keepClear.yTop > keepClear.yBottom) {
        clear = {ref.xLeft + keepClear.xLeft, ref.yBottom + keepClear.yBottom, ref.xLeft + keepClear.xRight,
                 ref.yBottom + keepClear.yTop};
    }
    constexpr int32_t GAP = 12, TITLE = 36;  // room for the borders and a title bar
    const Point candidates[] = {
        {ref.xRight + GAP, ref.yTop - w.cy},         // right, tops level
        {ref.xLeft - GAP - w.cx, ref.yTop - w.cy},    // left
        {ref.xLeft, ref.yBottom - TITLE - w.cy},     // below
        {ref.xLeft, ref.yTop + TITLE},               // above
    };
    Point best{};
    // -1 means nothing is chosen yet; overlap never returns a negative.
    int64_t bestClear = -1, bestRef = 0;
    for (const Point& c : candidates) {
        // Overlap is measured after the clamp, which can push a candidate back over the reference.
        const Point p = onScreen(c.x, c.y, w.cx, w.cy);
        const Rect r{p.x, p.y, p.x + w.cx, p.y + w.cy};
        const int64_t onClear = overlap(r, clear), onRef = overlap(r, ref);
        // Strict comparisons leave ties with the earlier candidate, so the array order is the
        // order of preference.
        if (bestClear < 0 || onClear < bestClear || (onClear == bestClear && onRef < bestRef)) {
            best = p;
            bestClear = onClear;
            bestRef = onRef;
        }
    }
    setWindowPos(window, {best.x, best.y, w.cx, w.cy});
}

void setMenuCheck(Hwnd window, uint16_t item, bool on) { setMenuItemChecked(frameOf(window), item, on); }

}  // namespace vrl
