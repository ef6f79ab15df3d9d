// Frames, dialogs and client windows as Qt widgets; the window records' geometry (y-up) mirrored into Qt.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

// Widget property that holds the window handle: setHwndProperty writes it, hwndOfWidget reads it,
// and destroyNative sets it to 0.
constexpr const char* HWND_PROPERTY = "vrlHwnd";

// True while installFocusTracking reports Qt's focus to the window layer. changeNative then leaves
// the Qt focus alone, so the change does not echo back.
bool focusSyncing = false;

// The desktop of the window layer: the screen's available area, y up from its bottom edge.
QRect desktopArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, desktopSize().cx, desktopSize().cy);
}

// A top-level window's Qt geometry from its y-up place, and back.
QRect topLevelRect(const WindowPos& p, int width, int height) {
    QRect area = desktopArea();
    // p.y is the distance of the window's bottom edge from the area's bottom: in an area at y 0
    // with height 1000, p.y 100 and height 300 give Qt y 600.
    return QRect(area.x() + p.x, area.y() + area.height() - p.y - height, width, height);
}

// r moved so that w with its title bar and borders lies inside the screen's available area.
QRect insideArea(QRect r, const QWidget* w) {
    const QRect area = desktopArea();
    const QRect g = w->geometry(), f = w->frameGeometry();
    // The border widths are the difference between the inner and the outer rectangle. They are 0
    // while the window system has not yet given the window its frame.
    const int left = g.x() - f.x(), top = g.y() - f.y();
    const int right = f.right() - g.right(), bottom = f.bottom() - g.bottom();
    // QRect::right() is the last pixel inside, hence the + 1: in an area of x 0 and width 1000, a
    // borderless window 300 wide at x 900 moves to 700. The outer max wins, so a window larger
    // than the area keeps its left edge and title bar visible.
    r.moveLeft(std::max(area.x() + left, std::min(r.x(), area.right() - right - r.width() + 1)));
    r.moveTop(std::max(area.y() + top, std::min(r.y(), area.bottom() - bottom - r.height() + 1)));
    return r;
}

// Other classes count as top-level too when their parent has no content widget to hold them;
// createNative then passes a null Qt parent, which makes the widget a window.
bool isTopLevel(const WindowRecord& rec) {
    if (rec.wclass == WindowClass::Frame || rec.wclass == WindowClass::Dialog) return true;
    WindowRecord* parent = windowRecord(rec.parent);
    return !parent || !nativeOf(*parent) || !nativeOf(*parent)->content;
}

int scrollBarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// The y-up place of a top-level widget on the screen.
WindowPos topLevelPos(const QWidget* w, const WindowRecord& rec) {
    QRect g = w->geometry(), area = desktopArea();
    // The size comes from the record, not the widget, because a frame's Qt size also includes its
    // menu bar and scroll bars.
    return {g.x() - area.x(), area.y() + area.height() - (g.y() + g.height()), rec.pos.cx, rec.pos.cy};
}

// A top-level window moved by the user (or the window manager): the record follows.
void topLevelMoved(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    NativeWindow* nw = rec ? nativeOf(*rec) : nullptr;
    // A set applying flag means applyGeometry or a record update is at work, so the move is not
    // the user's. Moves of a hidden window are ignored as well.
    if (!nw || nw->applying || !nw->widget || !nw->widget->isVisible()) return;
    WindowPos p = topLevelPos(nw->widget, *rec);
    if (p.x == rec->pos.x && p.y == rec->pos.y) return;
    // With the flag set, applyGeometry returns at once for this window, so the new position is not
    // written back to the widget in the middle of a drag.
    nw->applying = true;
    setWindowPos(hwnd, p);
    nw->applying = false;
}

// Keys that reach a window's widget unused by any control.
void deliverKey(Hwnd hwnd, QKeyEvent* e) {
    // Help goes to the frame the window belongs to, or to the window itself without one. Shift+F1
    // counts as F1.
    if (e->key() == Qt::Key_F1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Hwnd top = frameOf(hwnd);
        send(top ? top : hwnd, WM_HELP);
        return;
    }
    uint16_t flags, ch, vk;
    if (!translateKey(e, flags, ch, vk)) {
        // An ignored key event travels on to the parent widget.
        e->ignore();
        return;
    }
    userKey(hwnd, flags, ch, vk);
}

