// The main window's commands reach the dialogs once they are installed.
#include "shell/dialog_commands.h"

#include "dialog_fixture.h"
#include "dialogs/utility.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "shell/main_window.h"
#include "dialogs/file_manager.h"

namespace vrl::test {

namespace {

using DialogCommandsTest = DialogFixture;

// Commands go through the handler looked up by number, so a command left out of the installation
// shows up as a null handler before it is called. Running the same handler again must yield the
// same window, which rules out a second copy of the dialog.
TEST_F(DialogCommandsTest, CommandsOpenTheirDialogsOnce) {
    installDialogCommands();
    struct Case {
        uint16_t command;
        // A function rather than a stored handle: the window exists only once the command has run,
        // so it is looked up again after each call.
        Hwnd (*window)();
    };
    const Case cases[] = {{CMD_OPEN, [] { return fileManager.window; }},
                          {CMD_CONTROL_PANEL, [] { return appWindows.controlPanel.load(); }},
                          {CMD_DATA_TRACE, [] { return appWindows.trace.load(); }},
                          {CMD_PREFERENCES, [] { return appWindows.preferences.load(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandHandler h = commandHandler(c.command);
        ASSERT_NE(h, nullptr);
        h(appWindows.main, c.command, 0);
        Hwnd first = c.window();
        EXPECT_NE(first, 0u);
        EXPECT_TRUE(isWindowVisible(first));
        h(appWindows.main, c.command, 0);
        EXPECT_EQ(c.window(), first) << "a second command brings the same dialog to the front";
    }
    EXPECT_EQ(commandWindow(DLG_FILE_MANAGER), fileManager.window);

    // The modal dialogs are not looked up as windows; the backend's script notes their template
    // ids instead, so the final comparison covers both which dialogs ran and in what order.
    std::vector<uint16_t> modals;
    backend->modalScript = [&](Hwnd, uint16_t id) { modals.push_back(id); };
    commandHandler(CMD_PROGRAM_CHANGE)(appWindows.main, CMD_PROGRAM_CHANGE, 0);
    ASSERT_NE(shellHooks.trackDialog, nullptr);
    shellHooks.trackDialog(DLG_TRACK_NAME, 3);
    EXPECT_EQ(modals, (std::vector<uint16_t>{DLG_PROGRAM_CHANGE, DLG_TRACK_NAME}));
}

}  // namespace

}  // namespace vrl::test
