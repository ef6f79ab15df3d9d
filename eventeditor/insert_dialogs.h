// "Insert..." of the Track Event Editor: the chooser (dialog 2100, E1MsgProc) and the insert
// dialogs 2400 to 3000 (E3MsgProc), each inserting its records after the selected line. Window thread.
#pragma once

#include <cstdint>

#include "eventeditor/editor_state.h"
#include "eventeditor/insert_records.h"
#include "resources/resource_ids.h"
#include "ui/window.h"

namespace vrl {

// Chooser buttons.
constexpr uint16_t ID_CHOOSE_PROGRAM = 118;
constexpr uint16_t ID_CHOOSE_TEXT = 119;
constexpr uint16_t ID_CHOOSE_GENERIC = 120;
constexpr uint16_t ID_CHOOSE_TBA = 121;
constexpr uint16_t ID_CHOOSE_TRANSFER = 122;
constexpr uint16_t ID_CHOOSE_REST = 123;
constexpr uint16_t ID_CHOOSE_INITIATE = 124;
constexpr uint16_t ID_CHOOSE_COMMAND = 125;
constexpr uint16_t ID_CHOOSE_CLOSE = 115;
constexpr uint16_t ID_CHOOSE_HELP = 126;

// Controls of the insert dialogs.
constexpr uint16_t ID_INSERT_CANCEL = 151;
constexpr uint16_t ID_INSERT_SPIN1 = 153;
constexpr uint16_t ID_INSERT_SPIN2 = 154;
constexpr uint16_t ID_INSERT_SPIN3 = 155;
constexpr uint16_t ID_INSERT_SPIN4 = 156;
constexpr uint16_t ID_TRANSFER_TARGET = 152;
constexpr uint16_t ID_TRANSFER_DONE = 160;
constexpr uint16_t ID_REST_DONE = 161;
constexpr uint16_t ID_PROGRAM_DONE = 162;
constexpr uint16_t ID_GENERIC_DONE = 163;
constexpr uint16_t ID_GENERIC_MARK = 123;
constexpr uint16_t ID_GENERIC_RUNNING = 124;
constexpr uint16_t ID_GENERIC_TWO_DATA = 125;
constexpr uint16_t ID_COMMAND_DONE = 164;
constexpr uint16_t ID_COMMAND_MPU = 126;
constexpr uint16_t ID_COMMAND_TRANSPOSE = 127;
constexpr uint16_t ID_COMMAND_VELOCITY = 128;
constexpr uint16_t ID_TEXT_ENTRY = 121;
constexpr uint16_t ID_TEXT_CUE = 129;
constexpr uint16_t ID_TEXT_PLAIN = 130;
constexpr uint16_t ID_TEXT_DONE = 165;
constexpr uint16_t ID_INITIATE_TARGET = 150;
constexpr uint16_t ID_INITIATE_DONE = 166;
constexpr uint16_t ID_INITIATE_TRACK1 = 201;  // 201 to 216: tracks 1 to 16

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
