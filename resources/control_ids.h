// Control ids of the dialog templates, for the templates and the dialogs that serve them.
#pragma once

#include <cstdint>

namespace vrl {

// The file manager (dialog 1100).
constexpr uint16_t FM_NAME = 300;
// Ids are distinct within a dialog, not across the header: 301 is also CP_EXTERNAL, and 259 is
// both FM_DELETE and CP_QUANTIZE. A handler must know which dialog a command came from before it
// compares ids.
constexpr uint16_t FM_PATH = 301;
constexpr uint16_t FM_FILES = 302;
constexpr uint16_t FM_FOLDERS = 303;
// PF_DONE has the same value 1, so this id too has a meaning only within its own dialog.
constexpr uint16_t FM_LOAD = 1;
constexpr uint16_t FM_SAVE = 257;
constexpr uint16_t FM_DELETE = 259;
constexpr uint16_t FM_HELP = 101;
constexpr uint16_t FM_SAVE_AS_MIDI = 102;
constexpr uint16_t FM_SHOW_TEXT = 124;

// The control panel (dialog 1200).
constexpr uint16_t CP_TEMPO_BAR = 291;
// The bars and their texts have no common offset (291 and 288, 307 and 286, 131 and 262), so one
// id cannot be computed from the other.
constexpr uint16_t CP_TEMPO_TEXT = 288;
constexpr uint16_t CP_TRANSPOSE_BAR = 307;
constexpr uint16_t CP_TRANSPOSE_TEXT = 286;
constexpr uint16_t CP_VELOCITY_BAR = 131;
constexpr uint16_t CP_VELOCITY_TEXT = 262;
constexpr uint16_t CP_METER = 287;
constexpr uint16_t CP_QUANTIZE = 259;
constexpr uint16_t CP_TIMEBASE = 258;
// The filter ids are not a closed run: 299 is unused here, and 301 already belongs to CP_EXTERNAL.
constexpr uint16_t CP_FILTER_ALL = 297;
constexpr uint16_t CP_FILTER_NONE = 298;
constexpr uint16_t CP_FILTER_PROGRAM = 300;
constexpr uint16_t CP_EXTERNAL = 301;
constexpr uint16_t CP_LEVELING = 302;
constexpr uint16_t CP_METRONOME = 305;
constexpr uint16_t CP_EIGHTH = 306;
constexpr uint16_t CP_LOOP = 128;
constexpr uint16_t CP_START = 310;
constexpr uint16_t CP_MEASURES = 127;
constexpr uint16_t CP_RESET = 130;
// The base is not a track's box: track n, counted from 1, is base + n, so track 3 is 403, 503 and
// 603 in the three groups. With tracks counted from 0, add one more.
constexpr uint16_t CP_SOLO_ALL = 400;   // 401-416: Solo boxes of tracks 1 to 16
constexpr uint16_t CP_ACTIVE_ALL = 500; // 501-516
constexpr uint16_t CP_ENABLE_ALL = 600; // 601-616
constexpr uint16_t CP_PLAY = 113;
constexpr uint16_t CP_PAUSE = 114;
constexpr uint16_t CP_RETAKE = 122;
constexpr uint16_t CP_SYS_RESET = 123;
constexpr uint16_t CP_NOTES_OFF = 124;
constexpr uint16_t CP_HELP = 103;

// SysEx Bulk Dump/Restore (dialog 1300).
constexpr uint16_t SX_REQUEST = 256;
constexpr uint16_t SX_SEND = 257;
constexpr uint16_t SX_RECV = 258;
// The same value as PF_CANCEL, while other dialogs use their own cancel ids, such as 137, 262 and
// 264; there is no common cancel id to test for.
constexpr uint16_t SX_CANCEL = 2;
constexpr uint16_t SX_HELP = 104;
constexpr uint16_t SX_TRACK = 260;

// The preferences (dialog 1400).
constexpr uint16_t PF_FONTS = 125;
constexpr uint16_t PF_COLOURS = 126;
constexpr uint16_t PF_LEAD_IN = 266;
constexpr uint16_t PF_NO_MEASURE_TIMING = 263;
constexpr uint16_t PF_MIDI_THRU = 304;
// The ids from 2010 to 2060 go in steps of ten and are not declared in numeric order; PF_NOTE is
// 2050 but PF_CHANNEL is 2030.
constexpr uint16_t PF_SPEAKER = 2010;
constexpr uint16_t PF_MIDI_CLICK = 2020;
constexpr uint16_t PF_NOTE = 2050;
constexpr uint16_t PF_NOTE_NAME = 2060;
constexpr uint16_t PF_CHANNEL = 2030;
constexpr uint16_t PF_DURATION = 2040;
constexpr uint16_t PF_DONE = 1;
constexpr uint16_t PF_CANCEL = 2;
constexpr uint16_t PF_HELP = 105;

// Color Options (dialog 3400).
constexpr uint16_t CO_LIST = 127;
// Foreground and background are neighbours, 128 and 129 here, 132 and 133 for the main pair. The
// measure line at 130 has no partner, and 131 is unused.
constexpr uint16_t CO_EDITOR_FOREGROUND = 128;
constexpr uint16_t CO_EDITOR_BACKGROUND = 129;
constexpr uint16_t CO_MEASURE_LINE = 130;
constexpr uint16_t CO_MAIN_FOREGROUND = 132;
constexpr uint16_t CO_MAIN_BACKGROUND = 133;
constexpr uint16_t CO_DONE = 136;
constexpr uint16_t CO_CANCEL = 137;
constexpr uint16_t CO_KEEP = 139;

// Record Setup (dialog 1500).
constexpr uint16_t RS_MEASURES = 261;
constexpr uint16_t RS_REPEATS = 262;
constexpr uint16_t RS_DONE = 263;
constexpr uint16_t RS_CANCEL = 264;
constexpr uint16_t RS_HELP = 106;
// Lies just below the channel range, so a range test has to start at RS_CHANNEL_FIRST to leave it
// out.
constexpr uint16_t RS_ALL = 267;
// Unlike CP_SOLO_ALL, this is the first item itself: channel n, counted from 1, is 268 + n - 1, so
// channel 16 is 283. The track range follows without a gap, and a channel 17 would read as track
// 1.
constexpr uint16_t RS_CHANNEL_FIRST = 268;  // 268 to 283: input channels 1 to 16
constexpr uint16_t RS_TRACK_FIRST = 284;    // 284 to 299: tracks 1 to 16

// Standby (dialog 1700).
constexpr uint16_t SB_START = 260;
constexpr uint16_t SB_STOP = 264;
constexpr uint16_t SB_TEXT = 266;

// The utility dialogs: track channel (1800), name (1900), size (3300), program change (1600), the
// data trace (2000).
constexpr uint16_t UT_CANCEL = 262;
constexpr uint16_t UT_CHANNEL_ENTRY = 259;
constexpr uint16_t UT_CHANNEL_ASSIGN = 256;
constexpr uint16_t UT_CHANNEL_HELP = 109;
constexpr uint16_t UT_NAME_ENTRY = 263;
constexpr uint16_t UT_NAME_SET = 260;
constexpr uint16_t UT_NAME_HELP = 110;
constexpr uint16_t UT_SIZE_ENTRY = 126;
constexpr uint16_t UT_SIZE_SET = 127;
constexpr uint16_t UT_SIZE_HELP = 129;
constexpr uint16_t UT_PROGRAM_ENTRY = 257;
constexpr uint16_t UT_PROGRAM_CHANNEL = 261;
constexpr uint16_t UT_PROGRAM_SEND = 258;
constexpr uint16_t UT_PROGRAM_HELP = 107;

// The ids from 264 to 268 are consecutive, but 269 is unused, so TR_DONE does not follow TR_CLOCK
// directly.
constexpr uint16_t TR_COMMANDS = 264;
constexpr uint16_t TR_OUTGOING = 265;
constexpr uint16_t TR_INCOMING = 266;
constexpr uint16_t TR_DELTA = 267;
constexpr uint16_t TR_CLOCK = 268;
constexpr uint16_t TR_LIST = 125;
constexpr uint16_t TR_DONE = 270;
constexpr uint16_t TR_CLEAR = 271;
constexpr uint16_t TR_HELP = 111;

// Remote Control Setup (dialog 3100).
constexpr uint16_t RC_HELP = 123;
constexpr uint16_t RC_DONE = 124;
constexpr uint16_t RC_CAPTURE = 126;
// Function k, counted from 0, has its button at 128 + k and its text at 132 + k, so a text's id is
// the button's plus 4: 129 goes with 133. A fourth function would collide with RC_DISABLE at 131.
constexpr uint16_t RC_PLAY = 128;      // 128 to 130: the functions
constexpr uint16_t RC_DISABLE = 131;
constexpr uint16_t RC_TEXT_FIRST = 132;  // 132 to 134: the functions' event texts

// The Track Event Editor (dialog 2200).
constexpr uint16_t ID_EDIT_SAVE = 114;
constexpr uint16_t ID_EDIT_DONE = 115;
constexpr uint16_t ID_EDIT_HELP = 116;
constexpr uint16_t ID_EDIT_LIST = 117;
// Each of the three entry fields has its label three ids higher: 118 with 121, 119 with 122, 120
// with 123.
constexpr uint16_t ID_EDIT_TIMING = 118;
constexpr uint16_t ID_EDIT_DATA1 = 119;
constexpr uint16_t ID_EDIT_DATA2 = 120;
constexpr uint16_t ID_EDIT_LABEL_TIMING = 121;
constexpr uint16_t ID_EDIT_LABEL_DATA1 = 122;
constexpr uint16_t ID_EDIT_LABEL_DATA2 = 123;
constexpr uint16_t ID_EDIT_MOVE_BANNER = 124;
constexpr uint16_t ID_EDIT_STEP_PLAY = 125;
constexpr uint16_t ID_EDIT_START_BLOCK = 126;
constexpr uint16_t ID_EDIT_INSERT = 127;
constexpr uint16_t ID_EDIT_DELETE = 128;
constexpr uint16_t ID_EDIT_CUT = 129;
constexpr uint16_t ID_EDIT_COPY = 130;
constexpr uint16_t ID_EDIT_MARK_TO_END = 131;
constexpr uint16_t ID_EDIT_RULE_UPPER = 132;  // the panel's dividing lines
constexpr uint16_t ID_EDIT_RULE_LOWER = 133;
constexpr uint16_t ID_EDIT_PASTE = 134;
constexpr uint16_t ID_EDIT_SEND_EVENT = 135;
constexpr uint16_t ID_EDIT_AUTO_NOTE_OFF = 136;
constexpr uint16_t ID_EDIT_MODIFY = 137;
constexpr uint16_t ID_EDIT_PLAY_GROUP = 138;
constexpr uint16_t ID_EDIT_PLAY = 139;
constexpr uint16_t ID_EDIT_STOP = 140;
constexpr uint16_t ID_EDIT_SHOW_CLIPBOARD = 141;
// The ids from 114 to 141 are taken without a gap; this second run starts at 150 and shares its
// values with the insert dialogs.
constexpr uint16_t ID_EDIT_ALL_NOTES_OFF = 150;
constexpr uint16_t ID_EDIT_CLEAR_TRACK = 151;
constexpr uint16_t ID_EDIT_UNDO = 152;
constexpr uint16_t ID_EDIT_REDO = 153;

// The clipboard window (dialog 2300).
constexpr uint16_t ID_CLIP_LIST = 148;
// Equal to ID_EDIT_DONE and ID_CHOOSE_CLOSE, so a command with 115 must be handled by the window
// it belongs to.
constexpr uint16_t ID_CLIP_HIDE = 115;

// The insert chooser (dialog 2100).
constexpr uint16_t ID_CHOOSE_PROGRAM = 118;
// The choices from 118 to 125 overlap the editor's fields and labels; 118 is ID_EDIT_TIMING there.
constexpr uint16_t ID_CHOOSE_TEXT = 119;
constexpr uint16_t ID_CHOOSE_GENERIC = 120;
constexpr uint16_t ID_CHOOSE_TBA = 121;
constexpr uint16_t ID_CHOOSE_TRANSFER = 122;
constexpr uint16_t ID_CHOOSE_REST = 123;
constexpr uint16_t ID_CHOOSE_INITIATE = 124;
constexpr uint16_t ID_CHOOSE_COMMAND = 125;
constexpr uint16_t ID_CHOOSE_CLOSE = 115;
constexpr uint16_t ID_CHOOSE_HELP = 126;

// The insert dialogs (2400 to 3000).
constexpr uint16_t ID_INSERT_CANCEL = 151;
// 151 to 153 are the editor's clear track, undo and redo, and here cancel, transfer target and
// first spin field. An insert dialog's command passed on to the editor's handler would be taken
// for one of those.
constexpr uint16_t ID_INSERT_SPIN1 = 153;
constexpr uint16_t ID_INSERT_SPIN2 = 154;
constexpr uint16_t ID_INSERT_SPIN3 = 155;
constexpr uint16_t ID_INSERT_SPIN4 = 156;
constexpr uint16_t ID_TRANSFER_TARGET = 152;
// Each insert dialog has its own done id, from 160 to 166, so the id alone tells which of them was
// finished.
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
// The id of track 1 itself, as with RS_TRACK_FIRST: track n, counted from 1, is 201 + n - 1.
constexpr uint16_t ID_INITIATE_TRACK1 = 201;  // 201 to 216: tracks 1 to 16

// MIDI Ports (dialog 3500).
constexpr uint16_t PD_OUT_STATE = 3501;
// The input ids repeat the output ids four higher, in the same order: state 3501 and 3505, list
// 3502 and 3506, connect 3503 and 3507, disconnect 3504 and 3508. No other dialog here uses this
// range.
constexpr uint16_t PD_OUT_LIST = 3502;
constexpr uint16_t PD_OUT_CONNECT = 3503;
constexpr uint16_t PD_OUT_DISCONNECT = 3504;
constexpr uint16_t PD_IN_STATE = 3505;
constexpr uint16_t PD_IN_LIST = 3506;
constexpr uint16_t PD_IN_CONNECT = 3507;
constexpr uint16_t PD_IN_DISCONNECT = 3508;
constexpr uint16_t PD_MESSAGE = 3509;
constexpr uint16_t PD_REFRESH = 3510;
constexpr uint16_t PD_CLOSE = 3511;

}  // namespace vrl
