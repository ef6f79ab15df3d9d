// Drawing in a presentation space: lines, boxes, text in rectangles, markers, bitmaps, inverted regions.
// Window thread only; other threads post the request to the window that draws.
#pragma once

#include <cstdint>
#include <string>

#include "ui/font_metrics.h"
#include "ui/geometry.h"
#include "ui/types.h"

namespace vrl {

// The system colour indexes.
constexpr int32_t CLR_WHITE = -2;
constexpr int32_t CLR_BLACK = -1;
constexpr int32_t CLR_BACKGROUND = 0;
constexpr int32_t CLR_BLUE = 1;
constexpr int32_t CLR_RED = 2;
constexpr int32_t CLR_PINK = 3;
constexpr int32_t CLR_GREEN = 4;
constexpr int32_t CLR_CYAN = 5;
constexpr int32_t CLR_YELLOW = 6;
constexpr int32_t CLR_NEUTRAL = 7;
constexpr int32_t CLR_DARKGRAY = 8;
constexpr int32_t CLR_DARKBLUE = 9;
constexpr int32_t CLR_DARKRED = 10;
constexpr int32_t CLR_DARKPINK = 11;
constexpr int32_t CLR_DARKGREEN = 12;
constexpr int32_t CLR_DARKCYAN = 13;
constexpr int32_t CLR_BROWN = 14;
constexpr int32_t CLR_PALEGRAY = 15;

// 0xRRGGBB of a colour index (unknown indexes are black).
uint32_t colorRgb(int32_t index);

// Text flags of drawText.
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0100;
constexpr uint32_t DT_RIGHT = 0x0200;
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_VCENTER = 0x0400;
constexpr uint32_t DT_BOTTOM = 0x0800;
constexpr uint32_t DT_ERASERECT = 0x8000;
constexpr uint32_t DT_BASELINE = 0x10000;  // the text starts at (xLeft, yBottom) on its baseline

// Marker symbols.
enum class Marker : uint8_t { Square, SolidSquare, SmallCircle, Diamond, SolidDiamond, EightPointStar, Plus };

enum class DrawKind : uint8_t { Erase, Fill, Line, Box, Text, Marker, Bitmap, Invert, Border, Sketch };

// A sketch: a grid of SKETCH_COLUMNS by SKETCH_ROWS lit or dark places in a rectangle, bit
// row * SKETCH_COLUMNS + column, row 0 at the bottom. Lit places are filled in the colour.
constexpr int SKETCH_COLUMNS = 12;
constexpr int SKETCH_ROWS = 5;
static_assert(SKETCH_COLUMNS * SKETCH_ROWS <= 64);
// The rectangle of the places [first, last] of one row within r.
Rect sketchRun(const Rect& r, int row, int first, int last);

// One drawing operation as the backends receive it (and the headless backend records it).
struct DrawOp {
    DrawKind kind = DrawKind::Line;
    Rect rect;                 // Line: from (xLeft, yBottom) to (xRight, yTop)
    int32_t color = CLR_BLACK;
    int32_t background = CLR_BACKGROUND;
    int32_t lineWidth = 1;
    int32_t radiusX = 0, radiusY = 0;  // Box corners
    bool filled = false;               // Box
    uint32_t flags = 0;                // Text: DT_*
    uint16_t bitmap = 0;               // Bitmap: resource id
    uint64_t bits = 0;                 // Sketch: the lit places
    Marker marker = Marker::Square;
    std::string text;                  // Text: code page 850 bytes
    bool displayFont = false;          // Text: drawn in the chosen display font
    bool clipped = false;              // drawing is limited to clip
    Rect clip;
};

// A presentation space of a window.
struct Ps {
    Hwnd hwnd = 0;
    int32_t color = CLR_BLACK;
    int32_t background = CLR_BACKGROUND;
    int32_t lineWidth = 1;
    Point current;
    bool displayFont = false;  // the chosen display font is selected
    bool painting = false;     // obtained by beginPaint
    bool clipped = false;      // operations are limited to clip
    Rect clip;
};

// A presentation space for drawing now (from the window thread); carries the default font.
Ps getPs(Hwnd hwnd);
void releasePs(Ps& ps);
// Begins the painting of an invalid window; endPaint validates it.
Ps beginPaint(Hwnd hwnd);
void endPaint(Ps& ps);
// Marks a window for repainting (a WM_PAINT follows on the window thread).
void invalidateWindow(Hwnd hwnd);

void setColor(Ps& ps, int32_t color);
void setBackColor(Ps& ps, int32_t color);
void setLineWidth(Ps& ps, int32_t width);
void selectDisplayFont(Ps& ps, bool on);
void moveTo(Ps& ps, Point p);
// Limits the following operations to a rectangle, until clearClip.
void setClip(Ps& ps, const Rect& r);
void clearClip(Ps& ps);
void lineTo(Ps& ps, Point p);
// Box from the current position to the corner, outline or filled, with corner radii.
void boxTo(Ps& ps, Point corner, bool filled, int32_t radiusX = 0, int32_t radiusY = 0);
void fillRect(Ps& ps, const Rect& r, int32_t color);
void eraseWindow(Ps& ps);
// Text of code page 850 bytes in a rectangle; DT_ERASERECT clears it with the background first.
void drawText(Ps& ps, const Rect& r, const std::string& text, int32_t color, int32_t background, uint32_t flags);
// Text at a point on its baseline in the current colour, no clearing.
void drawTextAt(Ps& ps, Point at, const std::string& text);
// A marker symbol centred on a point in the current colour, drawn as a shape at the screen's density.
void drawMarker(Ps& ps, Point at, Marker marker);
// A sketch of lit places in a rectangle, in the current colour (one operation, however many are lit).
void drawSketch(Ps& ps, const Rect& r, uint64_t bits);
// A bitmap of the resources stretched into a rectangle.
void drawBitmap(Ps& ps, uint16_t bitmap, const Rect& r);
void invertRect(Ps& ps, const Rect& r);
// The standard border: width thick, outer colour then inner colour.
void drawBorder(Ps& ps, const Rect& r, int32_t width, int32_t outer, int32_t inner);

// Font metrics of a presentation space (the display font when selected, else the system default).
FontMetrics queryFontMetrics(const Ps& ps);

}  // namespace vrl
