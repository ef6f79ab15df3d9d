// The templates of these dialogs: ids the procedures use, and a layout without overlaps or cut texts.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace vrl::test {

namespace {

// Checks the dialog templates as plain data, without opening a window. The two id lists drive a
// layout pass that compares every control with its dialog's edges, with the width its text needs
// and with the controls after it. A second pass looks up the control ids each dialog must contain,
// and the rest covers strings, help pages and the product information. A dialog added to a list is
// picked up by the layout pass, but its required ids have to be entered separately.
const uint16_t dialogIds[] = {DLG_FILE_MANAGER, DLG_CONTROL_PANEL, DLG_SYSEX, DLG_PREFERENCES, DLG_RECORD_SETUP,
                               DLG_PROGRAM_CHANGE, DLG_STANDBY, DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACE,
                               DLG_REMOTE, DLG_TRACK_SIZE, DLG_COLOURS};
// The Track Event Editor's insert chooser and insert dialogs (only the chooser has a help page).
const uint16_t insertIds[] = {DLG_INSERT_CHOOSER, DLG_INSERT_TRANSFER, DLG_INSERT_REST,    DLG_INSERT_PROGRAM,
                               DLG_INSERT_GENERIC, DLG_INSERT_TEXT,     DLG_INSERT_COMMAND, DLG_INSERT_INITIATE};

// The comparisons are strict, so controls that merely touch do not overlap: one at x 10 with width
// 50 ends at 60, and a neighbour starting at 60 is fine.
bool overlap(const ControlTemplate& a, const ControlTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// Shared edges count as inside, so a control may sit flush against the frame of its group box.
bool inside(const ControlTemplate& inner, const ControlTemplate& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

// A generous width for a text at the default font: 8 pixels a character, plus the box of a check box.
int32_t neededWidth(const ControlTemplate& c) {
    // A push button reading "Save" needs 4 * 8 + 16 = 48 pixels, a check box with the same text 4
    // * 8 + 24 = 56. The text must not be null, as strlen reads it.
    int32_t w = int32_t(std::strlen(c.text)) * 8;
    if (c.wclass == WindowClass::CheckBox || c.wclass == WindowClass::RadioButton) w += 24;
    if (c.wclass == WindowClass::PushButton) w += 16;
    return w;
}

TEST(DialogTemplates, ControlsStayInsideAndApart) {
    std::vector<uint16_t> ids(std::begin(dialogIds), std::end(dialogIds));
    ids.insert(ids.end(), std::begin(insertIds), std::end(insertIds));
    for (uint16_t id : ids) {
        const DialogTemplate* t = auxDialogTemplate(id);
        // Stops the test here, because everything below reads through the pointer.
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->id, id);
        for (size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate& a = t->controls[i];
            SCOPED_TRACE(testing::Message() << "dialog " << id << " control " << a.id << " \"" << a.text << "\"");
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            // The right and bottom edges may equal the dialog's size but not pass it.
            EXPECT_LE(a.x + a.cx, t->cx);
            EXPECT_LE(a.y + a.cy, t->cy);
            EXPECT_GE(a.cy, 20) << "tall enough for a line of text";
            // Group boxes and list boxes are left out of the width check; for every other class
            // the text has to fit the control.
            if (a.wclass != WindowClass::GroupBox && a.wclass != WindowClass::ListBox) {
                EXPECT_GE(a.cx, neededWidth(a)) << "text would be cut";
            }
            // Starting after i visits each pair once, which is why the group box test below has to
            // try both directions.
            for (size_t k = i + 1; k < t->controls.size(); ++k) {
                const ControlTemplate& b = t->controls[k];
                // A control wholly within a group box is meant to overlap it. One that sticks out
                // of the frame is not excused and fails the overlap check.
                bool grouped = (a.wclass == WindowClass::GroupBox && inside(b, a)) ||
                               (b.wclass == WindowClass::GroupBox && inside(a, b));
                if (grouped) continue;
                EXPECT_FALSE(overlap(a, b)) << "overlaps control " << b.id << " \"" << b.text << "\"";
            }
        }
    }
}

TEST(DialogTemplates, EveryIdTheProceduresUseIsThere) {
    struct Want {
        uint16_t dialog;
        std::vector<uint16_t> ids;
    };
    std::vector<uint16_t> panel = {291, 288, 307, 286, 131, 262, 287, 259, 258, 297, 298, 300, 301, 302, 305, 306,
                                   128, 310, 127, 130, 400, 500, 600, 113, 114, 122, 123, 124, 103};
    // Adds three ids for each of the 16 tracks, 401 to 416, 501 to 516 and 601 to 616; the ids
    // 400, 500 and 600 are already in the list above.
    for (uint16_t k = 1; k <= 16; ++k) {
        panel.push_back(uint16_t(400 + k));
        panel.push_back(uint16_t(500 + k));
        panel.push_back(uint16_t(600 + k));
    }
    const Want wants[] = {
        {DLG_FILE_MANAGER, {300, 301, 302, 303, 1, 257, 259, 101, 102, 124}},
        {DLG_CONTROL_PANEL, panel},
        {DLG_PREFERENCES, {125, 126, 266, 263, 304, 2010, 2020, 2050, 2060, 2030, 2040, 1, 2, 105}},
        {DLG_PROGRAM_CHANGE, {257, 261, 258, 262, 107}},
        {DLG_TRACK_CHANNEL, {259, 256, 262, 109}},
        {DLG_TRACK_NAME, {263, 260, 262, 110}},
        {DLG_TRACE, {264, 265, 266, 267, 268, 125, 270, 271, 111}},
        {DLG_TRACK_SIZE, {126, 127, 262, 129}},
        {DLG_COLOURS, {127, 128, 129, 130, 132, 133, 136, 137, 139}},
        {DLG_SYSEX, {256, 257, 258, 2, 104, 260}},
        {DLG_STANDBY, {260, 264, 266}},
        {DLG_REMOTE, {123, 124, 126, 128, 129, 130, 131, 132, 133, 134}},
        {DLG_INSERT_CHOOSER, {118, 119, 120, 121, 122, 123, 124, 125, 115, 126}},
        {DLG_INSERT_TRANSFER, {152, 153, 160, 151}},
        {DLG_INSERT_REST, {153, 161, 151}},
        {DLG_INSERT_PROGRAM, {153, 154, 162, 151}},
        {DLG_INSERT_GENERIC, {153, 154, 155, 156, 124, 125, 123, 163, 151}},
        {DLG_INSERT_TEXT, {121, 129, 130, 165, 151}},
        {DLG_INSERT_COMMAND, {126, 127, 128, 153, 154, 155, 156, 164, 151}},
        {DLG_INSERT_INITIATE,
         {201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 150, 166, 151}},
    };
    std::vector<uint16_t> setup = {261, 262, 263, 264, 106, 267};
    // Two blocks of 16 that follow each other without a gap: 268 to 283 and 284 to 299.
    for (uint16_t k = 0; k < 16; ++k) {
        setup.push_back(uint16_t(268 + k));
        setup.push_back(uint16_t(284 + k));
    }
    const DialogTemplate* recordSetup = auxDialogTemplate(DLG_RECORD_SETUP);
    ASSERT_NE(recordSetup, nullptr);
    for (uint16_t id : setup) {
        int found = 0;
        // Adds 1 for each match, so the count exposes a duplicate id as well as a missing one; a
        // lookup by id could not tell two controls with the same id apart.
        for (const ControlTemplate& c : recordSetup->controls) found += c.id == id;
        EXPECT_EQ(found, 1) << "dialog 1500 id " << id;
    }
    for (const Want& w : wants) {
        const DialogTemplate* t = auxDialogTemplate(w.dialog);
        ASSERT_NE(t, nullptr);
        for (uint16_t id : w.ids) {
            int found = 0;
            for (const ControlTemplate& c : t->controls) found += c.id == id;
            EXPECT_EQ(found, 1) << "dialog " << w.dialog << " id " << id;
        }
    }
    EXPECT_STREQ(auxDialogTemplate(DLG_CONTROL_PANEL)->title, "Vorlane/2 Main Control Panel");
    EXPECT_STREQ(auxDialogTemplate(DLG_FILE_MANAGER)->title, "Vorlane/2 File Manager");
    EXPECT_STREQ(auxDialogTemplate(DLG_PREFERENCES)->title, "Vorlane/2 Preferences");
    EXPECT_STREQ(auxDialogTemplate(DLG_COLOURS)->title, "Vorlane/2 Color Options");
    EXPECT_STREQ(auxDialogTemplate(DLG_TRACE)->title, "Vorlane/2 Trace");
    // The product information is not in this table; its own test below gets it through
    // dialogTemplate instead.
    EXPECT_EQ(auxDialogTemplate(DLG_PRODUCT_INFO), nullptr) << "the shell's own";
}

// Spot-checks the ends of the string ranges, so a table shifted by one entry fails. The time
// signatures run from 24, "2/4", to 31, "9/4".
TEST(DialogTemplates, StringsAndHelp) {
    EXPECT_STREQ(dialogStringText(24), "2/4");
    EXPECT_STREQ(dialogStringText(31), "9/4");
    EXPECT_STREQ(dialogStringText(43), "1/6");
    EXPECT_STREQ(dialogStringText(48), "1/32");
    EXPECT_STREQ(dialogStringText(53), "Background");
    EXPECT_STREQ(dialogStringText(68), "Pale gray");
    // An id without a string gives null rather than an empty text, so callers have to check for
    // it.
    EXPECT_EQ(dialogStringText(13), nullptr);
    for (uint16_t id : dialogIds) {
        if (id != DLG_STANDBY) {  // Standby has no Help button
            EXPECT_NE(dialogHelpPage(id), nullptr) << id;
        }
    }
    const char* requests[] = {"None", "MX-8", "SYNCMAN", "DX7", "TX816", "HR-16", "TX81Z", "SPX90", "U220"};
    // The request names fill ids 15 to 23, right below the time signatures; their order matters
    // because each name is tied to its number.
    for (uint16_t k = 0; k < 9; ++k) EXPECT_STREQ(dialogStringText(uint16_t(15 + k)), requests[k]);
    EXPECT_NE(dialogHelpPage(DLG_INSERT_CHOOSER), nullptr);
}

// The product information names this system and this program's version, in texts that fit.
TEST(DialogTemplates, ProductInformationNamesLinuxAndTheVersion) {
    const DialogTemplate* t = dialogTemplate(DLG_PRODUCT_INFO);
    ASSERT_NE(t, nullptr);
    std::string all;
    for (const ControlTemplate& c : t->controls) {
        // The newline between controls keeps a phrase from being found across the end of one text
        // and the start of the next.
        all += std::string(c.text) + "\n";
        if (c.wclass == WindowClass::StaticText) {
            EXPECT_GE(c.cx, neededWidth(c)) << c.text;
        }
    }
    EXPECT_NE(all.find("MIDI Sequencer for Linux"), std::string::npos) << all;
    // The version macro has to be a string literal, because it is joined to its neighbours at
    // compile time.
    EXPECT_NE(all.find("Version 3.03 (program " VRL_PROGRAM_VERSION ")"), std::string::npos) << all;
    EXPECT_EQ(all.find("OS/2"), std::string::npos) << all;
}

}  // namespace

}  // namespace vrl::test
