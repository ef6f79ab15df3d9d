// The OK/Cancel error box of the interface fallback and the fatal start-up box; other boxes go
// through messageBox.
#pragma once

#include <functional>
#include <string>

#include "ui/types.h"

namespace vrl {

// Shows text with OK and Cancel and the error icon, titled "Vorlane/2"; MB_RESULT_OK or MB_RESULT_CANCEL.
// Without a backend of its own it is an error box through messageBox (a scripted answer of Cancel counts).
int okCancelBox(Hwnd owner, const char* text);
void setOkCancelBackend(std::function<int(Hwnd owner, const std::string& text)> backend);

// The fatal start-up error: the error icon and a single Cancel button, titled with the box title
// (boxTitle). Without a backend of its own it is an error box through messageBox.
void fatalBox(Hwnd owner, const char* text);
void setFatalBoxBackend(std::function<void(Hwnd owner, const std::string& title, const std::string& text)> backend);

}  // namespace vrl
