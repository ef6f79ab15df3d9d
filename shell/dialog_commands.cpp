// The main window's commands that open the dialogs.
#include "shell/dialog_commands.h"

#include "dialogs/control_panel.h"
#include "dialogs/ports_dialog.h"
#include "dialogs/preferences.h"
#include "dialogs/record_setup.h"
#include "dialogs/remote.h"
#include "dialogs/sysex.h"
#include "dialogs/utility.h"
#include "eventeditor/editor_state.h"
#include "eventeditor/insert_dialogs.h"
#include "eventeditor/step_play.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "shell/main_window.h"
#include "dialogs/file_manager.h"

namespace vrl {

namespace {

// Supplies the command handlers that open dialogs and connects them to the shell. Handlers for
// dialogs that other commands may need to reach open the window first and then record its handle
// with setCommandWindow; the rest run their dialog and record nothing. installDialogCommands puts
// the handlers in the command table and fills the shell hooks, through which the main display and
// the Song Editor reach the track editors.
void cmdOpen(Hwnd, uint16_t, MParam) {
    openFileManager();
    setCommandWindow(DLG_FILE_MANAGER, fileManager.window);
}

void cmdControlPanel(Hwnd, uint16_t, MParam) {
    openControlPanel();
    // The handle is read after the open call and overwrites the slot, so a dialog that was closed
    // and reopened replaces its old handle.
    setCommandWindow(DLG_CONTROL_PANEL, appWindows.controlPanel);
}

void cmdProgramChange(Hwnd client, uint16_t, MParam) { (void)runProgramChange(client); }

void cmdDataTrace(Hwnd, uint16_t, MParam) {
    openDataTrace();
    setCommandWindow(DLG_TRACE, appWindows.trace);
}

void cmdPreferences(Hwnd, uint16_t, MParam) {
    openPreferences();
    setCommandWindow(DLG_PREFERENCES, appWindows.preferences);
}

void cmdBulkDump(Hwnd, uint16_t, MParam) {
    openSysExDialog();
    setCommandWindow(DLG_SYSEX, appWindows.sysex);
}

void cmdRemoteSetup(Hwnd client, uint16_t, MParam) { runRemoteSetup(client); }

void cmdMidiPorts(Hwnd client, uint16_t, MParam) { runPortsDialog(client); }

void trackDialog(uint16_t dialogId, int track) { (void)runTrackDialog(dialogId, track); }

void trackEditor(int track, int32_t firstMeasure, int32_t lastMeasure, Hwnd owner) {
    // Measure numbers must fit 16 bits, like the transport's own counters; 65537 would arrive as
    // 1.
    openTrackEditor(track, static_cast<uint16_t>(firstMeasure), static_cast<uint16_t>(lastMeasure), owner);
}

}  // namespace

void installDialogCommands() {
    // Templates are registered before any handler that needs them can be reached.
    registerDialogTemplates();
    setCommandHandler(CMD_OPEN, cmdOpen);
    setCommandHandler(CMD_CONTROL_PANEL, cmdControlPanel);
    setCommandHandler(CMD_PROGRAM_CHANGE, cmdProgramChange);
    setCommandHandler(CMD_DATA_TRACE, cmdDataTrace);
    setCommandHandler(CMD_PREFERENCES, cmdPreferences);
    setCommandHandler(CMD_BULK_DUMP, cmdBulkDump);
    setCommandHandler(CMD_REMOTE_SETUP, cmdRemoteSetup);
    setCommandHandler(CMD_MIDI_PORTS, cmdMidiPorts);
    // Users of openTrackEditor and openEditors test for null, so until these lines run Track Edit
    // does nothing and the display marks no track as being edited.
    shellHooks.trackDialog = trackDialog;
    shellHooks.openTrackEditor = trackEditor;
    shellHooks.openEditors = openEditorMask;
    shellHooks.editorsUnsaved = editorsUnsaved;
    installEditorExtensions();
    applyStoredFont();
}

}  // namespace vrl
