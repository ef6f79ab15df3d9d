// Presentation-space drawing: each primitive becomes a DrawOp handed to the backend.
#include "ui/draw.h"

#include "ui/backend.h"
#include "ui/messages.h"

namespace vrl {

namespace {

// Turns drawing calls into DrawOp values and hands each one to the backend at once. A Ps carries
// the drawing state (colours, line width, current point, font, clip); a primitive copies the parts
// it needs into an op, and emit adds the clip before sending it. Since ops hold copies, changing
// the Ps later does not alter an op already sent. Drawing on a window that has no record is
// silently dropped. Repainting goes from invalidateWindow through a posted WM_PAINT to beginPaint,
// the primitives and endPaint.
void emit(Ps& ps, DrawOp op) {
    WindowRecord* rec = windowRecord(ps.hwnd);
    if (!rec) return;
    op.clipped = ps.clipped;
    op.clip = ps.clip;
    uiBackend().draw(*rec, op);
}

}  // namespace

uint32_t colorRgb(int32_t index) {
    switch (index) {
    case CLR_WHITE: return 0xFFFFFF;
    case CLR_BLACK: return 0x000000;
    case CLR_BACKGROUND: return 0xFFFFFF;
    case CLR_BLUE: return 0x0000FF;
    case CLR_RED: return 0xFF0000;
    case CLR_PINK: return 0xFF00FF;
    case CLR_GREEN: return 0x00FF00;
    case CLR_CYAN: return 0x00FFFF;
    case CLR_YELLOW: return 0xFFFF00;
    case CLR_NEUTRAL: return 0x000000;
    case CLR_DARKGRAY: return 0x808080;
    case CLR_DARKBLUE: return 0x000080;
    case CLR_DARKRED: return 0x800000;
    case CLR_DARKPINK: return 0x800080;
    case CLR_DARKGREEN: return 0x008000;
    case CLR_DARKCYAN: return 0x008080;
    case CLR_BROWN: return 0x808000;
    case CLR_PALEGRAY: return 0xCCCCCC;
    default: return 0x000000;
    }
}

Ps getPs(Hwnd hwnd) {
    Ps ps;
    ps.hwnd = hwnd;
    return ps;
}

// Flushes before clearing the handle, because the handle is what finds the record to flush.
void releasePs(Ps& ps) {
    if (WindowRecord* rec = windowRecord(ps.hwnd)) uiBackend().flush(*rec);
    ps.hwnd = 0;
}

Ps beginPaint(Hwnd hwnd) {
    Ps ps = getPs(hwnd);
    ps.painting = true;
    return ps;
}

void endPaint(Ps& ps) {
    if (WindowRecord* rec = windowRecord(ps.hwnd)) rec->invalid = false;
    releasePs(ps);
}

void invalidateWindow(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return;
    rec->invalid = true;
    // Repeated requests share one message: ten calls in a row post a single WM_PAINT, and no other
    // is posted until paintQueued is cleared.
    if (!rec->paintQueued) {
        rec->paintQueued = true;
        post(hwnd, WM_PAINT);
    }
}

void setColor(Ps& ps, int32_t color) { ps.color = color; }
void setBackColor(Ps& ps, int32_t color) { ps.background = color; }
void setLineWidth(Ps& ps, int32_t width) { ps.lineWidth = width; }
void selectDisplayFont(Ps& ps, bool on) { ps.displayFont = on; }
void moveTo(Ps& ps, Point p) { ps.current = p; }

void setClip(Ps& ps, const Rect& r) {
    ps.clipped = true;
    ps.clip = r;
}

void clearClip(Ps& ps) {
    ps.clipped = false;
    ps.clip = {};
}

void lineTo(Ps& ps, Point p) {
    DrawOp op;
    op.kind = DrawKind::Line;
    // The rectangle holds the two end points unsorted, so a line from (10, 20) to (5, 8) has xLeft
    // 10 and xRight 5. Sorting them would flip the slope of some lines.
    op.rect = {ps.current.x, ps.current.y, p.x, p.y};
    op.color = ps.color;
    op.lineWidth = ps.lineWidth;
    emit(ps, op);
    // The end becomes the next start, so successive calls draw a connected path; boxTo leaves the
    // current point where it was.
    ps.current = p;
}

void boxTo(Ps& ps, Point corner, bool filled, int32_t radiusX, int32_t radiusY) {
    DrawOp op;
    op.kind = DrawKind::Box;
    op.rect = {ps.current.x, ps.current.y, corner.x, corner.y};
    op.color = ps.color;
    op.lineWidth = ps.lineWidth;
    op.filled = filled;
    op.radiusX = radiusX;
    op.radiusY = radiusY;
    emit(ps, op);
}

void fillRect(Ps& ps, const Rect& r, int32_t color) {
    DrawOp op;
    op.kind = DrawKind::Fill;
    op.rect = r;
    op.color = color;
    emit(ps, op);
}

void eraseWindow(Ps& ps) {
    WindowRecord* rec = windowRecord(ps.hwnd);
    if (!rec) return;
    DrawOp op;
    op.kind = DrawKind::Erase;
    // The window's own coordinates start at 0, so only its size is used, not its place in the
    // parent. A clip set in the Ps still limits the erasing.
    op.rect = {0, 0, rec->pos.cx, rec->pos.cy};
    op.color = CLR_BACKGROUND;
    emit(ps, op);
}

void drawText(Ps& ps, const Rect& r, const std::string& text, int32_t color, int32_t background, uint32_t flags) {
    DrawOp op;
    op.kind = DrawKind::Text;
    op.rect = r;
    op.color = color;
    op.background = background;
    op.flags = flags;
    op.text = text;
    op.displayFont = ps.displayFont;
    emit(ps, op);
}

void drawTextAt(Ps& ps, Point at, const std::string& text) {
    // The rectangle has no extent; with DT_BASELINE only its xLeft and yBottom place the text.
    drawText(ps, {at.x, at.y, at.x, at.y}, text, ps.color, ps.background, DT_BASELINE);
}

void drawMarker(Ps& ps, Point at, Marker marker) {
    DrawOp op;
    op.kind = DrawKind::Marker;
    op.rect = {at.x, at.y, at.x, at.y};
    op.color = ps.color;
    op.marker = marker;
    emit(ps, op);
}

Rect sketchRun(const Rect& r, int row, int first, int last) {
    const int32_t w = r.xRight - r.xLeft, h = r.yTop - r.yBottom;
    // Multiplying before dividing lets neighbouring places share their edges and the last one end
    // exactly at the rectangle's edge. In a width of 100, column 0 covers 0 to 8, column 1 covers
    // 8 to 16 and column 11 covers 91 to 100.
    return {r.xLeft + first * w / SKETCH_COLUMNS, r.yBottom + row * h / SKETCH_ROWS,
            r.xLeft + (last + 1) * w / SKETCH_COLUMNS, r.yBottom + (row + 1) * h / SKETCH_ROWS};
}

void drawSketch(Ps& ps, const Rect& r, uint64_t bits) {
    // An empty sketch sends no operation, so it does not clear what was drawn there before.
    if (bits == 0) return;
    DrawOp op;
    op.kind = DrawKind::Sketch;
    op.rect = r;
    op.color = ps.color;
    op.bits = bits;
    emit(ps, op);
}

void drawBitmap(Ps& ps, uint16_t bitmap, const Rect& r) {
    DrawOp op;
    op.kind = DrawKind::Bitmap;
    op.rect = r;
    op.bitmap = bitmap;
    emit(ps, op);
}

void invertRect(Ps& ps, const Rect& r) {
    DrawOp op;
    op.kind = DrawKind::Invert;
    op.rect = r;
    emit(ps, op);
}

void drawBorder(Ps& ps, const Rect& r, int32_t width, int32_t outer, int32_t inner) {
    DrawOp op;
    op.kind = DrawKind::Border;
    op.rect = r;
    op.lineWidth = width;
    // The op has no border fields of its own: color carries the outer colour and background the
    // inner one.
    op.color = outer;
    op.background = inner;
    emit(ps, op);
}

FontMetrics queryFontMetrics(const Ps& ps) { return uiBackend().fontMetrics(ps.displayFont); }

}  // namespace vrl
