// Dialogs from templates: controls created from the template, WM_INITDLG, modal loops.
#include "ui/dialog.h"

#include <algorithm>

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/menu.h"

namespace vrl {

namespace {

// Builds dialog windows from resource templates, runs them modally and supplies their default
// message handling. loadDialog creates the frame and controls, attaches the procedure and sends
// WM_INITDLG; dialogBox wraps it with a ModalState and a nested message loop. dismissDialog finds
// that state by handle, stores the result and ends the loop, after which dialogBox destroys the
// window and returns the result. The two lists below are shared by these functions and belong to
// the window thread.
struct ModalState {
    Hwnd dialog = 0;
    LoopFrame frame;
    uint32_t result = DID_CANCEL;
};

// Points at locals of running dialogBox calls, so each entry must be removed before its call
// returns. modalHandles is separate: it lists just the dialogs that have reached the loop stage.
std::vector<ModalState*> modals;  // window thread
std::vector<Hwnd> modalHandles;

// Null means no modal call owns the handle, and dismissDialog then only hides the window.
ModalState* modalOf(Hwnd dialog) {
    for (ModalState* m : modals) {
        if (m->dialog == dialog) return m;
    }
    return nullptr;
}

// The name assistive technology gives a control: the template's, else for a list, entry field, spin
// button, scroll bar or combination box the text of its label (the static text on its left on the
// same row, else the one right above it).
std::string controlName(const DialogTemplate& tpl, const ControlTemplate& c) {
    if (c.name) return c.name;
    switch (c.wclass) {
    case WindowClass::ListBox:
    case WindowClass::Entry:
    case WindowClass::SpinButton:
    case WindowClass::ScrollBar:
    case WindowClass::ComboBox: break;
    default: return {};
    }
    const ControlTemplate* best = nullptr;
    int32_t bestDistance = 1 << 30;
    // Picks the nearest label, with y growing upwards. Labels above get 10000 added, so one on the
    // left with a gap of 10 (distance 10) beats one directly above with a gap of 2 (distance
    // 10002). On a tie the earlier template entry stays.
    for (const ControlTemplate& l : tpl.controls) {
        if (l.wclass != WindowClass::StaticText || l.text[0] == 0) continue;
        const bool sameRow = l.y < c.y + c.cy && c.y < l.y + l.cy;
        const bool sameColumn = l.x < c.x + c.cx && c.x < l.x + l.cx;
        int32_t distance = -1;
        if (sameRow && l.x + l.cx <= c.x + 4) distance = c.x - (l.x + l.cx);
        else if (sameColumn && l.y >= c.y + c.cy - 4) distance = 10000 + l.y - (c.y + c.cy);
        if (distance >= 0 && distance < bestDistance) {
            best = &l;
            bestDistance = distance;
        }
    }
    if (!best) return {};
    std::string name;
    // Drops the '~' marks, then trailing colons and spaces, so "~Name: " is read as "Name".
    for (const char* p = best->text; *p; ++p)
        if (*p != '~') name.push_back(*p);
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

Hwnd loadDialog(Hwnd parent, Hwnd owner, WindowProc proc, uint16_t templateId, MParam createParam) {
    const ResourceTables& t = resourceTables();
    const DialogTemplate* tpl = t.dialog ? t.dialog(templateId) : nullptr;
    if (!tpl) return 0;
    WindowSpec ds;
    ds.wclass = WindowClass::Dialog;
    ds.proc = nullptr;  // WM_CREATE is not the dialog's; its procedure starts with WM_INITDLG
    ds.parent = parent ? parent : HWND_DESKTOP;
    ds.owner = owner;
    ds.id = templateId;
    // Visibility is held back until WM_INITDLG has run, so the dialog isn't shown half filled; the
    // last step applies the template's flag.
    ds.style = tpl->style & ~WS_VISIBLE;
    ds.text = tpl->title;
    ds.cx = tpl->cx;
    ds.cy = tpl->cy;
    Hwnd dlg = createWindow(ds);
    WindowRecord* rec = windowRecord(dlg);
    if (!rec) return 0;
    rec->dialogId = templateId;
    for (const ControlTemplate& c : tpl->controls) {
        WindowSpec cs;
        cs.wclass = c.wclass;
        cs.parent = dlg;
        cs.owner = dlg;
        cs.id = c.id;
        cs.style = c.style;
        cs.text = c.text;
        cs.x = c.x;
        cs.y = c.y;
        cs.cx = c.cx;
        cs.cy = c.cy;
        // A control that can't be created is skipped and the rest still load. The name is set
        // after creation, so the backend has to be told about it separately.
        if (WindowRecord* made = windowRecord(createWindow(cs))) {
            made->accessibleName = controlName(*tpl, c);
            if (!made->accessibleName.empty()) uiBackend().changed(*made, CHANGED_CONTROL);
        }
    }
    // Centre over the owner (or the screen) before the procedure may place it itself.
    WindowPos screen = desktopSize();
    rec = windowRecord(dlg);
    // Uses the desktop size: a dialog 400 wide on a desktop 1024 wide starts at x = 312. A dialog
    // larger than the desktop is held at 0 instead of going negative.
    rec->pos.x = std::max(0, (screen.cx - tpl->cx) / 2);
    rec->pos.y = std::max(0, (screen.cy - tpl->cy) / 2);
    // Attached only now that all controls have been created, so WM_INITDLG can already reach them
    // by id.
    rec->proc = proc;
    uiBackend().changed(*rec, CHANGED_POS);
    if (proc) proc(dlg, WM_INITDLG, 0, createParam);
    // The answer to WM_INITDLG isn't looked at; a procedure refuses to open by destroying its
    // window, and that is what this detects.
    if (!isWindow(dlg)) return 0;
    if (tpl->style & WS_VISIBLE) showWindow(dlg, true);
    return dlg;
}

uint32_t dialogBox(Hwnd parent, Hwnd owner, WindowProc proc, uint16_t templateId, MParam createParam) {
    const ResourceTables& t = resourceTables();
    const DialogTemplate* tpl = t.dialog ? t.dialog(templateId) : nullptr;
    if (!tpl) return DID_ERROR;
    ModalState state;
    modals.push_back(&state);
    Hwnd dlg = loadDialog(parent, owner, proc, templateId, createParam);
    state.dialog = dlg;
    if (!dlg) {
        // The entry points at a local variable, so the failure path has to remove it as well.
        modals.erase(std::remove(modals.begin(), modals.end(), &state), modals.end());
        return DID_ERROR;
    }
    if (WindowRecord* rec = windowRecord(dlg)) rec->modal = true;
    // A dialog dismissed during WM_INITDLG has no loop to run.
    if (!state.frame.done) {
        modalHandles.push_back(dlg);
        showWindow(dlg, true);
        bringToTop(dlg);
        uiBackend().modalStarted(dlg, templateId);
        // Checked again because the dialog may have been dismissed or destroyed while it was shown
        // or announced to the backend; entering the loop then would leave nothing to end it.
        if (!state.frame.done && isWindow(dlg)) runModalLoop(state.frame);
        modalHandles.erase(std::remove(modalHandles.begin(), modalHandles.end(), dlg), modalHandles.end());
    }
    modals.erase(std::remove(modals.begin(), modals.end(), &state), modals.end());
    if (isWindow(dlg)) destroyWindow(dlg);
    // dismissDialog stored this, so it outlives the window. A dialog destroyed without being
    // dismissed reports the initial DID_CANCEL.
    return state.result;
}

// Never destroys the window, so a procedure may call it and go on using its handle; for a modal
// dialog dialogBox destroys it once the loop has returned.
void dismissDialog(Hwnd dialog, uint32_t result) {
    if (ModalState* m = modalOf(dialog)) {
        m->result = result;
        showWindow(dialog, false);
        endModalLoop(m->frame);
        return;
    }
    showWindow(dialog, false);
}

// Returns 0 when the handle has no window record.
uint16_t dialogTemplateId(Hwnd dialog) {
    WindowRecord* rec = windowRecord(dialog);
    return rec ? rec->dialogId : 0;
}

MResult defDlgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        return 0;
    case WM_COMMAND:
        // The button id itself becomes the result: DID_OK makes dialogBox return 1. Other command
        // ids are ignored here.
        if (shortLow(mp1) == DID_OK || shortLow(mp1) == DID_CANCEL) dismissDialog(hwnd, shortLow(mp1));
        return 0;
    case WM_CLOSE:
        // Sent as a command instead of dismissing directly, so a dialog procedure that handles
        // Cancel itself also sees a close.
        send(hwnd, WM_COMMAND, DID_CANCEL, mpFromShorts(CMDSRC_OTHER, 0));
        return 0;
    case WM_PAINT:
        return defWindowProc(hwnd, msg, mp1, mp2);
    default:
        return 0;
    }
}

// This is the live list, not a copy; it changes as modal dialogs start and end, so don't iterate
// over it across such a change.
const std::vector<Hwnd>& modalDialogs() { return modalHandles; }

}  // namespace vrl