// The dialog manager's keys: Esc closes the dialog as its close button does (each dialog's Cancel),
// Enter presses the default push button.
void dialogKey(Hwnd dialog, QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        userClose(dialog);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A list box answers Enter itself (LN_ENTER).
        if (WindowRecord* f = windowRecord(focusWindow()); f && f->wclass == WindowClass::ListBox) return;
        WindowRecord* rec = windowRecord(dialog);
        if (!rec) return;
        // The first default button in child order that is visible and enabled gets the click. The
        // loop ends there and does not touch the record again, since the click may have closed the
        // dialog.
        for (Hwnd k : rec->children) {
            WindowRecord* c = windowRecord(k);
            if (c && c->wclass == WindowClass::PushButton && (c->style & BS_DEFAULT) && c->visible && c->enabled) {
                userClick(k);
                return;
            }
        }
        // Without a usable default button Enter is swallowed and does not reach deliverKey.
        return;
    }
    deliverKey(dialog, e);
}

// Passes a frame's window events to the window layer by handle. The handle is looked up anew for
// each event, so one that arrives after destroyNative finds no NativeWindow.
class FrameWindow : public QMainWindow {
public:
    explicit FrameWindow(Hwnd h) : hwnd(h) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps Qt from hiding the window itself; what happens to it is left to
        // userClose.
        e->ignore();
        userClose(hwnd);
    }
    void moveEvent(QMoveEvent*) override { topLevelMoved(hwnd); }
    // The frame has no use for keys of its own: they go to its client if there is one.
    void keyPressEvent(QKeyEvent* e) override { deliverKey(clientOf(hwnd) ? clientOf(hwnd) : hwnd, e); }

private:
    Hwnd hwnd;
};

void layoutFrame(WindowRecord& frame, int width, int height);

// The area of a frame below its menu bar: the client and the frame's scroll bars.
class FrameArea : public QWidget {
public:
    explicit FrameArea(Hwnd h) : hwnd(h) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        WindowRecord* rec = windowRecord(hwnd);
        NativeWindow* nw = rec ? nativeOf(*rec) : nullptr;
        if (!nw) return;
        const bool vertical = windowFromId(hwnd, FID_VERTSCROLL) != 0, horizontal = windowFromId(hwnd, FID_HORZSCROLL) != 0;
        // The record holds the client's size, so the scroll bars come off: an area 816 wide with a
        // 16 pixel vertical bar gives cx 800.
        const int cx = width() - (vertical ? scrollBarExtent() : 0), cy = height() - (horizontal ? scrollBarExtent() : 0);
        // Comes before the checks below because the children must follow each resize, including
        // those made by applyGeometry. Only the record update is limited to resizes from outside.
        layoutFrame(*rec, cx, cy);
        if (nw->applying || !nw->widget || !nw->widget->isVisible() || cx <= 0 || cy <= 0) return;
        if (cx == rec->pos.cx && cy == rec->pos.cy) return;
        // The position is read again along with the size: dragging the bottom edge also changes
        // the y-up origin.
        WindowPos p = topLevelPos(nw->widget, *rec);
        p.cx = cx;
        p.cy = cy;
        nw->applying = true;
        setWindowPos(hwnd, p);
        nw->applying = false;
    }

private:
    Hwnd hwnd;
};

