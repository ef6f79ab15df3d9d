// Hooks the dialogs and the file manager into the main window's commands.
#pragma once

namespace vrl {

// Registers the dialog templates (after registerResources), sets the command handlers of Open,
// Controls Main, Send program change, Data Trace and User preferences and the track-table dialogs,
// and applies the stored display font. Window thread, at start-up before the main window exists.
void installDialogCommands();

}  // namespace vrl
