// The drawing operations of a presentation space painted with QPainter into a window's canvas.
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

// Half the size of a marker symbol.
constexpr int MARK = 4;

QColor colorOf(int32_t index) { return QColor(QRgb(0xFF000000u | colorRgb(index))); }

// The rectangle from one corner pixel to the other, both included (boxes).
QRect cornerRect(const Rect& r, int32_t h) {
    QPoint a = qtPoint({r.xLeft, r.yBottom}, h), b = qtPoint({r.xRight, r.yTop}, h);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void paintBox(QPainter& p, const DrawOp& op, int32_t h) {
    QRect r = cornerRect(op.rect, h);
    QColor c = colorOf(op.color);
    if (op.radiusX > 0 || op.radiusY > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        const qreal half = std::max(1, op.lineWidth) / 2.0;
        // An outline keeps its stroke inside the box.
        QRectF f = op.filled ? QRectF(r) : QRectF(r).adjusted(half, half, -half, -half);
        if (op.filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
        } else {
            p.setPen(QPen(c, std::max(1, op.lineWidth)));
            p.setBrush(Qt::NoBrush);
        }
        // The corner values are the full axes of the rounding ellipse.
        p.drawRoundedRect(f, op.radiusX / 2.0, op.radiusY / 2.0);
        return;
    }
    if (op.filled) {
        p.fillRect(r, c);
        return;
    }
    const int w = std::max(1, op.lineWidth);
    // The outline lies inside the box, w pixels thick.
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), c);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), c);
}

void paintText(QPainter& p, const DrawOp& op, int32_t h) {
    p.setFont(op.displayFont ? displayQFont() : systemFont());
    p.setPen(colorOf(op.color));
    const QString text = toQt(op.text);
    if (op.flags & DT_BASELINE) {
        // The text's baseline is the row below the point's pixel row.
        p.drawText(QPoint(op.rect.xLeft, h - op.rect.yBottom), text);
        return;
    }
    QRect r = qtRect(op.rect, h);
    if (op.flags & DT_ERASERECT) p.fillRect(r, colorOf(op.background));
    int align = (op.flags & DT_CENTER) ? Qt::AlignHCenter : (op.flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    align |= (op.flags & DT_VCENTER) ? Qt::AlignVCenter : (op.flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.drawText(r, align | Qt::TextSingleLine, text);
}

// Marker outlines as filled shapes around the origin, one logical pixel wide: the raster engine fills
// them at the screen's density without stroking.
struct MarkerShapes {
    QPainterPath diamond, solidDiamond, circle, diagonals;
    MarkerShapes() {
        const qreal m = MARK + 0.5;  // reaches the outer pixel edges of the logical 9 by 9 box
        QPolygonF outer({QPointF(0.5, 0.5 - m), QPointF(0.5 + m, 0.5), QPointF(0.5, 0.5 + m), QPointF(0.5 - m, 0.5)});
        const qreal i = m - 1.5;
        QPolygonF inner({QPointF(0.5, 0.5 - i), QPointF(0.5 + i, 0.5), QPointF(0.5, 0.5 + i), QPointF(0.5 - i, 0.5)});
        diamond.setFillRule(Qt::OddEvenFill);
        diamond.addPolygon(outer);
        diamond.addPolygon(inner);
        solidDiamond.addPolygon(outer);
        circle.setFillRule(Qt::OddEvenFill);
        QPolygonF ring, hole;
        for (int k = 0; k < 16; ++k) {
            const qreal a = k * 3.14159265358979 / 8;
            ring << QPointF(0.5 + 2.6 * std::cos(a), 0.5 + 2.6 * std::sin(a));
            hole << QPointF(0.5 + 1.5 * std::cos(a), 0.5 + 1.5 * std::sin(a));
        }
        circle.addPolygon(ring);
        circle.addPolygon(hole);
        // The two diagonals of the star, half a pixel either side of their centre lines.
        const qreal e = MARK - 0.5, w = 0.5;
        diagonals.addPolygon(QPolygonF({QPointF(0.5 - e - w, 0.5 - e + w), QPointF(0.5 - e + w, 0.5 - e - w),
                                        QPointF(0.5 + e + w, 0.5 + e - w), QPointF(0.5 + e - w, 0.5 + e + w)}));
        diagonals.addPolygon(QPolygonF({QPointF(0.5 - e - w, 0.5 + e - w), QPointF(0.5 - e + w, 0.5 + e + w),
                                        QPointF(0.5 + e + w, 0.5 - e + w), QPointF(0.5 + e - w, 0.5 - e - w)}));
        diagonals.setFillRule(Qt::WindingFill);
    }
};

void paintMarker(QPainter& p, const DrawOp& op, int32_t h) {
    static const MarkerShapes shapes;
    QPoint c = qtPoint({op.rect.xLeft, op.rect.yBottom}, h);
    QColor color = colorOf(op.color);
    const int x = c.x(), y = c.y();
    auto fillShape = [&](const QPainterPath& path) {
        p.translate(x, y);
        p.fillPath(path, color);
        p.translate(-x, -y);
    };
    auto plus = [&] {
        p.fillRect(x - MARK, y, 2 * MARK + 1, 1, color);
        p.fillRect(x, y - MARK, 1, 2 * MARK + 1, color);
    };
    switch (op.marker) {
    case Marker::Square: {
        const int l = x - MARK + 1, t = y - MARK + 1, s = 2 * MARK - 1;
        p.fillRect(l, t, s, 1, color);
        p.fillRect(l, t + s - 1, s, 1, color);
        p.fillRect(l, t, 1, s, color);
        p.fillRect(l + s - 1, t, 1, s, color);
        break;
    }
    case Marker::SolidSquare: p.fillRect(x - MARK + 1, y - MARK + 1, 2 * MARK - 1, 2 * MARK - 1, color); break;
    case Marker::SmallCircle: fillShape(shapes.circle); break;
    case Marker::Diamond: fillShape(shapes.diamond); break;
    case Marker::SolidDiamond: fillShape(shapes.solidDiamond); break;
    case Marker::EightPointStar:
        plus();
        fillShape(shapes.diagonals);
        break;
    case Marker::Plus: plus(); break;
    }
}

// The standard border: a line of the outer colour, the rest of the width in the inner colour.
void paintBorder(QPainter& p, const DrawOp& op, int32_t h) {
    QRect r = qtRect(op.rect, h);
    const int width = std::min(op.lineWidth, std::min(r.width(), r.height()) / 2);
    for (int i = 0; i < width; ++i) {
        QColor c = colorOf(i == 0 ? op.color : op.background);
        QRect ring = r.adjusted(i, i, -i, -i);
        p.fillRect(QRect(ring.left(), ring.top(), ring.width(), 1), c);
        p.fillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1), c);
        p.fillRect(QRect(ring.left(), ring.top(), 1, ring.height()), c);
        p.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), c);
    }
}