// A client window: its canvas, the mouse and the keys.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(Hwnd h, QWidget* parent) : QWidget(parent), hwnd(h) {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not clear the widget before painting, so paintEvent has to cover all of it,
        // which its background fill does even when the canvas is missing or smaller.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        NativeWindow* nw = nativeOf(hwnd);
        p.fillRect(rect(), QColor(QRgb(0xFF000000u | colorRgb(CLR_BACKGROUND))));
        if (nw && !nw->canvas.isNull()) p.drawImage(0, 0, nw->canvas);
    }
    void mousePressEvent(QMouseEvent* e) override {
        setFocus(Qt::MouseFocusReason);
        if (e->button() == Qt::LeftButton) mouse(WM_BUTTON1DOWN, e);
        if (e->button() == Qt::RightButton) mouse(WM_BUTTON2DOWN, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) mouse(WM_BUTTON1UP, e);
        if (e->button() == Qt::RightButton) {
            mouse(WM_BUTTON2UP, e);
            // Qt keeps sending mouse events to the widget that was pressed, so the release may lie
            // outside; it then counts as no click. The click follows the button-up message.
            if (rect().contains(e->position().toPoint())) mouse(WM_BUTTON2CLICK, e);
        }
    }
    // Qt sends this in place of the second press, so a double click arrives as down, up, double
    // click, up.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) mouse(WM_BUTTON1DBLCLK, e);
        if (e->button() == Qt::RightButton) mouse(WM_BUTTON2DBLCLK, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(WM_MOUSEMOVE, e); }
    void keyPressEvent(QKeyEvent* e) override { deliverKey(hwnd, e); }
    void keyReleaseEvent(QKeyEvent* e) override {
        // A held key makes Qt send repeated releases; only the real one is passed on as KC_KEYUP.
        if (e->isAutoRepeat()) return;
        uint16_t flags, ch, vk;
        if (translateKey(e, flags, ch, vk)) userKey(hwnd, uint16_t(flags | KC_KEYUP), ch, vk);
    }

private:
    void mouse(uint32_t msg, QMouseEvent* e) {
        // Looked up for each message: the handler of a button-up may destroy the window before the
        // click that follows, while the widget itself lives on until deleteLater takes effect.
        WindowRecord* rec = windowRecord(hwnd);
        if (!rec) return;
        userMouse(hwnd, msg, layerPoint(e->position().toPoint(), rec->pos.cy));
    }
    Hwnd hwnd;
};

void placeScrolledContent(WindowRecord& rec, NativeWindow& nw);

// A dialog's window, at first also the content its controls are created in; placeScrolledContent
// later moves them into a scroll area if the record has a least size. It has no Qt parent, so
// destroyNative is what disposes of it.
class DialogWindow : public QWidget {
public:
    explicit DialogWindow(Hwnd h) : QWidget(nullptr, Qt::Dialog), hwnd(h) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        userClose(hwnd);
    }
    void paintEvent(QPaintEvent*) override {
        NativeWindow* nw = nativeOf(hwnd);
        // Until something is drawn, Qt's own window background shows.
        if (!nw || !nw->drawn || nw->canvas.isNull()) return;
        QPainter p(this);
        p.drawImage(0, 0, nw->canvas);
    }
    void moveEvent(QMoveEvent*) override { topLevelMoved(hwnd); }
    void resizeEvent(QResizeEvent*) override {
        WindowRecord* rec = windowRecord(hwnd);
        NativeWindow* nw = rec ? nativeOf(*rec) : nullptr;
        if (!nw || nw->applying || !isVisible()) return;
        if (width() == rec->pos.cx && height() == rec->pos.cy) return;
        WindowPos p = topLevelPos(this, *rec);
        p.cx = width();
        p.cy = height();
        nw->applying = true;
        setWindowPos(hwnd, p);
        nw->applying = false;
        // The applying flag made applyGeometry skip this dialog during setWindowPos, so the
        // scrolled content and the children are placed here. Children need it even if their
        // records did not change: their y counts from the bottom, so a new height moves them in
        // Qt.
        if (rec->leastCx > 0 || rec->leastCy > 0) placeScrolledContent(*rec, *nw);
        for (Hwnd k : rec->children) {
            if (WindowRecord* c = windowRecord(k)) applyGeometry(*c);
        }
    }
    void keyPressEvent(QKeyEvent* e) override { dialogKey(hwnd, e); }

private:
    Hwnd hwnd;
};

