// vrlnpm: the sequencer program on Qt Widgets.
#include <QApplication>

#include "shell/dialog_commands.h"
#include "shell/startup.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrlnpm"));
    QApplication::setDesktopFileName(QStringLiteral("vrlnpm"));
    vrl::installQtBackend();
    vrl::StartupOptions options;
    // The dialogs' commands join the main window once start-up has loaded the settings.
    options.beforeLoop = [] { vrl::installDialogCommands(); };
    int rc = vrl::runProgram(argc, argv, options);
    vrl::uninstallQtBackend();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
