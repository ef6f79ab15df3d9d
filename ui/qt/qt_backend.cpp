// The Qt backend: message loops over QEventLoop, the queue's wake-up descriptor, timers, screen and fonts.
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QPainter>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include "ui/backend.h"
#include "ui/draw.h"
#include "ui/font_dialog.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/ok_cancel_box.h"
#include "ui/qt/font_dialog_qt.h"
#include "ui/qt/qt_internal.h"
#include "ui/qt/qt_msgbox.h"

namespace vrl {

namespace {

// Messages dispatched in one go before Qt gets to paint and read input again.
constexpr int BATCH = 256;

class QtBackend : public UiBackend {
public:
    QtBackend() {
        context = new QObject();
        notifier = new QSocketNotifier(queueWakeFd(), QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, context, [this] { pump(); });
        timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [] { fireDueTimers(); });
    }
    ~QtBackend() override {
        if (waitOn) QApplication::restoreOverrideCursor();
        delete context;
    }

    void created(WindowRecord& rec) override { qt::createNative(rec); }
    void destroyed(WindowRecord& rec) override { qt::destroyNative(rec); }
    void changed(WindowRecord& rec, uint32_t what) override { qt::changeNative(rec, what); }

    void draw(WindowRecord& rec, const DrawOp& op) override {
        qt::NativeWindow* nw = qt::nativeOf(rec);
        if (!nw) return;
        // The canvas keeps its size while its painter is open (one presentation space).
        QImage& canvas = nw->painter ? nw->canvas : qt::canvasOf(*nw, rec);
        if (canvas.isNull()) return;
        if (!nw->painter) nw->painter = new QPainter(&canvas);
        // Coordinates are logical pixels; a canvas for a high-density screen has more device pixels.
        qt::paintOp(*nw->painter, int32_t(canvas.deviceIndependentSize().height() + 0.5), op, nw->painterState);
        nw->drawn = true;
    }

    void flush(WindowRecord& rec) override {
        qt::NativeWindow* nw = qt::nativeOf(rec);
        if (nw) qt::endCanvasPainter(*nw);
        if (nw && nw->drawn && nw->content) nw->content->update();
    }

    void runLoop(LoopFrame& frame) override {
        QEventLoop loop;
        frame.native = &loop;
        // Messages queued before this loop (a modal dialog opened from a message) go on in it.
        schedulePump();
        while (!frame.done) loop.exec();
        frame.native = nullptr;
    }

    void endLoop(LoopFrame& frame) override {
        if (frame.native) static_cast<QEventLoop*>(frame.native)->quit();
    }

    void timersChanged(int32_t dueInMs) override {
        if (dueInMs < 0) {
            timer->stop();
        } else {
            timer->start(dueInMs);
        }
    }

    FontMetrics fontMetrics(bool displayFont) override {
        QFontMetrics m(displayFont ? qt::displayQFont() : qt::systemFont());
        FontMetrics f;
        f.averageCharWidth = int16_t(m.averageCharWidth());
        f.maxBaselineExtent = int16_t(m.height());
        f.emInc = int16_t(m.horizontalAdvance(QLatin1Char('M')));
        f.maxDescender = int16_t(m.descent());
        return f;
    }

    WindowPos screenSize() override {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return UiBackend::screenSize();
        QRect r = s->availableGeometry();
        return {0, 0, r.width(), r.height()};
    }

    void setWaitPointer(bool on) override {
        if (on == waitOn) return;
        waitOn = on;
        if (on) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QApplication::restoreOverrideCursor();
        }
    }

    void showHelp(uint16_t panel) override { qt::showHelpWindow(panel); }
    void beep() override { QApplication::beep(); }

private:
    // Dispatches queued messages; another pump is kept pending while messages remain, so that a
    // message that runs a nested loop (a message box, a modal dialog) does not hold up the rest.
    void pump() {
        pumpPending = false;
        drainQueueWakeFd();
        for (int n = 0; n < BATCH; ++n) {
            if (queuedMessages() > 1) schedulePump();
            if (!dispatchOneMessage()) return;
        }
        if (queuedMessages() > 0) schedulePump();
    }

    void schedulePump() {
        if (pumpPending) return;
        pumpPending = true;
        QTimer::singleShot(0, context, [this] { pump(); });
    }

    QObject* context = nullptr;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
    bool pumpPending = false;
    bool waitOn = false;
};

QtBackend* installed = nullptr;

}  // namespace

void installQtBackend() {
    if (installed) return;
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window of the program carries its icon.
    if (const QImage& icon = qt::bitmapImage(resourceTables().programIcon); !icon.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    initWindowThread();
    installed = new QtBackend();
    setUiBackend(installed);
    qt::installFocusTracking();
    qt::installAccessibility();
    installQtMessageBoxes();
    installQtFontDialog();
}

void uninstallQtBackend() {
    if (!installed) return;
    setMessageBoxBackend(nullptr);
    setOkCancelBackend(nullptr);
    setFontDialogBackend(nullptr);
    qt::closeHelpWindow();
    setUiBackend(nullptr);
    delete installed;
    installed = nullptr;
}

QWidget* qtWidget(Hwnd hwnd) {
    qt::NativeWindow* nw = qt::nativeOf(hwnd);
    return nw ? nw->widget.data() : nullptr;
}

}  // namespace vrl
