// Hooks the dialogs and the file manager into the main window's commands.
#pragma once

namespace vrl {

// Registers the dialog templates (after registerResources), sets the command handlers of Open,
// Controls Main, Send program change, Data Trace, User preferences, Bulk Dump/Restore and Remote
// Control setup and the track-table dialogs, makes Record and Overdub run their setup dialogs,
// and applies the stored display font. Window thread, at start-up before the main window exists.
void installDialogCommands();

}  // namespace vrl
