// The drawing operations of a presentation space painted with QPainter into a window's canvas.
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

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

void paintMarker(QPainter& p, const DrawOp& op, int32_t h) {
    QPoint c = qtPoint({op.rect.xLeft, op.rect.yBottom}, h);
    QColor color = colorOf(op.color);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    const int x = c.x(), y = c.y();
    QPolygon diamond({QPoint(x, y - MARK), QPoint(x + MARK, y), QPoint(x, y + MARK), QPoint(x - MARK, y)});
    switch (op.marker) {
    case Marker::Square: p.drawRect(x - MARK + 1, y - MARK + 1, 2 * MARK - 2, 2 * MARK - 2); break;
    case Marker::SolidSquare: p.fillRect(x - MARK + 1, y - MARK + 1, 2 * MARK - 1, 2 * MARK - 1, color); break;
    case Marker::SmallCircle:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(QPointF(x + 0.5, y + 0.5), 2.0, 2.0);
        break;
    case Marker::Diamond: p.drawPolygon(diamond); break;
    case Marker::SolidDiamond:
        p.setBrush(color);
        p.drawPolygon(diamond);
        break;
    case Marker::EightPointStar:
        p.drawLine(x - MARK, y, x + MARK, y);
        p.drawLine(x, y - MARK, x, y + MARK);
        p.drawLine(x - MARK + 1, y - MARK + 1, x + MARK - 1, y + MARK - 1);
        p.drawLine(x - MARK + 1, y + MARK - 1, x + MARK - 1, y - MARK + 1);
        break;
    case Marker::Plus:
        p.drawLine(x - MARK, y, x + MARK, y);
        p.drawLine(x, y - MARK, x, y + MARK);
        break;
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

}  // namespace

void paintOp(QImage& canvas, const DrawOp& op) {
    if (canvas.isNull()) return;
    // Coordinates are logical pixels; a canvas for a high-density screen has more device pixels.
    const int32_t h = int32_t(canvas.deviceIndependentSize().height() + 0.5);
    QPainter p(&canvas);
    if (op.clipped) p.setClipRect(qtRect(op.clip, h));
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
    case DrawKind::Box: paintBox(p, op, h); break;
    case DrawKind::Text: paintText(p, op, h); break;
    case DrawKind::Marker: paintMarker(p, op, h); break;
    case DrawKind::Bitmap: {
        const QImage& image = bitmapImage(op.bitmap);
        if (image.isNull()) break;
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(qtRect(op.rect, h), image);
        break;
    }
    case DrawKind::Invert:
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(qtRect(op.rect, h), Qt::white);
        break;
    case DrawKind::Border: paintBorder(p, op, h); break;
    }
}

}  // namespace vrl::qt
