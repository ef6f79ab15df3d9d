// The OK/Cancel error box of the interface fallback; other boxes go through messageBox.
#pragma once

#include <functional>
#include <string>

#include "ui/types.h"

namespace vrl {

// Shows text with OK and Cancel and the error icon, titled "Vorlane/2"; MB_RESULT_OK or MB_RESULT_CANCEL.
// Without a backend of its own it is an error box through messageBox (a scripted answer of Cancel counts).
int okCancelBox(Hwnd owner, const char* text);
void setOkCancelBackend(std::function<int(Hwnd owner, const std::string& text)> backend);

}  // namespace vrl
