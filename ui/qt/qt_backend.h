// The window layer on Qt 6 Widgets: windows, dialogs, controls, drawing, message boxes and help.
#pragma once

#include "ui/types.h"

class QWidget;

namespace vrl {

// Installs the Qt backend with its message box, OK/Cancel box and font dialog. Needs the
// QApplication; call on its thread, which becomes the window thread.
void installQtBackend();
// Drops the backend's hooks and its help window; call before the QApplication goes.
void uninstallQtBackend();

// The widget that shows a window (the top-level for frames and dialogs); null when there is none.
QWidget* qtWidget(Hwnd hwnd);

}  // namespace vrl
