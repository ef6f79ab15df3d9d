// The font dialog on Qt: QFontDialog, modal to the window thread.
#include <QFont>
#include <QFontDialog>
#include <QString>

#include "ui/cp850.h"
#include "ui/font_dialog.h"
#include "ui/qt/font_dialog_qt.h"

namespace vrl {

namespace {

bool qtChooseFont(Hwnd, const char* title, FontChoice& choice) {
    QFont initial;
    if (!choice.family.empty()) initial.setFamily(QString::fromStdString(choice.family));
    if (choice.pointSize > 0) initial.setPointSize(choice.pointSize);
    initial.setBold(choice.bold);
    initial.setItalic(choice.italic);
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, nullptr, QString::fromStdString(cp850ToUtf8(title)));
    if (!ok) return false;
    choice.family = font.family().toStdString();
    choice.pointSize = font.pointSize() > 0 ? font.pointSize() : 10;
    choice.bold = font.bold();
    choice.italic = font.italic();
    return true;
}

}  // namespace

void installQtFontDialog() { setFontDialogBackend(qtChooseFont); }

}  // namespace vrl
