// Ids of the program's resources: menus, accelerator tables, dialogs, strings, bitmaps, help panels.
#pragma once

#include <cstdint>

namespace vrl {

// Ids count per kind of resource, since each lookup in resources.h serves one kind: 1 is at once
// this menu, a string and a bitmap. A new id must differ only from those of its own kind.
constexpr uint16_t RES_MAIN = 1;         // main window: menu 1, accelerator table 1, help table 1
constexpr uint16_t RES_SONG_EDITOR = 2;  // song editor frame

// Strings of the string table.
constexpr uint16_t STR_WINDOW_CREATION_FAILED = 1;
constexpr uint16_t STR_WINDOW_POSITIONING_FAILED = 2;
constexpr uint16_t STR_NO_HELP = 4;
constexpr uint16_t STR_HELP_TERMINATED = 5;
constexpr uint16_t STR_HELP_ERROR_OCCURRED = 6;
constexpr uint16_t STR_HELP_ERROR_TITLE = 7;
constexpr uint16_t STR_CAPTION = 10;
constexpr uint16_t STR_SONG_EDITOR_CLASS = 11;
constexpr uint16_t STR_WINDOW_TITLE = 13;
// The dialogs' strings.
constexpr uint16_t STR_DRIVE_ERROR = 12;
// This run can use the ids up to 23, as the meters start at 24: at most nine strings fit.
constexpr uint16_t STR_SYSEX_REQUEST_FIRST = 15;  // the SysEx dump requests: "None" to "U220"
// One id per meter: n/4 has the string 24 + n - 2, so 4/4 is 26 and 9/4 is 31.
constexpr uint16_t STR_METER_FIRST = 24;          // "2/4" to "9/4"
// Ids 41 to 49 are open to this run before the colours begin at 50.
constexpr uint16_t STR_QUANTIZE_FIRST = 41;       // "OFF", "1/4" ... "1/32"
// The colour numbers start at -3, so a colour's string is 50 + colour + 3: -3 gives 50, 0 gives 53
// and 15 gives 68.
constexpr uint16_t STR_COLOUR_FIRST = 50;         // "Default" (-3) to "Pale gray" (15)

// Bitmaps (our own artwork).
constexpr uint16_t BMP_PLAY_FIRST = 12;  // 12 to 16: the play triangle animation
// Follows the last triangle picture directly, so a sixth picture of the animation would collide
// with this id.
constexpr uint16_t BMP_PAUSE = 17;
constexpr uint16_t BMP_RECORD_LIT = 18;
constexpr uint16_t BMP_RECORD = 19;
constexpr uint16_t BMP_RETAKE = 20;
constexpr uint16_t BMP_FASTFWD = 21;
constexpr uint16_t BMP_NOTES_OFF = 22;
constexpr uint16_t BMP_RESET = 23;
constexpr uint16_t BMP_BEAT_ON = 24;
constexpr uint16_t BMP_BEAT_OFF = 25;
constexpr uint16_t BMP_FASTFWD_2 = 26;
constexpr uint16_t BMP_PROGRAM_ICON = 1;

// Dialog templates.
constexpr uint16_t DLG_PRODUCT_INFO = 1000;
constexpr uint16_t DLG_FILE_MANAGER = 1100;
constexpr uint16_t DLG_CONTROL_PANEL = 1200;
constexpr uint16_t DLG_SYSEX = 1300;
constexpr uint16_t DLG_PREFERENCES = 1400;
constexpr uint16_t DLG_RECORD_SETUP = 1500;
constexpr uint16_t DLG_PROGRAM_CHANGE = 1600;
constexpr uint16_t DLG_STANDBY = 1700;
constexpr uint16_t DLG_TRACK_CHANNEL = 1800;
constexpr uint16_t DLG_TRACK_NAME = 1900;
constexpr uint16_t DLG_TRACE = 2000;
constexpr uint16_t DLG_INSERT_CHOOSER = 2100;
constexpr uint16_t DLG_TRACK_EDITOR = 2200;
constexpr uint16_t DLG_CLIPBOARD = 2300;
constexpr uint16_t DLG_INSERT_TRANSFER = 2400;
constexpr uint16_t DLG_INSERT_REST = 2500;
constexpr uint16_t DLG_INSERT_PROGRAM = 2600;
constexpr uint16_t DLG_INSERT_GENERIC = 2700;
constexpr uint16_t DLG_INSERT_TEXT = 2800;
constexpr uint16_t DLG_INSERT_COMMAND = 2900;
constexpr uint16_t DLG_INSERT_INITIATE = 3000;
constexpr uint16_t DLG_REMOTE = 3100;
constexpr uint16_t DLG_JUMBO = 3200;
constexpr uint16_t DLG_TRACK_SIZE = 3300;
constexpr uint16_t DLG_COLOURS = 3400;
constexpr uint16_t DLG_PORTS = 3500;

// Help panels.
constexpr uint16_t HELP_MAIN = 100;
constexpr uint16_t HELP_KEYS = 999;
constexpr uint16_t HELP_HELP_FOR_HELP = 998;
constexpr uint16_t HELP_INDEX = 997;
constexpr uint16_t HELP_PRODUCT_INFO = 1000;
// The panel takes the dialog's own id, so the two change together.
constexpr uint16_t HELP_CONTROL_PANEL = DLG_CONTROL_PANEL;
// Written as a number, yet equal to DLG_JUMBO: a change of one does not carry over to the other,
// unlike HELP_CONTROL_PANEL.
constexpr uint16_t HELP_JUMBO = 3200;

// Main window command and control ids.
constexpr uint16_t CMD_HELP_FOR_HELP = 99;
constexpr uint16_t CMD_PRODUCT_INFO = 997;
constexpr uint16_t CMD_NEW = 1050;
constexpr uint16_t CMD_OPEN = 1101;
constexpr uint16_t CMD_SAVE = 1102;
constexpr uint16_t CMD_SAVE_PREFS = 1202;
constexpr uint16_t CMD_EXIT = 1350;
constexpr uint16_t CMD_METRONOME = 1360;
constexpr uint16_t CMD_MIDI_THRU = 1362;
constexpr uint16_t CMD_SONG_EDITOR = 2050;
constexpr uint16_t CMD_SONG_EDITOR_CLOSED = 2100;
constexpr uint16_t CMD_CONTROL_PANEL = 3050;
constexpr uint16_t CMD_BULK_DUMP = 4050;
constexpr uint16_t CMD_PROGRAM_CHANGE = 4150;
constexpr uint16_t CMD_INDEX_DISPLAY = 4100;
constexpr uint16_t CMD_REMOTE_SETUP = 4300;
constexpr uint16_t CMD_JUMBO = 4352;
constexpr uint16_t CMD_DATA_TRACE = 4354;
constexpr uint16_t CMD_PREFERENCES = 4356;
constexpr uint16_t CMD_MIDI_PORTS = 4358;
// This id and the next two lie above 32767 and need an unsigned 16-bit type: held in an int16_t,
// 32788 would turn into -32748.
constexpr uint16_t CMD_GENERAL_HELP = 32788;
constexpr uint16_t CMD_KEYS_HELP = 32786;
constexpr uint16_t CMD_HELP_INDEX = 32787;

// Song Editor commands (menu 2, accelerator table 2).
constexpr uint16_t SE_SAVE = 1050;
constexpr uint16_t SE_EXIT = 1150;
constexpr uint16_t SE_PAUSE = 2150;
constexpr uint16_t SE_PLAY = 2152;
constexpr uint16_t SE_CUT = 2154;
constexpr uint16_t SE_COPY = 2155;
constexpr uint16_t SE_PASTE = 2156;
constexpr uint16_t SE_DELETE = 2157;
constexpr uint16_t SE_TRACK_EDIT = 2158;
constexpr uint16_t SE_REFRESH = 2162;
constexpr uint16_t SE_GRID_LINES = 2164;
constexpr uint16_t SE_SYS_RESET = 2168;
constexpr uint16_t SE_METRONOME = 2170;
constexpr uint16_t SE_UNDO = 2172;
constexpr uint16_t SE_REDO = 2174;
constexpr uint16_t SE_PASTE_OVER = 2176;
// Equal to CMD_HELP_FOR_HELP, just as SE_SAVE shares 1050 with CMD_NEW: a command number has a
// meaning only together with the window that receives it, so the two windows' commands cannot be
// told apart by number alone.
constexpr uint16_t SE_HELP_FOR_HELP = 99;

// Buttons of the button bar (the command a button sends is its id).
constexpr uint16_t BTN_SYS_RESET = 200;
constexpr uint16_t BTN_NOTES_OFF = 201;
constexpr uint16_t BTN_RETAKE = 202;
constexpr uint16_t BTN_OVERDUB = 203;
constexpr uint16_t BTN_RECORD = 204;
constexpr uint16_t BTN_PAUSE = 205;
constexpr uint16_t BTN_FASTFWD = 206;
constexpr uint16_t BTN_PLAY = 207;

// Dialog 1000 and 3200 controls.
constexpr uint16_t ID_PRODUCT_OK = 262;
// Control ids count within their dialog: 201 and 202 are also BTN_NOTES_OFF and BTN_RETAKE on the
// button bar.
constexpr uint16_t ID_JUMBO_MEASURE = 201;
constexpr uint16_t ID_JUMBO_OF = 126;
constexpr uint16_t ID_JUMBO_SONG_MEASURES = 202;

}  // namespace vrl
