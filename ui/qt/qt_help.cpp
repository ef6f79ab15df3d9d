// The help window: a text browser over the program's HTML help pages, keyed by panel id.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

#include "ui/menu.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

QPointer<QTextBrowser> helpWindow;

QString pageOf(uint16_t panel) {
    const ResourceTables& tables = resourceTables();
    std::string page = tables.helpPage ? tables.helpPage(panel) : std::string();
    if (page.empty()) page = "<p>No help is available.</p>";
    return QString::fromStdString(page);
}

}  // namespace

void showHelpWindow(uint16_t panel) {
    if (!helpWindow) {
        helpWindow = new QTextBrowser();
        helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow->setWindowTitle(QStringLiteral("Vorlane/2"));
        helpWindow->setOpenLinks(false);
        helpWindow->resize(520, 420);
        // Opens in the middle of the screen's available area, as large as fits.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            helpWindow->resize(std::min(520, area.width()), std::min(420, area.height()));
            helpWindow->move(area.center() - QPoint(helpWindow->width() / 2, helpWindow->height() / 2));
        }
        // Links name other pages ("keys", "main"): only those are followed.
        QObject::connect(helpWindow.data(), &QTextBrowser::anchorClicked, helpWindow.data(), [](const QUrl& url) {
            const ResourceTables& tables = resourceTables();
            const uint16_t target = tables.helpPanel ? tables.helpPanel(url.toString().toStdString()) : 0;
            if (target != 0 && helpWindow) helpWindow->setHtml(pageOf(target));
        });
    }
    helpWindow->setHtml(pageOf(panel));
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}

void closeHelpWindow() { delete helpWindow.data(); }

}  // namespace vrl::qt