// A dialog with a least content size shows its children in a scroll area, in a content of at least
// that size.
void placeScrolledContent(WindowRecord& rec, NativeWindow& nw) {
    // The scroll area is built on the first call and found again as a direct child on later ones,
    // which only resize it.
    auto* area = nw.widget->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    if (!area) {
        area = new QScrollArea(nw.widget);
        area->setFrameShape(QFrame::NoFrame);
        area->setAccessibleName(toQt(rec.text));
        auto* inner = new QWidget();
        for (Hwnd k : rec.children) {
            NativeWindow* cn = nativeOf(k);
            if (!cn || !cn->widget || cn->widget->isWindow()) continue;
            // setParent hides a widget, so its state is noted first. isHidden is asked rather than
            // isVisible, which is also false for a shown control in a dialog not yet on screen.
            const bool shown = !cn->widget->isHidden();
            cn->widget->setParent(inner);
            cn->widget->setVisible(shown);
        }
        area->setWidget(inner);
        // Controls created from now on get the inner widget as their Qt parent, because
        // createNative reads content.
        nw.content = inner;
        area->show();
    }
    const int width = rec.pos.cx, height = rec.pos.cy;
    area->setGeometry(0, 0, width, height);
    // With a least size of 600 by 400, a dialog of 500 by 450 gets an inner widget of 600 by 450
    // and scrolls sideways.
    area->widget()->resize(std::max(width, rec.leastCx), std::max(height, rec.leastCy));
}

// applyGeometry calls this again for most windows it places, so the whole tree below rec follows.
void placeChildren(WindowRecord& rec) {
    for (Hwnd k : rec.children) {
        if (WindowRecord* c = windowRecord(k)) applyGeometry(*c);
    }
}

// The client fills the frame's area but for the scroll bars along the right and bottom edges.
void layoutFrame(WindowRecord& frame, int width, int height) {
    // width and height are the client's, and the bars lie just outside them: at 800 by 600 the
    // vertical bar starts at x 800 and the horizontal one at y 600. Other children are left where
    // they are.
    const int sb = scrollBarExtent();
    for (Hwnd k : frame.children) {
        WindowRecord* c = windowRecord(k);
        NativeWindow* cn = c ? nativeOf(*c) : nullptr;
        if (!cn || !cn->widget) continue;
        if (c->id == FID_VERTSCROLL) {
            cn->widget->setGeometry(width, 0, sb, height);
        } else if (c->id == FID_HORZSCROLL) {
            cn->widget->setGeometry(0, height, width, sb);
        } else if (k == frame.client || c->id == FID_CLIENT) {
            cn->widget->setGeometry(0, 0, width, height);
        }
    }
}

void setHwndProperty(QWidget* w, Hwnd hwnd) { w->setProperty(HWND_PROPERTY, QVariant::fromValue(qulonglong(hwnd))); }

// Only entry fields report focus changes: the owner gets WM_CONTROL with the field's id and the
// code.
void notifyEntryFocus(Hwnd hwnd, uint16_t code) {
    WindowRecord* rec = windowRecord(hwnd);
    if (rec && rec->wclass == WindowClass::Entry) send(rec->owner, WM_CONTROL, mpFromShorts(rec->id, code), hwnd);
}

void showTopLevel(WindowRecord& rec, NativeWindow& nw, bool show) {
    QWidget* w = nw.widget;
    if (!show) {
        w->hide();
        return;
    }
    if (rec.wclass == WindowClass::Dialog) {
        // Set before show(), since Qt applies a change of modality only when the window is next
        // shown.
        w->setWindowModality(rec.modal ? Qt::ApplicationModal : Qt::NonModal);
        // An owned dialog stays above its owner's window (without Qt owning the dialog).
        NativeWindow* owner = rec.owner != HWND_DESKTOP ? nativeOf(rec.owner) : nullptr;
        QWidget* ownerWindow = owner && owner->widget ? owner->widget->window() : nullptr;
        if (ownerWindow && ownerWindow != w && ownerWindow->isVisible()) {
            // winId() makes Qt create the native window now; without it windowHandle() could still
            // be null and the owner link would be skipped.
            w->winId();
            if (w->windowHandle() && ownerWindow->windowHandle()) {
                w->windowHandle()->setTransientParent(ownerWindow->windowHandle());
            }
        }
    }
    w->show();
    // Its borders are known once shown: the whole window stays inside the screen.
    if (const QRect inside = insideArea(w->geometry(), w); inside != w->geometry()) w->setGeometry(inside);
    w->raise();
    w->activateWindow();
    // A frame shown for the first time paints its client.
    if (rec.wclass == WindowClass::Frame && rec.client) invalidateWindow(rec.client);
}

}  // namespace

