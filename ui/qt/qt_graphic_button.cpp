// The graphic button: a bevelled button with a bitmap above its text. The window layer shows it down
// (GBM_SETSTATE); while down it cycles its bitmaps at its rate. Press and release notify the owner.
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include "ui/controls.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

// Draws from its own copies of the record's text, bitmaps, down flag and frame, which sync()
// refreshes, so painting needs no record lookup. Sync also starts or stops the timer, and each
// tick goes through advance(), which moves the frame on in the record as well as in the copy.
// Mouse events set only the local pressed look and report to the window layer; the lasting down
// state changes only through sync().
class GraphicButton : public QWidget {
public:
    GraphicButton(Hwnd h, QWidget* parent) : QWidget(parent), hwnd(h) {
        // The keys stay with the window the button sits on (its accelerators and digit keys).
        setFocusPolicy(Qt::NoFocus);
        animation.setTimerType(Qt::PreciseTimer);
        QObject::connect(&animation, &QTimer::timeout, this, [this] { advance(); });
    }

    void sync(const WindowRecord& rec) {
        text = toQt(rec.text);
        bitmaps = rec.control.bitmaps;
        down = rec.control.down;
        frame = rec.control.animationFrame;
        if (!rec.control.font.empty()) setFont(presentationFont(rec.control.font));
        setProperty("shownDown", down);
        const int rate = int(rec.control.animationRate);
        const bool animate = down && rate > 0 && bitmaps.size() > 1;
        // A running timer with the same rate is left alone: restarting it on every sync would
        // begin the interval again and hold back the next frame.
        if (!animate) {
            animation.stop();
        } else if (!animation.isActive() || animation.interval() != rate) {
            animation.start(rate);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton opt;
        opt.initFrom(this);
        const bool sunken = down || pressed;
        opt.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        if (down) opt.state |= QStyle::State_On;
        opt.features = QStyleOptionButton::None;
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
        if (down) p.fillRect(rect().adjusted(3, 3, -3, -3), QColor(0, 0, 0, 28));

        QRect inner = rect().adjusted(4, 3, -4, -3);
        if (sunken) inner.translate(1, 1);
        const QFontMetrics fm(font());
        const int textHeight = text.trimmed().isEmpty() ? 0 : fm.height();
        // The picture gets what the text line leaves: a button 60 high with a 16 pixel font has an
        // inner height of 54 and a picture height of 37. Without text the picture takes that line
        // too.
        QRect picture(inner.left(), inner.top(), inner.width(), std::max(0, inner.height() - textHeight - 1));
        if (!bitmaps.empty() && picture.height() > 4) {
            // The modulo keeps the index in range when a sync brings a frame number beyond a
            // shorter bitmap list. A button that is up shows its first bitmap.
            const uint16_t id = bitmaps[down ? frame % bitmaps.size() : 0];
            const QImage& image = bitmapImage(id);
            if (!image.isNull()) {
                QSize size = image.size().scaled(picture.size(), Qt::KeepAspectRatio);
                QRect target(QPoint(0, 0), size);
                target.moveCenter(picture.center());
                QPixmap pixmap = QPixmap::fromImage(image);
                if (!isEnabled()) pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &opt);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawPixmap(target, pixmap);
            }
        }
        if (textHeight > 0) {
            // QRect's bottom() is top + height - 1, so the + 1 makes the text line end exactly on
            // the inner area's last row.
            QRect line(inner.left(), inner.bottom() - textHeight + 1, inner.width(), textHeight);
            p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
            p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, line.width()));
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        pressed = true;
        update();
        userPress(hwnd);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !pressed) return;
        pressed = false;
        update();
        // Letting go outside the button still reports the release but no click. The position is
        // tested before the owner is told, while the widget surely exists.
        const bool inside = rect().contains(e->position().toPoint());
        // The owner may replace the button while handling these: only the handle is used after them.
        const Hwnd h = hwnd;
        userRelease(h);
        if (inside && vrl::isWindow(h)) userClick(h);
    }

private:
    void advance() {
        WindowRecord* rec = windowRecord(hwnd);
        if (!rec || bitmaps.empty()) {
            animation.stop();
            return;
        }
        // Stepping the record's frame lets a later sync carry on from here instead of jumping
        // back. With three bitmaps the frames run 0, 1, 2, 0.
        rec->control.animationFrame = (rec->control.animationFrame + 1) % uint32_t(bitmaps.size());
        frame = rec->control.animationFrame;
        setProperty("bitmapShown", int(bitmaps[frame % bitmaps.size()]));
        update();
    }

    Hwnd hwnd;
    QString text;
    std::vector<uint16_t> bitmaps;
    bool down = false;
    bool pressed = false;
    uint32_t frame = 0;
    QTimer animation;
};

}  // namespace

QWidget* createGraphicButton(Hwnd hwnd, QWidget* parent) { return new GraphicButton(hwnd, parent); }

// The class has no Q_OBJECT macro, so dynamic_cast identifies it where qobject_cast could not; a
// null widget gives false.
bool isGraphicButton(const QWidget* w) { return dynamic_cast<const GraphicButton*>(w) != nullptr; }

void syncGraphicButton(QWidget* button, const WindowRecord& rec) {
    if (auto* b = dynamic_cast<GraphicButton*>(button)) b->sync(rec);
}

}  // namespace vrl::qt
