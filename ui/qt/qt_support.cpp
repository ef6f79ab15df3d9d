// Conversions of the Qt backend: texts, y-up coordinates, fonts, bitmaps and keys.
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QStringList>

#include <cstdlib>
#include <map>

#include "ui/controls.h"
#include "ui/cp850.h"
#include "ui/font_dialog.h"
#include "ui/menu.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

NativeWindow* nativeOf(const WindowRecord& rec) { return static_cast<NativeWindow*>(rec.native); }

// Null covers two cases at once: the handle has no record, or its record has no NativeWindow
// because createNative has not run or destroyNative has.
NativeWindow* nativeOf(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? nativeOf(*rec) : nullptr;
}

QString toQt(const std::string& bytes) {
    std::string shown = bytes;
    // A NUL inside a fixed-width field (a track name) shows as a blank.
    for (char& c : shown) {
        if (c == '\0') c = ' ';
    }
    return QString::fromStdString(displayUtf8(shown));
}

// File names stay UTF-8; other text becomes code page 850 bytes. translateKey relies on the second
// form to get one byte per character.
std::string fromQt(const QString& text, bool fileNames) {
    return fileNames ? text.toStdString() : utf8ToCp850(text.toStdString());
}

// The corners may come in either order. Edges are flipped, not pixels, so right and top are
// exclusive: with h 100, yBottom 10 and yTop 30 give Qt y 70 and height 20, which is rows 70 to
// 89.
QRect qtRect(const Rect& r, int32_t h) {
    int32_t left = std::min(r.xLeft, r.xRight), right = std::max(r.xLeft, r.xRight);
    int32_t bottom = std::min(r.yBottom, r.yTop), top = std::max(r.yBottom, r.yTop);
    return QRect(left, h - top, right - left, top - bottom);
}

// This flips a pixel row, hence the 1 that qtRect does without: with h 100, row 0 becomes 99 and
// row 99 becomes 0. layerPoint applies the same formula, which is its own inverse.
QPoint qtPoint(Point p, int32_t h) { return QPoint(p.x, h - 1 - p.y); }

Point layerPoint(const QPoint& p, int32_t h) { return Point{p.x(), h - 1 - p.y()}; }

QFont systemFont() { return QApplication::font(); }

QFont displayQFont() {
    const FontChoice& c = displayFont();
    QFont f = systemFont();
    if (c.family.empty()) return f;
    f.setFamily(QString::fromStdString(c.family));
    if (c.pointSize > 0) f.setPointSize(c.pointSize);
    f.setBold(c.bold);
    f.setItalic(c.italic);
    return f;
}

