// The font dialog on Qt: QFontDialog, modal to its owner's window.
#include <QFont>
#include <QFontDialog>
#include <QString>

#include "ui/font_dialog.h"
#include "ui/qt/font_dialog_qt.h"
#include "ui/qt/qt_internal.h"

namespace vrl {

namespace {

bool qtChooseFont(Hwnd owner, const char* title, FontChoice& choice) {
    QFont initial = qt::systemFont();
    // An empty family or a size of zero or less keeps the system font's value; bold and italic are
    // set either way.
    if (!choice.family.empty()) initial.setFamily(QString::fromStdString(choice.family));
    if (choice.pointSize > 0) initial.setPointSize(choice.pointSize);
    initial.setBold(choice.bold);
    initial.setItalic(choice.italic);
    QWidget* parent = nullptr;
    if (owner != 0 && owner != HWND_DESKTOP) {
        // A desktop owner, or one without a native widget, leaves the dialog without a parent.
        if (qt::NativeWindow* nw = qt::nativeOf(owner); nw && nw->widget) parent = nw->widget->window();
    }
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, parent, qt::toQt(title ? title : ""));
    // On cancel, choice still holds what the caller passed in.
    if (!ok) return false;
    choice.family = font.family().toStdString();
    // pointSize() is -1 for a font sized in pixels; 10 then keeps the stored size positive.
    choice.pointSize = font.pointSize() > 0 ? font.pointSize() : 10;
    choice.bold = font.bold();
    choice.italic = font.italic();
    return true;
}

}  // namespace

void installQtFontDialog() { setFontDialogBackend(qtChooseFont); }

}  // namespace vrl
