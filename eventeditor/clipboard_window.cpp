// The clipboard window (dialog 2300): the clipboard's records as lines. Window thread.
#include "eventeditor/block_ops.h"

#include <algorithm>

#include "ui/app_windows.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/window.h"
#include "ui/window_ops.h"
#include "ui/window_record.h"

namespace vrl {

// Creates the clipboard window when it is needed, shows or hides it, and handles its messages.
// Hiding does not destroy the window, so the rows that copyBlock put in its list are still there
// when it is shown again. Closing it takes the same path as its hide button.
MResult E2MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

void ensureClipboardWindow() {
    // A stored handle whose window no longer exists is replaced by a newly loaded dialog.
    if (editorShared.clipboardWindow && isWindow(editorShared.clipboardWindow)) return;
    editorShared.clipboardWindow = loadDialog(HWND_DESKTOP, appWindows.main, E2MsgProc, DLG_CLIPBOARD, 0);
}

// The part of an editor the clipboard window must not cover: its controls right of the list.
Rect editorControls(Hwnd editor) {
    Rect r{};
    const WindowRecord* rec = windowRecord(editor);
    if (!rec) return r;
    for (Hwnd k : rec->children) {
        const WindowRecord* c = windowRecord(k);
        if (!c || c->id == ID_EDIT_LIST || !c->visible) continue;
        const Rect cr{c->pos.x, c->pos.y, c->pos.x + c->pos.cx, c->pos.y + c->pos.cy};
        if (r.xRight <= r.xLeft) {
            r = cr;
        } else {
            r = {std::min(r.xLeft, cr.xLeft), std::min(r.yBottom, cr.yBottom), std::max(r.xRight, cr.xRight),
                 std::max(r.yTop, cr.yTop)};
        }
    }
    return r;
}

void showClipboardWindow(bool show, Hwnd beside) {
    ensureClipboardWindow();
    const Hwnd w = editorShared.clipboardWindow;
    if (!w) return;
    // Shown beside the editor that asked, clear of its buttons.
    if (show && beside && isWindow(beside)) placeBeside(w, beside, editorControls(beside));
    showWindow(w, show);
    if (show) {
        bringToTop(w);
        setFocus(windowFromId(w, ID_CLIP_LIST));
    }
}

MResult E2MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
        case WM_INITDLG:
            if (appWindows.main) centreWindow(hwnd, appWindows.main);
            setControlFont(windowFromId(hwnd, ID_CLIP_LIST), "10.System Monospaced");
            return 0;
        case WM_HELP:
            uiBackend().showHelp(DLG_CLIPBOARD);
            return 0;
        case WM_COMMAND:
            if (shortLow(mp1) != ID_CLIP_HIDE) return 0;
            // The loop returns at the first editor that has a window; the direct hide below is
            // reached only when no editor has one.
            for (EditorState& e : editors) {
                if (e.window) {
                    // As a click on that editor's "Show Clipbrd", which hides the window in every editor.
                    if (editorShared.showClipboard) userClick(windowFromId(e.window, ID_EDIT_SHOW_CLIPBOARD));
                    return 0;
                }
            }
            showWindow(hwnd, false);
            editorShared.showClipboard = false;
            return 0;
        case WM_CLOSE:
            send(hwnd, WM_COMMAND, ID_CLIP_HIDE, mpFromShorts(CMDSRC_OTHER, 0));
            return 0;
        default: return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