// Walks up from an inner part, such as the line edit of a combination box, to the widget that
// carries a handle. A property of 0 counts as none. The walk stops at the window, so a separate
// window does not resolve to its Qt parent.
Hwnd hwndOfWidget(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(HWND_PROPERTY);
        if (v.isValid() && v.toULongLong() != 0) return Hwnd(v.toULongLong());
        if (w->isWindow()) break;
    }
    return 0;
}

int menuBarHeight(const NativeWindow& nw) {
    auto* mw = qobject_cast<QMainWindow*>(nw.widget.data());
    // menuWidget() is used because menuBar() would create a bar on a frame that has none.
    if (!mw || !mw->menuWidget()) return 0;
    // The size hint is available before the bar has been laid out, when its actual height is not
    // yet right.
    return mw->menuWidget()->sizeHint().height();
}

// Returns the window's image, replacing it first if the record's size or the screen density
// changed. In that case the running painter is ended, so callers must not keep a painter across
// this call.
QImage& canvasOf(NativeWindow& nw, const WindowRecord& rec) {
    const int w = std::max(1, rec.pos.cx), h = std::max(1, rec.pos.cy);
    const qreal dpr = nw.widget ? nw.widget->devicePixelRatioF() : 1.0;
    // Rounds to the nearest device pixel: 101 logical pixels at a ratio of 1.5 make 152.
    const QSize device(int(w * dpr + 0.5), int(h * dpr + 0.5));
    if (nw.canvas.size() != device || nw.canvas.devicePixelRatio() != dpr) {
        // The painter draws into the old image and must be gone before that image is replaced.
        endCanvasPainter(nw);
        QImage fresh(device, QImage::Format_RGB32);
        fresh.setDevicePixelRatio(dpr);
        QColor background = rec.wclass == WindowClass::Dialog && nw.widget
                                ? nw.widget->palette().color(QPalette::Window)
                                : QColor(QRgb(0xFF000000u | colorRgb(CLR_BACKGROUND)));
        fresh.fill(background);
        // What was drawn stays at the bottom left, where the window layer's origin is.
        if (!nw.canvas.isNull()) {
            QPainter p(&fresh);
            // Growing from height 200 to 300 puts the old picture at y 100; shrinking gives a
            // negative y and cuts off its top rows.
            p.drawImage(QPointF(0, h - nw.canvas.deviceIndependentSize().height()), nw.canvas);
        }
        nw.canvas = fresh;
    }
    return nw.canvas;
}

