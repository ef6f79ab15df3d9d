// The Qt backend on the offscreen platform: one QApplication for the test program, a fresh working
// folder per test, message boxes answered (and recorded) as they appear.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/beep.h"
#include "ui/backend.h"
#include "ui/qt/qt_backend.h"
#include "ui/window.h"

namespace vrl::test {

// Gives a test a live Qt event loop without a display and keeps modal message boxes from blocking
// it. SetUp starts a 30 ms timer whose ticks also run inside the loop of an open box;
// answerBoxes() then stores a ShownBox and clicks a button, so the call that opened the box
// returns. A test sets answer beforehand, drives the program with waitUntil() and reads boxes
// afterwards.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

class QtFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps a reference to argc and uses argv for its whole life, hence the
        // statics.
        static int argc = 1;
        static char name[] = "test_qt";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            new QApplication(argc, argv);
        }
    }

    void SetUp() override {
        char buf[4096];
        oldDir = ::getcwd(buf, sizeof buf) ? buf : "/";
        char tmpl[] = "/tmp/vrl-qt-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        runDir = dir + "/run";
        std::filesystem::create_directory(runDir);
        ::chmod(runDir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runDir.c_str(), 1);
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        setBeepSound(false);
        setBeepWaits(false);
        // Drops window state left by an earlier test before the backend is installed.
        resetWindowLayer();
        installQtBackend();
        answerer = new QTimer();
        QObject::connect(answerer, &QTimer::timeout, answerer, [this] { answerBoxes(); });
        answerer->start(30);
    }

    void TearDown() override {
        // The timer goes first, so no tick calls answerBoxes() while windows are being torn down.
        delete answerer;
        resetWindowLayer();
        flushDeletes();
        // Leaves the test folder before it is removed.
        [[maybe_unused]] int rc = ::chdir(oldDir.c_str());
        std::filesystem::remove_all(dir);
    }

    // Runs the Qt loop until pred holds; false after timeoutMs.
    static bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        // pred is tested before the clock, so a condition met during the last round still counts
        // as success.
        while (!pred()) {
            if (t.elapsed() > timeoutMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            usleep(2000);
        }
        return true;
    }

    // Widgets dropped with deleteLater go now.
    static void flushDeletes() {
        // processEvents() alone can leave deferred deletes pending, so they are sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Presses the button answer() names on every box that shows up, and records the box.
    void answerBoxes() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            // Marked before the click, since a later tick may find the box still visible and would
            // record it twice.
            box->setProperty("answered", true);
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            QMessageBox::StandardButton b = answer ? answer(boxes.back()) : QMessageBox::NoButton;
            // Without an answer the escape button is used; a button the box doesn't have gives
            // null and ends in reject().
            QAbstractButton* button = b != QMessageBox::NoButton ? box->button(b) : box->escapeButton();
            if (button) {
                button->click();
            } else {
                box->reject();
            }
        }
    }

    std::string oldDir, dir, runDir;
    QTimer* answerer = nullptr;
    std::vector<ShownBox> boxes;
    std::function<QMessageBox::StandardButton(const ShownBox&)> answer;
};

}  // namespace vrl::test
