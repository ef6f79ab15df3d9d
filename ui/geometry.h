// Rectangles and points of the window layer: origin at the lower left, y grows upward.
#pragma once

#include <cstdint>

namespace vrl {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// xRight and yTop are exclusive, as the drawing operations treat them.
struct Rect {
    int32_t xLeft = 0;
    int32_t yBottom = 0;
    int32_t xRight = 0;
    int32_t yTop = 0;
    bool operator==(const Rect&) const = default;
};

// A window's place in its parent (or on the desktop for top-level windows).
struct WindowPos {
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};

inline Rect inflateRect(Rect r, int32_t by) { return {r.xLeft - by, r.yBottom - by, r.xRight + by, r.yTop + by}; }
inline bool pointInRect(const Rect& r, Point p) {
    return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

}  // namespace vrl
