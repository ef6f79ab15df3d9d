// The data trace's part of UTILMsgProc (dialog 2000). Window thread.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

void traceStarted(Hwnd dlg);
void traceControl(Hwnd dlg, uint16_t id, uint16_t code);
void traceCommand(Hwnd dlg, uint16_t id);
// Done and closing: destroys the dialog and clears the trace flags and the trace-full flag.
void closeTrace(Hwnd dlg);
void traceDestroyed(Hwnd dlg);

}  // namespace vrl
