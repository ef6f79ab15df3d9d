// vrlnpm: the sequencer program on Qt Widgets.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "dialogs/dialog_commands.h"
#include "resources/resources.h"
#include "shell/startup.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrlnpm"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane/2"));
    QApplication::setDesktopFileName(QStringLiteral("vrlnpm"));
    vrl::installQtBackend();
    vrl::StartupOptions options;
    // The dialogs' commands join the main window once start-up has loaded the settings.
    options.beforeLoop = [] { vrl::installDialogCommands(); };
    int rc = vrl::runProgram(argc, argv, options);
    vrl::uninstallQtBackend();
    return rc;
}
