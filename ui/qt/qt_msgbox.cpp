// QMessageBox behind messageBox and okCancelBox; boxes of other threads are shown on the GUI thread.
#include "ui/qt/qt_msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "ui/msgbox.h"
#include "ui/ok_cancel_box.h"
#include "ui/qt/qt_internal.h"

namespace vrl {

namespace {

constexpr const char* BOX_TITLE = "Vorlane/2";

int resultOf(int button) {
    switch (button) {
    case QMessageBox::Yes: return MB_RESULT_YES;
    case QMessageBox::No: return MB_RESULT_NO;
    case QMessageBox::Cancel: return MB_RESULT_CANCEL;
    default: return MB_RESULT_OK;
    }
}

// GUI thread: the box, modal to its owner's window (or the whole program without one).
int showBox(char kind, Hwnd owner, const std::string& title, const std::string& text) {
    QWidget* parent = nullptr;
    if (owner != 0 && owner != HWND_DESKTOP) {
        if (qt::NativeWindow* nw = qt::nativeOf(owner); nw && nw->widget) parent = nw->widget->window();
    }
    // On the heap: the owner may go while the box is open, and takes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(qt::toQt(title));
    // The texts carry file names and user data: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(qt::toQt(text));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    switch (kind) {
    case 'C':
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case 'K':
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case 'F':  // the fatal start-up error: Cancel alone
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    default:
        box->setIcon(kind == 'I' ? QMessageBox::Information : kind == 'W' ? QMessageBox::Warning : QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    }
    const int button = box->exec();
    if (!box) return kind == 'C' || kind == 'K' ? MB_RESULT_CANCEL : MB_RESULT_OK;
    delete box.data();
    return resultOf(button);
}

}  // namespace

int qtMessageBox(char kind, Hwnd owner, const std::string& title, const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return kind == 'C' || kind == 'K' ? MB_RESULT_CANCEL : MB_RESULT_OK;
    if (QThread::currentThread() == app->thread()) return showBox(kind, owner, title, text);
    int result = kind == 'C' || kind == 'K' ? MB_RESULT_CANCEL : MB_RESULT_OK;
    QMetaObject::invokeMethod(
        app, [&] { result = showBox(kind, owner, title, text); }, Qt::BlockingQueuedConnection);
    return result;
}

void installQtMessageBoxes() {
    setMessageBoxBackend(qtMessageBox);
    setOkCancelBackend([](Hwnd owner, const std::string& text) { return qtMessageBox('K', owner, BOX_TITLE, text); });
    setFatalBoxBackend([](Hwnd owner, const std::string& title, const std::string& text) {
        (void)qtMessageBox('F', owner, title, text);
    });
}

}  // namespace vrl
