// Message boxes and the OK/Cancel box on Qt, callable from any thread.
#pragma once

#include <string>

#include "ui/types.h"

namespace vrl {

// Makes messageBox and okCancelBox show QMessageBoxes.
void installQtMessageBoxes();

// Shows a box of a kind ('I', 'W', 'C', 'E'; 'K' the OK/Cancel error box) and returns the button's
// result (1 OK, 2 Cancel, 6 Yes, 7 No). From another thread it runs on the GUI thread while the caller waits.
int qtMessageBox(char kind, Hwnd owner, const std::string& title, const std::string& text);

}  // namespace vrl
