// The main window's commands: one table row per command id. A command without a handler is disabled
// in the menu; the dialogs' commands are set with setCommandHandler (installDialogCommands).
#include <cstring>
#include <vector>

#include "devlink/devlink.h"
#include "dialogs/file_manager.h"
#include "dialogs/record_setup.h"
#include "dialogs/window_song_sink.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/song_image.h"
#include "sequencer/transport.h"
#include "shell/main_window.h"
#include "settings/settings.h"
#include "shell/util_dialog.h"
#include "songeditor/song_editor.h"
#include "ui/window_ops.h"
#include "songfiles/song_file.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "platform/beep.h"

namespace vrl {

namespace {

// Routes menu and button commands to handlers through a table built on first use. Handlers test
// the transport state where it matters, then hand the work to the transport, recording, settings
// or window code. Rows can be replaced or added at run time by setCommandHandler, and
// enableBuiltCommands brings a whole menu into line with the table. A second list remembers dialog
// windows by template id, so that one command can reach a dialog that another opened, as the reset
// does with the file manager.
bool takeArmed() { return transport.standbyState != 0; }

void cmdSysReset(Hwnd client, uint16_t, MParam) {
    if (transport.transportMode != MODE_IDLE) return;
    // The question comes before anything is touched, so any answer but Yes leaves the song and its
    // file name as they were.
    if (unsavedWork() && messageBox('C', client, "Clear and reset Vorlane/2?") != MB_RESULT_YES) return;
    songModified = false;  // answered: the reset below is not to ask again
    sysReset();
    record.lastRecordMode = 0;
    // With the name emptied, the next cmdSave goes to the Open handler instead of writing the
    // cleared song over the old file.
    std::memset(songFile.fileName, 0, sizeof songFile.fileName);
    songFile.path.clear();
    invalidateWindow(client);
    if (appWindows.songEditor) post(appWindows.songEditor, WM_COMMAND, SE_REFRESH);
    // commandWindow returns 0 once the dialog is gone, so the message is posted only to a live
    // window; WM_INITDLG makes it run its set-up again.
    if (Hwnd fm = commandWindow(DLG_FILE_MANAGER)) post(fm, WM_INITDLG);
}

void cmdNotesOff(Hwnd, uint16_t, MParam) { notesOff(); }

void cmdRetake(Hwnd, uint16_t, MParam) {
    // standbyState is 1 while a take is armed and 2 during the count-off, so a press in either
    // stage is ignored and cannot start a second take.
    if (takeArmed() || isBusy()) return;
    retakeWithDialogs();
}

void cmdOverdub(Hwnd, uint16_t, MParam) {
    if (takeArmed() || isBusy()) return;
    takeWithDialogs(MODE_OVERDUB);
}

void cmdRecord(Hwnd, uint16_t, MParam) {
    if (takeArmed() || isBusy()) return;
    takeWithDialogs(MODE_RECORD);
}

void cmdPause(Hwnd, uint16_t, MParam) { togglePause(); }

// The body is empty, but the row still gives this id a non-null handler, which keeps
// enableBuiltCommands from disabling it.
void cmdFastFwd(Hwnd, uint16_t, MParam) {}

void cmdPlay(Hwnd, uint16_t, MParam) {
    // The engine's own posts (looping, fast-forward) come while busy; startPlay sorts them out.
    if (takeArmed()) return;
    startPlay();
}

void cmdSavePrefs(Hwnd, uint16_t, MParam) {
    // If the write fails, settingsChanged keeps its value and the changes still count as unsaved.
    if (saveSettings() == 0) {
        beepAside(75, 40);
        settingsChanged = 0;
    }
}

// Posted, not sent, so the close is handled after this command has returned.
void cmdExit(Hwnd client, uint16_t, MParam) { post(client, WM_CLOSE); }

void cmdSave(Hwnd client, uint16_t, MParam mp2) {
    if (songFile.fileName[0] != '\0') {
        (void)saveSong(windowSongSink());
        return;
    }
    // A song without a name goes to whatever handler CMD_OPEN has at this moment; before one is
    // installed the lookup gives null and nothing happens.
    if (CommandHandler open = commandHandler(CMD_OPEN)) open(client, CMD_OPEN, mp2);
}

void cmdMetronome(Hwnd, uint16_t, MParam) { setMetronome(!metronome.metronomeOn); }

void cmdMidiThru(Hwnd, uint16_t, MParam) {
    // The work is left to the Preferences window, which receives the same message as a click on
    // its control 304; without that window the command does nothing.
    if (appWindows.preferences) send(appWindows.preferences, WM_CONTROL, mpFromShorts(304, BN_CLICKED));
}

void cmdIndexDisplay(Hwnd client, uint16_t, MParam) {
    settings.indexDisplay = settings.indexDisplay ? 0 : 1;
    setMenuCheck(client, CMD_INDEX_DISPLAY, settings.indexDisplay != 0);
    settingsChanged = 1;
    // drawIndexCell draws nothing while the display is off, so the numbers already on screen need
    // a repaint to go away.
    invalidateWindow(client);
}

void cmdJumbo(Hwnd client, uint16_t, MParam) {
    Hwnd jumbo = appWindows.jumbo;
    if (!jumbo) return;
    mainWindow.jumboShown = !mainWindow.jumboShown;
    // drawMeasureAndTempo skips the jumbo window while it is hidden, so its numbers may be stale
    // and are refreshed before it is shown.
    setItemInt(jumbo, ID_JUMBO_MEASURE, transport.currentMeasure);
    setItemInt(jumbo, ID_JUMBO_SONG_MEASURES, transport.songMeasures);
    showWindow(jumbo, mainWindow.jumboShown);
    setMenuCheck(client, CMD_JUMBO, mainWindow.jumboShown);
    if (mainWindow.jumboShown) {
        bringToTop(jumbo);
        setFocus(jumbo);
    }
}

void cmdHelp(Hwnd, uint16_t command, MParam) {
    if (!mainWindow.helpInstance) return;
    // Four commands share this handler; CMD_GENERAL_HELP matches none of the tests and falls
    // through to HELP_MAIN.
    uint16_t panel = command == CMD_HELP_FOR_HELP ? HELP_HELP_FOR_HELP
                     : command == CMD_KEYS_HELP   ? HELP_KEYS
                     : command == CMD_HELP_INDEX  ? HELP_INDEX
                                                  : HELP_MAIN;
    uiBackend().showHelp(panel);
}

// The Song Editor's Track Edit reaches the Track Event Editor through the shell's hook.
void openEditorFromSongEditor(int track, int32_t first, int32_t last, Hwnd owner) {
    if (shellHooks.openTrackEditor) shellHooks.openTrackEditor(track, first, last, owner);
}

void cmdSongEditor(Hwnd, uint16_t, MParam) {
    songEditorHooks.openTrackEditor = openEditorFromSongEditor;
    // The hook is looked up at each call, and a missing one reads as mask 0, meaning no track is
    // open in an editor.
    songEditorHooks.openEditors = [] { return shellHooks.openEditors ? shellHooks.openEditors() : uint16_t(0); };
    (void)openSongEditor();
}

void cmdSongEditorClosed(Hwnd, uint16_t, MParam) { closeSongEditor(); }

void cmdProductInfo(Hwnd client, uint16_t, MParam) {
    (void)dialogBox(HWND_DESKTOP, client, infoDisplayMsgProc, DLG_PRODUCT_INFO, DLG_PRODUCT_INFO);
}

struct CommandRow {
    uint16_t id;
    CommandHandler handler;
};

// Callers get the live vector, and adding a row may move its storage, so do not keep a reference
// to a row across setCommandHandler.
std::vector<CommandRow>& table() {
    static std::vector<CommandRow> rows = {
        {BTN_SYS_RESET, cmdSysReset},
        {CMD_NEW, cmdSysReset},
        {BTN_NOTES_OFF, cmdNotesOff},
        {BTN_RETAKE, cmdRetake},
        {BTN_OVERDUB, cmdOverdub},
        {BTN_RECORD, cmdRecord},
        {BTN_PAUSE, cmdPause},
        {BTN_FASTFWD, cmdFastFwd},
        {BTN_PLAY, cmdPlay},
        {CMD_SAVE, cmdSave},
        {CMD_SAVE_PREFS, cmdSavePrefs},
        {CMD_EXIT, cmdExit},
        {CMD_METRONOME, cmdMetronome},
        {CMD_MIDI_THRU, cmdMidiThru},
        {CMD_INDEX_DISPLAY, cmdIndexDisplay},
        {CMD_JUMBO, cmdJumbo},
        {CMD_HELP_FOR_HELP, cmdHelp},
        {CMD_GENERAL_HELP, cmdHelp},
        {CMD_KEYS_HELP, cmdHelp},
        {CMD_HELP_INDEX, cmdHelp},
        {CMD_PRODUCT_INFO, cmdProductInfo},
        {CMD_SONG_EDITOR, cmdSongEditor},
        {CMD_SONG_EDITOR_CLOSED, cmdSongEditorClosed},
        // Set with setCommandHandler by the windows they open: CMD_OPEN (file manager 1100),
        // CMD_CONTROL_PANEL (1200), CMD_BULK_DUMP (1300), CMD_DATA_TRACE (2000), CMD_REMOTE_SETUP (3100),
        // CMD_PROGRAM_CHANGE (1600), CMD_PREFERENCES (1400).
    };
    return rows;
}

// Modeless dialogs the commands keep one of, by template id.
struct DialogSlot {
    uint16_t id;
    Hwnd hwnd;
};
// Slots are not removed when a dialog closes; the stored handle may be stale and is checked in
// commandWindow.
std::vector<DialogSlot> slots;

}  // namespace

CommandHandler commandHandler(uint16_t command) {
    for (const CommandRow& r : table()) {
        if (r.id == command) return r.handler;
    }
    return nullptr;
}

void setCommandHandler(uint16_t command, CommandHandler handler) {
    bool found = false;
    for (CommandRow& r : table()) {
        if (r.id == command) {
            r.handler = handler;
            found = true;
        }
    }
    if (!found) table().push_back({command, handler});
    // Before the frame exists there is no menu to change; enableBuiltCommands applies the table
    // later. Passing a null handler disables the item.
    if (mainWindow.frame) setMenuItemEnabled(mainWindow.frame, command, handler != nullptr);
}

Hwnd commandWindow(uint16_t dialogId) {
    for (DialogSlot& s : slots) {
        if (s.id == dialogId) return isWindow(s.hwnd) ? s.hwnd : 0;
    }
    return 0;
}

void setCommandWindow(uint16_t dialogId, Hwnd hwnd) {
    for (DialogSlot& s : slots) {
        if (s.id == dialogId) {
            s.hwnd = hwnd;
            return;
        }
    }
    slots.push_back({dialogId, hwnd});
}

// Walks the menu tree: separators and items with a submenu are not enabled or disabled themselves,
// but the recursion reaches the items below them.
void enableBuiltCommands(Hwnd frame, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& m : items) {
        if (m.id && !(m.flags & MIS_SEPARATOR) && m.items.empty()) {
            setMenuItemEnabled(frame, m.id, commandHandler(m.id) != nullptr);
        }
        enableBuiltCommands(frame, m.items);
    }
}

}  // namespace vrl