// Splits a "size.name styles" text at its first dot: "10.System Monospaced Bold" gives size 10,
// family "System Monospaced" and bold. Without a dot, or with a family not named below, the
// application font's family stays.
QFont presentationFont(const std::string& desc) {
    QFont f = systemFont();
    size_t dot = desc.find('.');
    if (dot == std::string::npos) return f;
    int size = std::atoi(desc.substr(0, dot).c_str());
    QString name = QString::fromStdString(desc.substr(dot + 1));
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool bold = false, italic = false;
    // Style words are taken off the end in either order; one in the middle of the name stays part
    // of the family.
    while (!words.isEmpty() && (words.last() == QLatin1String("Bold") || words.last() == QLatin1String("Italic"))) {
        (words.last() == QLatin1String("Bold") ? bold : italic) = true;
        words.removeLast();
    }
    QString family = words.join(QLatin1Char(' '));
    if (family == QLatin1String("System Monospaced") || family == QLatin1String("Courier") ||
        family == QLatin1String("System VIO")) {
        // This replaces the whole font, so size and styles have to be set after it.
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else if (family == QLatin1String("Helvetica") || family == QLatin1String("Times New Roman")) {
        f.setFamily(family);
        f.setStyleHint(family == QLatin1String("Helvetica") ? QFont::SansSerif : QFont::Serif);
    }
    // atoi returns 0 for text that is no number, and the font then keeps the size it has.
    if (size > 0 && size < 500) f.setPointSize(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The reference stays valid while other bitmaps are added, because a std::map does not move its
// elements. An unusable bitmap gives a null image, which paintOp skips.
const QImage& bitmapImage(uint16_t id) {
    static std::map<uint16_t, QImage> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    const ResourceTables& tables = resourceTables();
    const Bitmap* b = tables.bitmap ? tables.bitmap(id) : nullptr;
    // The product is taken in size_t, and a pixel vector that is too short is refused, so the copy
    // loops below stay inside it.
    if (!b || b->width <= 0 || b->height <= 0 || b->pixels.size() < size_t(b->width) * size_t(b->height)) {
        static const QImage none;
        return none;  // not kept: the tables may be filled later
    }
    QImage image(b->width, b->height, QImage::Format_ARGB32);
    for (int32_t y = 0; y < b->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < b->width; ++x) line[x] = b->pixels[size_t(y) * size_t(b->width) + size_t(x)];
    }
    return cache.emplace(id, image).first->second;
}

// Returns false when no flag was set; deliverKey then ignores the event and key releases are
// dropped.
bool translateKey(const QKeyEvent* e, uint16_t& flags, uint16_t& character, uint16_t& virtualKey) {
    flags = 0;
    character = 0;
    virtualKey = 0;
    const int key = e->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // Relies on the VK_F codes being consecutive, as Qt's are: F3 gives VK_F1 + 2.
        virtualKey = uint16_t(VK_F1 + (key - Qt::Key_F1));
    } else {
        switch (key) {
        case Qt::Key_Escape: virtualKey = VK_ESC; break;
        case Qt::Key_Space: virtualKey = VK_SPACE; break;
        case Qt::Key_Return: virtualKey = VK_NEWLINE; break;
        case Qt::Key_Enter: virtualKey = VK_ENTER; break;
        case Qt::Key_Backspace: virtualKey = VK_BACKSPACE; break;
        case Qt::Key_Tab: virtualKey = VK_TAB; break;
        case Qt::Key_PageUp: virtualKey = VK_PAGEUP; break;
        case Qt::Key_PageDown: virtualKey = VK_PAGEDOWN; break;
        case Qt::Key_Home: virtualKey = VK_HOME; break;
        case Qt::Key_End: virtualKey = VK_END; break;
        case Qt::Key_Left: virtualKey = VK_LEFT; break;
        case Qt::Key_Right: virtualKey = VK_RIGHT; break;
        case Qt::Key_Up: virtualKey = VK_UP; break;
        case Qt::Key_Down: virtualKey = VK_DOWN; break;
        case Qt::Key_Insert: virtualKey = VK_INSERT; break;
        case Qt::Key_Delete: virtualKey = VK_DELETE; break;
        default: break;
        }
    }
    // Control and Alt chords are no characters (Alt ones belong to the menu bar).
    const bool chord = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = e->text();
    // Control characters such as the one Return or Tab carries are left out here, as those keys
    // are reported through virtualKey.
    if (!chord && text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        std::string bytes = fromQt(text);
        if (bytes.size() == 1) character = uint8_t(bytes[0]);
    }
    if (character) flags |= KC_CHAR;
    // Runs after the KC_CHAR test on purpose: Ctrl+C yields 'c' with KC_CTRL but without KC_CHAR.
    // Ctrl together with Alt is excluded, which is how AltGr arrives on some platforms.
    if ((e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z) {
        character = uint16_t('a' + (key - Qt::Key_A));
        flags |= KC_CTRL;
    }
    if (virtualKey) flags |= KC_VIRTUALKEY;
    if (e->modifiers() & Qt::ShiftModifier) flags |= KC_SHIFT;
    if (e->isAutoRepeat()) flags |= KC_PREVDOWN;
    return flags != 0;
}

}  // namespace vrl::qt
