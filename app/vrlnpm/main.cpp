// vrlnpm: the sequencer program on Qt Widgets.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "shell/dialog_commands.h"
#include "shell/startup.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it needs no display.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("vrlnpm %s\n", VRL_VERSION);
        return 0;
    }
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
