// The clipboard window (dialog 2300): the clipboard's records as lines. Window thread.
#include "eventeditor/block_ops.h"
#include "ui/app_windows.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/window.h"
#include "ui/window_ops.h"

namespace vrl {

MResult E2MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

void ensureClipboardWindow() {
    if (editorShared.clipboardWindow && isWindow(editorShared.clipboardWindow)) return;
    editorShared.clipboardWindow = loadDialog(HWND_DESKTOP, appWindows.main, E2MsgProc, DLG_CLIPBOARD, 0);
}

void showClipboardWindow(bool show) {
    ensureClipboardWindow();
    const Hwnd w = editorShared.clipboardWindow;
    if (!w) return;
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
