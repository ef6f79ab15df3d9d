// What assistive technology calls each control of every dialog: lists, entry fields, spin buttons,
// scroll bars and combination boxes after their labels (or a name of their own), buttons by their text.
#include "resources/resource_ids.h"
#include "tests/dialogs/dialog_fixture.h"

namespace vrl::test {
namespace {

// Loads dialogs on the headless window system and reads the accessible name stored in each
// control's window record. The first test walks every child of the listed dialogs and asks only
// that a name exists, while the second compares chosen controls with the exact wording expected.
// Both destroy a dialog before loading the next one.
class AccessibleNames : public DialogFixture {};

TEST_F(AccessibleNames, EveryControlOfEveryDialogHasAName) {
    for (uint16_t id : {DLG_FILE_MANAGER, DLG_CONTROL_PANEL, DLG_SYSEX, DLG_PREFERENCES, DLG_RECORD_SETUP,
                        DLG_PROGRAM_CHANGE, DLG_STANDBY, DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACE,
                        DLG_TRACK_EDITOR, DLG_CLIPBOARD, DLG_REMOTE, DLG_TRACK_SIZE, DLG_COLOURS}) {
        const Hwnd dlg = loadDialog(HWND_DESKTOP, 0, nullptr, id, 0);
        // Fatal, because the next lines read the dialog's record; the id tells which dialog
        // failed.
        ASSERT_NE(dlg, 0u) << id;
        const WindowRecord* d = windowRecord(dlg);
        for (Hwnd child : d->children) {
            const WindowRecord* c = windowRecord(child);
            SCOPED_TRACE(testing::Message() << "dialog " << id << " control " << c->id);
            switch (c->wclass) {
                case WindowClass::ListBox:
                case WindowClass::Entry:
                case WindowClass::SpinButton:
                case WindowClass::ScrollBar:
                case WindowClass::ComboBox: EXPECT_FALSE(c->accessibleName.empty()); break;
                case WindowClass::PushButton:
                case WindowClass::CheckBox:
                // The braces give `letters` a scope of its own; without them the jump to the
                // default label would cross its initialization, which C++ rejects. A button
                // reading "Play" passes by its text, whereas one reading ">" passes only with an
                // accessible name.
                case WindowClass::RadioButton: {
                    // A text of letters names the button; a glyph needs a name of its own.
                    const bool letters = std::any_of(c->text.begin(), c->text.end(), ::isalpha);
                    EXPECT_TRUE(letters || !c->accessibleName.empty()) << "\"" << c->text << "\"";
                    break;
                }
                // Controls of other classes, such as plain labels, are not checked.
                default: break;
            }
        }
        destroyWindow(dlg);
    }
}

TEST_F(AccessibleNames, ControlsAreNamedAfterTheirLabels) {
    const struct {
        uint16_t dialog, control;
        const char* name;
    } cases[] = {
        {DLG_TRACK_CHANNEL, 259, "Channel number"},
        {DLG_PROGRAM_CHANGE, 257, "Program/Voice#"},
        {DLG_PROGRAM_CHANGE, 261, "To Channel"},
        {DLG_TRACK_EDITOR, 117, "Event list"},
        {DLG_TRACK_EDITOR, 139, "Play block"},
        {DLG_TRACK_EDITOR, 140, "Stop block"},
        {DLG_CLIPBOARD, 148, "Clipboard"},
        {DLG_CONTROL_PANEL, 291, "Tempo"},
        {DLG_CONTROL_PANEL, 131, "Velocity Adj."},
        {DLG_CONTROL_PANEL, 287, "Meter"},
        {DLG_CONTROL_PANEL, 258, "TimeBase"},
        {DLG_CONTROL_PANEL, 310, "Start measure"},
        {DLG_CONTROL_PANEL, 113, "Play"},
        {DLG_CONTROL_PANEL, 501, "Track 1 active"},
        {DLG_TRACE, 125, "Trace"},
        {DLG_SYSEX, 260, "Track"},
        {DLG_SYSEX, 256, "Dump Request"},
        {DLG_RECORD_SETUP, 261, "Measures"},
        {DLG_RECORD_SETUP, 262, "Repeats"},
    };
    // Each row loads its dialog afresh, even when the row before used the same one, so no row
    // depends on another.
    for (const auto& c : cases) {
        const Hwnd dlg = loadDialog(HWND_DESKTOP, 0, nullptr, c.dialog, 0);
        const WindowRecord* r = windowRecord(windowFromId(dlg, c.control));
        // Stops here when the dialog has no control of that id, since the next line reads through
        // the pointer.
        ASSERT_NE(r, nullptr) << c.dialog << " " << c.control;
        EXPECT_EQ(r->accessibleName, c.name);
        destroyWindow(dlg);
    }
}

}  // namespace
}  // namespace vrl::test
