// What assistive technology calls each control of every dialog: lists, entry fields, spin buttons,
// scroll bars and combination boxes after their labels (or a name of their own), buttons by their text.
#include "tests/dialogs/dialog_fixture.h"

namespace vrl::test {
namespace {

class AccessibleNames : public DialogFixture {};

TEST_F(AccessibleNames, EveryControlOfEveryDialogHasAName) {
    for (uint16_t id : {1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2200, 2300, 3100, 3300, 3400}) {
        // Loaded directly by its number, without the function that opens the dialog in the
        // program, so the names must be there once loadDialog returns.
        const Hwnd dlg = loadDialog(HWND_DESKTOP, 0, nullptr, id, 0);
        // A dialog that fails to load ends the test here, since its record is read next.
        ASSERT_NE(dlg, 0u) << id;
        const WindowRecord* d = windowRecord(dlg);
        for (Hwnd child : d->children) {
            const WindowRecord* c = windowRecord(child);
            SCOPED_TRACE(testing::Message() << "dialog " << id << " control " << c->id);
            switch (c->wclass) {
                // These classes show contents or a position, not a caption, so an empty name would
                // leave them unnamed.
                case WindowClass::ListBox:
                case WindowClass::Entry:
                case WindowClass::SpinButton:
                case WindowClass::ScrollBar:
                case WindowClass::ComboBox: EXPECT_FALSE(c->accessibleName.empty()); break;
                case WindowClass::PushButton:
                case WindowClass::CheckBox:
                case WindowClass::RadioButton: {
                    // A text of letters names the button; a glyph needs a name of its own.
                    const bool letters = std::any_of(c->text.begin(), c->text.end(), ::isalpha);
                    // A button with the text Play passes without a name; one showing just a sign
                    // such as > needs one.
                    EXPECT_TRUE(letters || !c->accessibleName.empty()) << "\"" << c->text << "\"";
                    break;
                }
                default: break;
            }
        }
        // Destroyed before the next number, so one dialog is loaded at a time.
        destroyWindow(dlg);
    }
}

// The test above asks for some name; this one fixes the exact words for a choice of controls,
// looked up by dialog and control number.
TEST_F(AccessibleNames, ControlsAreNamedAfterTheirLabels) {
    const struct {
        uint16_t dialog, control;
        const char* name;
    } cases[] = {
        {1800, 259, "Channel number"},
        {1600, 257, "Program/Voice#"},
        {1600, 261, "To Channel"},
        {2200, 117, "Event list"},
        {2200, 139, "Play block"},
        {2200, 140, "Stop block"},
        {2300, 148, "Clipboard"},
        {1200, 291, "Tempo"},
        {1200, 131, "Velocity Adj."},
        {1200, 287, "Meter"},
        {1200, 258, "TimeBase"},
        {1200, 310, "Start measure"},
        {1200, 113, "Play"},
        {1200, 501, "Track 1 active"},
        {2000, 125, "Trace"},
        {1300, 260, "Track"},
        {1300, 256, "Dump Request"},
        {1500, 261, "Measures"},
        {1500, 262, "Repeats"},
    };
    for (const auto& c : cases) {
        const Hwnd dlg = loadDialog(HWND_DESKTOP, 0, nullptr, c.dialog, 0);
        const WindowRecord* r = windowRecord(windowFromId(dlg, c.control));
        // A control number missing from its dialog stops the test here, before the null record is
        // read.
        ASSERT_NE(r, nullptr) << c.dialog << " " << c.control;
        EXPECT_EQ(r->accessibleName, c.name);
        destroyWindow(dlg);
    }
}

}  // namespace
}  // namespace vrl::test
