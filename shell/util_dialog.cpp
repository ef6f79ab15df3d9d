// The product information and the jumbo measure display.
#include "shell/util_dialog.h"

#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/transport.h"
#include "shell/main_window.h"
#include "settings/settings.h"
#include "ui/window_ops.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace vrl {

namespace {

constexpr int DATA_DIALOG_ID = 0;

void initJumbo(Hwnd hwnd) {
    appWindows.jumbo = hwnd;
    for (uint16_t id : {ID_JUMBO_MEASURE, ID_JUMBO_OF, ID_JUMBO_SONG_MEASURES}) {
        setControlFont(windowFromId(hwnd, id), id == ID_JUMBO_OF ? "24.Helvetica" : "60.Helvetica Bold");
    }
    setItemInt(hwnd, ID_JUMBO_MEASURE, transport.currentMeasure);
    setItemInt(hwnd, ID_JUMBO_SONG_MEASURES, transport.songMeasures);
}

}  // namespace

MResult infoDisplayMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    uint16_t dialog = uint16_t(windowData(hwnd, DATA_DIALOG_ID));
    switch (msg) {
    case WM_INITDLG:
        // The jumbo display comes with its menu command (4352) as creation parameter, the others with their id.
        setWindowData(hwnd, DATA_DIALOG_ID, mp2 == CMD_JUMBO ? DLG_JUMBO : mp2);
        if (mp2 == CMD_JUMBO || mp2 == DLG_JUMBO) initJumbo(hwnd);
        return 0;
    case WM_COMMAND:
        if (dialog == DLG_PRODUCT_INFO && (shortLow(mp1) == ID_PRODUCT_OK || shortLow(mp1) == DID_OK ||
                                           shortLow(mp1) == DID_CANCEL)) {
            dismissDialog(hwnd, shortLow(mp1));
        }
        return 0;
    case WM_HELP:
        uiBackend().showHelp(dialog == DLG_JUMBO ? HELP_JUMBO : HELP_PRODUCT_INFO);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        // The jumbo display keeps its place once start-up has placed it.
        if (dialog == DLG_JUMBO && mainWindow.startupComplete) {
            keepWindowPos(settings.jumboPos, windowPos(hwnd));
            settingsChanged = 1;
        }
        return 0;
    case WM_CLOSE:
        if (dialog == DLG_JUMBO) {
            // Closing the display hides it, as the menu command does.
            if (mainWindow.jumboShown && mainWindow.client) {
                send(mainWindow.client, WM_COMMAND, CMD_JUMBO, mpFromShorts(CMDSRC_OTHER, 0));
            }
            return 0;
        }
        return defDlgProc(hwnd, msg, mp1, mp2);
    case WM_DESTROY:
        if (appWindows.jumbo == hwnd) appWindows.jumbo = 0;
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
