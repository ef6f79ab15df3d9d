// The program's bitmaps, drawn in code: button bar artwork and the two beat lamp states.
#include <cmath>
#include <map>

#include "resources/resources.h"

namespace vrl {

namespace {

constexpr int32_t SIZE = 32;
constexpr uint32_t CLEAR = 0x00000000;

// A 32 by 32 drawing surface with pixels stored row by row. Shapes overwrite what lies below
// instead of blending, so later calls cover earlier ones.
struct Canvas {
    Bitmap b;
    Canvas() {
        b.width = SIZE;
        b.height = SIZE;
        b.pixels.assign(size_t(SIZE * SIZE), CLEAR);
    }
    void set(int x, int y, uint32_t c) {
        // Points outside the square are dropped, so the shapes need no clipping of their own.
        if (x >= 0 && y >= 0 && x < SIZE && y < SIZE) b.pixels[size_t(y * SIZE + x)] = c;
    }
    // The right and bottom edges are exclusive: (8, 6, 13, 26) fills columns 8 to 12 and rows 6 to
    // 25.
    void rect(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }
    // A right-pointing triangle with its left edge at x0, vertically centred.
    void triangle(int x0, int width, int height, uint32_t c) {
        int top = (SIZE - height) / 2;
        for (int y = 0; y < height; ++y) {
            double half = height / 2.0;
            // Each row is measured at its centre. With width 12 and height 18, row 0 gives 0.67
            // and stays empty, while row 8 gives 11.3 and draws 11 pixels.
            int w = int(width * (1.0 - std::fabs(y + 0.5 - half) / half));
            for (int x = 0; x < w; ++x) set(x0 + x, top + y, c);
        }
    }
    void disc(double cx, double cy, double r, uint32_t c) {
        // Distances are taken from pixel centres, so a centre of 16 lies between pixels 15 and 16
        // and the disc comes out symmetrical.
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) set(x, y, c);
    }
    void ring(double cx, double cy, double r, double width, uint32_t c) {
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
                // The band lies inside r: radius 11 and width 3.5 keep distances from 7.5 to 11.
                if (d <= r && d >= r - width) set(x, y, c);
            }
    }
};

// Scales each channel, capped at 255, and makes the result opaque whatever the top byte of rgb
// was. 0x1E9E3A at 0.5 becomes 0xFF0F4F1D.
uint32_t shade(uint32_t rgb, double f) {
    auto ch = [&](int s) { return uint32_t(std::fmin(255.0, ((rgb >> s) & 0xFF) * f)) << s; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

Bitmap make(uint16_t id) {
    Canvas c;
    const uint32_t green = 0xFF1E9E3A, red = 0xFFD02020, dark = 0xFF303030, amber = 0xFFE0A000;
    // Frame 0 has no trail and a triangle at column 8 with factor 0.8; frame 4 has four bars at
    // columns 3, 5, 7 and 9 and a triangle at column 12 with factor 1.2.
    if (id >= BMP_PLAY_FIRST && id < BMP_PLAY_FIRST + 5) {
        // The triangle grows brighter and a trail follows it, frame by frame.
        int frame = id - BMP_PLAY_FIRST;
        for (int k = 0; k < frame; ++k) c.rect(3 + k * 2, 14, 4 + k * 2, 18, shade(0x1E9E3A, 0.5 + k * 0.1));
        c.triangle(8 + frame, 18, 24, shade(0x1E9E3A, 0.8 + frame * 0.1));
        return c.b;
    }
    switch (id) {
    case BMP_PAUSE:
        c.rect(8, 6, 13, 26, dark);
        c.rect(19, 6, 24, 26, dark);
        break;
    case BMP_RECORD:
        c.disc(16, 16, 10, red);
        break;
    case BMP_RECORD_LIT:
        c.disc(16, 16, 10, 0xFFFF7070);
        c.disc(13, 13, 3, 0xFFFFD0D0);
        break;
    case BMP_RETAKE:
        c.ring(16, 16, 11, 3.5, dark);
        // Clearing must follow the ring, as it cuts a gap out of its upper right part.
        c.rect(16, 2, 24, 10, CLEAR);
        c.triangle(16, 8, 10, dark);
        c.disc(16, 16, 4, red);
        break;
    case BMP_FASTFWD:
        c.triangle(4, 12, 18, dark);
        c.triangle(16, 12, 18, dark);
        break;
    case BMP_FASTFWD_2:
        c.triangle(6, 12, 18, amber);
        c.triangle(18, 12, 18, amber);
        break;
    case BMP_NOTES_OFF:
        c.disc(11, 23, 5, dark);
        c.rect(15, 5, 17, 23, dark);
        c.rect(15, 5, 23, 8, dark);
        // Two neighbouring pixels per row give an unbroken diagonal stroke, drawn last so that it
        // crosses the note.
        for (int k = 0; k < 24; ++k) {
            c.set(4 + k, 4 + k, red);
            c.set(5 + k, 4 + k, red);
        }
        break;
    case BMP_RESET:
        c.ring(16, 16, 12, 3, dark);
        c.rect(14, 2, 18, 16, dark);
        break;
    case BMP_BEAT_ON:
        c.disc(16, 16, 13, 0xFF20E040);
        c.disc(12, 12, 4, 0xFFC0FFC0);
        break;
    case BMP_BEAT_OFF:
        c.disc(16, 16, 13, 0xFF205028);
        c.ring(16, 16, 13, 1.5, dark);
        break;
    case BMP_PROGRAM_ICON:
        c.rect(2, 2, 30, 30, 0xFF203060);
        c.triangle(10, 14, 18, green);
        c.disc(24, 24, 4, red);
        break;
    default:
        // A zero width marks an unknown id, which loadBitmap turns into null.
        c.b.width = 0;
        break;
    }
    return c.b;
}

}  // namespace

const Bitmap* loadBitmap(uint16_t id) {
    // Map entries do not move when others are added and none is erased, so returned pointers stay
    // valid. Unknown ids are cached too and are drawn only once.
    static std::map<uint16_t, Bitmap> cache;
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.emplace(id, make(id)).first;
    return it->second.width ? &it->second : nullptr;
}

}  // namespace vrl
