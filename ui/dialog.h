// Dialogs from templates, modal and modeless.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/window.h"

namespace vrl {

// One control of a dialog template; positions in pixels from the dialog's lower left corner.
struct ControlTemplate {
    WindowClass wclass = WindowClass::StaticText;
    uint16_t id = 0;
    const char* text = "";
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = WS_VISIBLE;
    const char* name = nullptr;  // what assistive technology calls it; null: its label's text
};

struct DialogTemplate {
    uint16_t id = 0;
    const char* title = "";
    int32_t cx = 0, cy = 0;
    uint32_t style = 0;    // FS_*
    std::vector<ControlTemplate> controls;
};

// Loads a dialog from its template: creates it hidden unless the template says visible, sends WM_INITDLG
// (mp2 = createParam); 0 when the template is missing or WM_INITDLG refused.
Hwnd loadDialog(Hwnd parent, Hwnd owner, WindowProc proc, uint16_t templateId, MParam createParam);
// Runs a dialog modally until dismissDialog; returns its result (DID_ERROR when it could not be loaded).
uint32_t dialogBox(Hwnd parent, Hwnd owner, WindowProc proc, uint16_t templateId, MParam createParam);
// Ends a modal dialog with a result, or hides a modeless one (which the caller then destroys).
void dismissDialog(Hwnd dialog, uint32_t result);
uint16_t dialogTemplateId(Hwnd dialog);
// Default dialog handling: Enter/OK and Cancel dismiss, WM_CLOSE is Cancel.
MResult defDlgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// The end of a modeless dialog's procedure: Close destroys the dialog, Destroy calls forget (its
// owner drops the handle), every other message goes to defDlgProc.
template <typename Forget>
MResult modelessDialogTail(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2, Forget forget) {
    switch (msg) {
    case WM_CLOSE:
        destroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        forget();
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

// The dialogs running modally now, innermost last (tests answer them).
const std::vector<Hwnd>& modalDialogs();

}  // namespace vrl