// Writes the record's y-up place into Qt by one of four rules: frame, other top-level window,
// direct child of a frame, or child of any other window. The applying flag stops the Qt events
// this causes from being taken for the user's moves; children have flags of their own.
void applyGeometry(WindowRecord& rec) {
    NativeWindow* nw = nativeOf(rec);
    if (!nw || !nw->widget || nw->applying) return;
    const WindowPos& p = rec.pos;
    nw->applying = true;
    if (rec.wclass == WindowClass::Frame) {
        if (p.cx > 0 && p.cy > 0) {
            const int sb = scrollBarExtent();
            const int width = p.cx + (windowFromId(rec.hwnd, FID_VERTSCROLL) ? sb : 0);
            const int area = p.cy + (windowFromId(rec.hwnd, FID_HORZSCROLL) ? sb : 0);
            // A client of 800 by 600 with a 16 pixel vertical bar and a menu bar 25 high needs an
            // inner window size of 816 by 625.
            const int height = area + menuBarHeight(*nw);
            nw->widget->setGeometry(insideArea(topLevelRect(p, width, height), nw->widget));
            // Called directly because Qt sends no resize event to the area when its size stays the
            // same, and may send one later for a hidden window.
            layoutFrame(rec, p.cx, p.cy);
            if (WindowRecord* client = windowRecord(rec.client)) placeChildren(*client);
        }
    } else if (isTopLevel(rec)) {
        if (p.cx > 0 && p.cy > 0) nw->widget->setGeometry(insideArea(topLevelRect(p, p.cx, p.cy), nw->widget));
        if (rec.wclass == WindowClass::Dialog && (rec.leastCx > 0 || rec.leastCy > 0)) placeScrolledContent(rec, *nw);
        placeChildren(rec);
    } else if (WindowRecord* parent = windowRecord(rec.parent); parent && parent->wclass == WindowClass::Frame) {
        // The frame's layout decides where its client and scroll bars go, so their own recorded
        // positions are not used here.
        layoutFrame(*parent, parent->pos.cx, parent->pos.cy);
        placeChildren(rec);
    } else if (parent) {
        // A child of a client inside a frame takes the frame's height (the client follows the frame).
        int32_t ph = parent->pos.cy;
        if (WindowRecord* grand = windowRecord(parent->parent); grand && grand->wclass == WindowClass::Frame &&
                                                                 grand->client == parent->hwnd) {
            ph = grand->pos.cy;
        }
        // Matches the height placeScrolledContent gives the inner widget: in a dialog 300 high
        // with leastCy 400, a child at y 10 and 20 high goes to Qt y 370.
        if (parent->wclass == WindowClass::Dialog) ph = std::max(ph, parent->leastCy);
        int height = std::max(0, p.cy);
        // A combination box's height includes its list: the box itself keeps its own height at the top.
        if (rec.wclass == WindowClass::ComboBox) height = std::min(height, nw->widget->sizeHint().height());
        // The top is computed from the full p.cy even when height was cut: a combination box with
        // p.y 50 and p.cy 100 in a parent 300 high starts at y 150, and only its lower part is
        // dropped.
        nw->widget->setGeometry(p.x, ph - p.y - p.cy, std::max(0, p.cx), height);
        placeChildren(rec);
    }
    nw->applying = false;
}

// Builds the widget for a record and brings it in line with the record's state. The parent's
// widget must exist already, or a control becomes a window of its own.
void createNative(WindowRecord& rec) {
    auto* nw = new NativeWindow();
    nw->hwnd = rec.hwnd;
    nw->wclass = rec.wclass;
    // Stored before any widget is made, because applyGeometry and the event handlers reach the
    // NativeWindow through the record.
    rec.native = nw;
    WindowRecord* parent = windowRecord(rec.parent);
    NativeWindow* pn = parent ? nativeOf(*parent) : nullptr;
    QWidget* parentArea = pn ? pn->content.data() : nullptr;
    switch (rec.wclass) {
    case WindowClass::Frame: {
        auto* w = new FrameWindow(rec.hwnd);
        auto* area = new FrameArea(rec.hwnd);
        w->setCentralWidget(area);
        w->setWindowTitle(toQt(rec.text));
        nw->widget = w;
        nw->content = area;
        break;
    }
    case WindowClass::Dialog: {
        auto* w = new DialogWindow(rec.hwnd);
        w->setWindowTitle(toQt(rec.text));
        nw->widget = w;
        nw->content = w;
        break;
    }
    case WindowClass::Client: {
        auto* w = new CanvasWidget(rec.hwnd, parentArea);
        nw->widget = w;
        nw->content = w;
        break;
    }
    default:
        nw->widget = createControlWidget(rec, parentArea);
        break;
    }
    // Without a widget the NativeWindow stays attached, and the other functions here check for
    // that and do nothing.
    if (!nw->widget) return;
    setHwndProperty(nw->widget, rec.hwnd);
    nw->widget->setEnabled(rec.enabled);
    applyGeometry(rec);
    // Top-level windows stay hidden here, even if the record says visible; showTopLevel shows them
    // when changeNative gets CHANGED_VISIBLE.
    if (rec.wclass != WindowClass::Frame && rec.wclass != WindowClass::Dialog && !isTopLevel(rec)) {
        nw->widget->setVisible(rec.visible);
        // A group box goes below its siblings so that it does not cover the controls it surrounds.
        if (rec.wclass == WindowClass::GroupBox) nw->widget->lower();
    }
    if (rec.wclass != WindowClass::Frame && rec.wclass != WindowClass::Dialog && rec.wclass != WindowClass::Client) {
        syncControl(rec, CHANGED_TEXT | CHANGED_CONTROL);
    }
}