// The lit places of a sketch, each row's runs as one fill: whole logical pixels, sharp at any density.
void paintSketch(QPainter& p, const DrawOp& op, int32_t h) {
    const QColor color = colorOf(op.color);
    for (int row = 0; row < SKETCH_ROWS; ++row) {
        const uint64_t rowBits = (op.bits >> (row * SKETCH_COLUMNS)) & ((uint64_t{1} << SKETCH_COLUMNS) - 1);
        for (int c = 0; c < SKETCH_COLUMNS && (rowBits >> c) != 0;) {
            if (!((rowBits >> c) & 1u)) {
                ++c;
                continue;
            }
            int last = c;
            while (last + 1 < SKETCH_COLUMNS && ((rowBits >> (last + 1)) & 1u)) ++last;
            QRect r = qtRect(sketchRun(op.rect, row, c, last), h);
            if (r.width() < 1) r.setWidth(1);
            if (r.height() < 1) r.setHeight(1);
            p.fillRect(r, color);
            c = last + 1;
        }
    }
}

}  // namespace

void endCanvasPainter(NativeWindow& nw) {
    delete nw.painter;
    nw.painter = nullptr;
    nw.painterState = PainterState{};
}

void paintOp(QPainter& p, int32_t h, const DrawOp& op, PainterState& state) {
    // One painter serves every operation of a presentation space; what an operation changes beyond
    // its pen and brush is saved and restored around it, and the clip is set only when it changes.
    if (op.clipped != state.clipped || (op.clipped && (op.clip.xLeft != state.clip.xLeft || op.clip.xRight != state.clip.xRight ||
                                                      op.clip.yBottom != state.clip.yBottom || op.clip.yTop != state.clip.yTop))) {
        if (op.clipped) {
            p.setClipRect(qtRect(op.clip, h));
        } else {
            p.setClipping(false);
        }
        state.clipped = op.clipped;
        state.clip = op.clip;
    }
    const bool smooth = op.kind == DrawKind::Marker;
    if (smooth != state.antialiased) {
        p.setRenderHint(QPainter::Antialiasing, smooth);
        state.antialiased = smooth;
    }
    switch (op.kind) {
    case DrawKind::Erase:
    case DrawKind::Fill: p.fillRect(qtRect(op.rect, h), colorOf(op.color)); break;
    case DrawKind::Line: {
        QPen pen(colorOf(op.color), std::max(1, op.lineWidth));
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(qtPoint({op.rect.xLeft, op.rect.yBottom}, h), qtPoint({op.rect.xRight, op.rect.yTop}, h));
        break;
    }
    case DrawKind::Box:
        p.save();
        paintBox(p, op, h);
        p.restore();
        break;
    case DrawKind::Text:
        p.save();
        paintText(p, op, h);
        p.restore();
        break;
    case DrawKind::Marker: paintMarker(p, op, h); break;
    case DrawKind::Bitmap: {
        const QImage& image = bitmapImage(op.bitmap);
        if (image.isNull()) break;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(qtRect(op.rect, h), image);
        p.restore();
        break;
    }
    case DrawKind::Invert:
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(qtRect(op.rect, h), Qt::white);
        p.restore();
        break;
    case DrawKind::Border: paintBorder(p, op, h); break;
    case DrawKind::Sketch: paintSketch(p, op, h); break;
    }
}

}  // namespace vrl::qt
