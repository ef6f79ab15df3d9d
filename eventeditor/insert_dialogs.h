// "Insert..." of the Track Event Editor: the chooser (dialog 2100, E1MsgProc) and the insert
// dialogs 2400 to 3000 (E3MsgProc), each inserting its records after the selected line. Window thread.
#pragma once

#include <cstdint>

#include "eventeditor/editor_state.h"
#include "eventeditor/insert_records.h"
#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/window.h"

namespace vrl {

// "Insert...": the chooser, then the dialog of the chosen kind, modal to track t's editor.
void openInsertDialog(int track);
// Fills the editor's hooks: the insert dialogs and block play.
void installEditorExtensions();

// The chooser's procedure (creation parameter: the track); it ends with the id of the button pressed.
MResult E1MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);
// The insert dialogs' procedure (creation parameter: the track).
MResult E3MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// The dialog that a chooser button opens; 0 for TBA and the others.
uint16_t insertDialogOf(uint16_t chooserButton);

// Inserts a run after e's selected line: sets selectedBytes, inserts, marks the editor dirty. 0, or
// 8 when nothing was inserted (the message was shown).
[[nodiscard]] int insertRun(EditorState& e, InsertRun& run);

// The track index where records inserted after e's selected line begin.
uint32_t insertionIndex(const EditorState& e);
// The channel status in force at the insertion point (of the last channel event before it, else the
// one in force where the section starts); 0 when there is none.
uint8_t statusInForce(const EditorState& e);

}  // namespace vrl