// Applies each change named by a bit in what. Several bits may come together, so order matters:
// text, menu and position are handled before visibility, and focus comes last, when the window may
// already be on screen.
void changeNative(WindowRecord& rec, uint32_t what) {
    NativeWindow* nw = nativeOf(rec);
    if (!nw || !nw->widget) return;
    QWidget* w = nw->widget;
    const bool top = rec.wclass == WindowClass::Frame || rec.wclass == WindowClass::Dialog;
    if (what & CHANGED_TEXT) {
        if (top) {
            w->setWindowTitle(toQt(rec.text));
        } else if (rec.wclass != WindowClass::Client) {
            syncControl(rec, CHANGED_TEXT);
        }
    }
    if (what & CHANGED_MENU) syncMenu(rec);
    if (what & CHANGED_ACCESSIBLE) {
        w->setAccessibleName(toQt(rec.accessibleName));
        w->setAccessibleDescription(toQt(rec.accessibleDescription));
    }
    if (what & CHANGED_POS) applyGeometry(rec);
    // A move refreshes the accessible table only if the client has columns; an accessibility
    // change does so even with none, so that an emptied table is passed on too.
    if (rec.wclass == WindowClass::Client && (what & (CHANGED_ACCESSIBLE | CHANGED_POS)) &&
        (!rec.table.columns.empty() || (what & CHANGED_ACCESSIBLE))) {
        syncAccessibleTable(*nw, rec);
    }
    if (what & CHANGED_CONTROL) syncControl(rec, CHANGED_CONTROL);
    if (what & CHANGED_ENABLED) w->setEnabled(rec.enabled);
    if (what & CHANGED_VISIBLE) {
        if (top || isTopLevel(rec)) {
            showTopLevel(rec, *nw, rec.visible);
        } else {
            w->setVisible(rec.visible);
        }
    }
    if (what & CHANGED_ZORDER) {
        w->raise();
        if (w->isWindow()) w->activateWindow();
    }
    if ((what & CHANGED_FOCUS) && !focusSyncing) {
        QWidget* target = w;
        // A frame hands the focus to its client, whose widget receives the keys.
        if (rec.wclass == WindowClass::Frame) {
            if (NativeWindow* c = nativeOf(rec.client); c && c->widget) target = c->widget;
        }
        // A widget gets the keyboard focus only once its window is active; a hidden window is not
        // activated.
        if (target->window()->isVisible()) target->window()->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
}

void destroyNative(WindowRecord& rec) {
    NativeWindow* nw = nativeOf(rec);
    if (!nw) return;
    // The painter works on the canvas inside the NativeWindow, so it has to end before that is
    // deleted.
    endCanvasPainter(*nw);
    // Cleared before hide(), so events set off by hiding the widget no longer find the
    // NativeWindow that is about to go.
    rec.native = nullptr;
    if (QWidget* w = nw->widget) {
        // Deleted later: the widget may be the one whose signal is being handled now.
        setHwndProperty(w, 0);
        w->hide();
        w->deleteLater();
    }
    delete nw;
}

// Needs the QApplication to exist, as it connects to its signal. Each focus change in Qt is turned
// into setFocus in the window layer plus the entry fields' notifications, losing before gaining.
void installFocusTracking() {
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        Hwnd from = hwndOfWidget(old), to = hwndOfWidget(now);
        // Equal handles mean the focus moved between parts of one control, or between widgets that
        // belong to no window.
        if (from == to) return;
        if (from) notifyEntryFocus(from, EN_KILLFOCUS);
        for (QWidget* p = now ? now->parentWidget() : nullptr; p; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(now);  // a control reached by keyboard comes into view
                break;
            }
        }
        // Checked again because the owner's handling of EN_KILLFOCUS may have destroyed the window
        // that was to get the focus.
        if (to && isWindow(to)) {
            focusSyncing = true;
            setFocus(to);
            focusSyncing = false;
            notifyEntryFocus(to, EN_SETFOCUS);
        }
    });
}

}  // namespace vrl::qt
