// Menu 1 and accelerator table 1 of the main window; menu 2 and accelerator table 2 of the Song Editor.
#include "resources/resources.h"
#include "ui/controls.h"

namespace vrl {

namespace {

// The ~ marks the mnemonic letter. Key hints such as F3 are plain label text; the keys themselves
// are bound in mainAccelerators, so change both. CMD_OPEN stands behind both Open and Save as,
// which means that an id does not identify a single item here.
const std::vector<MenuItemTemplate> mainMenu = {
    {0, "~File", 0,
     {
         {CMD_NEW, "~New", 0, {}},
         {CMD_OPEN, "~Open...", 0, {}},
         {CMD_SAVE, "~Save   S", 0, {}},
         {CMD_OPEN, "Save ~as...", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {CMD_SAVE_PREFS, "Save ~Prefs", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {CMD_EXIT, "E~xit   F3", 0, {}},
     }},
    {0, "~Edit", 0, {{CMD_SONG_EDITOR, "~Song Editor", 0, {}}}},
    {0, "~Controls", 0, {{CMD_CONTROL_PANEL, "~Main...   F7", 0, {}}}},
    {0, "~Utilities", 0,
     {
         {CMD_BULK_DUMP, "~Bulk Dump/Restore...", 0, {}},
         {CMD_DATA_TRACE, "~Data Trace...", 0, {}},
         {CMD_MIDI_PORTS, "~MIDI Ports...   M", 0, {}},
         {CMD_REMOTE_SETUP, "~Remote Control setup...", 0, {}},
         {CMD_PROGRAM_CHANGE, "~Send program change...", 0, {}},
         {CMD_PREFERENCES, "~User preferences...", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {CMD_INDEX_DISPLAY, "~Index display", MIA_CHECKED, {}},
         {CMD_JUMBO, "~Jumbo measure display", 0, {}},
     }},
    {0, "~Help", 0,
     {
         {CMD_HELP_FOR_HELP, "~Help for help", 0, {}},
         {CMD_GENERAL_HELP, "~General help", 0, {}},
         {CMD_KEYS_HELP, "~Keys help", 0, {}},
         {CMD_HELP_INDEX, "Help ~index", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {CMD_PRODUCT_INFO, "~Product information", 0, {}},
     }},
};

// Save, the clipboard items, Delete and Track Edit start disabled and have to be enabled at run
// time; Undo and Redo start enabled.
const std::vector<MenuItemTemplate> songEditorMenu = {
    {0, "~File", 0,
     {
         {SE_SAVE, "~Save", MIA_DISABLED, {}},
         {0, "", MIS_SEPARATOR, {}},
         {SE_EXIT, "E~xit   F3", 0, {}},
     }},
    {0, "~Edit", 0,
     {
         {SE_UNDO, "~Undo   Ctrl+Z", 0, {}},
         {SE_REDO, "~Redo   Ctrl+Shift+Z", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {SE_CUT, "Cu~t   Ctrl+X", MIA_DISABLED, {}},
         {SE_COPY, "~Copy   Ctrl+C", MIA_DISABLED, {}},
         {SE_PASTE, "~Paste   Ctrl+V", MIA_DISABLED, {}},
         {SE_PASTE_OVER, "Paste ~over   Ctrl+Shift+V", MIA_DISABLED, {}},
         {SE_DELETE, "~Delete   Del", MIA_DISABLED, {}},
         {0, "", MIS_SEPARATOR, {}},
         {SE_TRACK_EDIT, "~Track Edit   Mouse 2", MIA_DISABLED, {}},
     }},
    {0, "F~unction", 0,
     {
         {SE_PLAY, "~Play   P", 0, {}},
         {SE_PAUSE, "P~ause   Space", 0, {}},
         {SE_REFRESH, "~Refresh   F4", 0, {}},
         {SE_SYS_RESET, "~SysReset   F5", 0, {}},
         {0, "", MIS_SEPARATOR, {}},
         {SE_GRID_LINES, "~Grid lines", 0, {}},
     }},
    {0, "~Help", 0, {{SE_HELP_FOR_HELP, "~Help for help", 0, {}}}},
};

// Counts from 1 and relies on consecutive key codes: fKey(3) is VK_F1 + 2, the code of F3.
constexpr uint16_t fKey(int n) { return uint16_t(VK_F1 + n - 1); }

// Each row holds a character, a virtual key and a command. Letters leave the key at 0, function
// keys leave the character at 0, and Space fills in both.
const std::vector<Accelerator> songEditorAccelerators = {
    {0, fKey(3), SE_EXIT},
    {'p', 0, SE_PLAY},
    {' ', VK_SPACE, SE_PAUSE},
    {0, fKey(4), SE_REFRESH},
    {0, fKey(5), SE_SYS_RESET},
    {0, fKey(6), SE_METRONOME},
};

// Rows with BTN_ ids stand for buttons, the others for commands, so the two kinds of id must not
// overlap. F4 and F5 have other meanings in the Song Editor's table.
const std::vector<Accelerator> mainAccelerators = {
    {0, fKey(9), CMD_OPEN},
    {'s', 0, CMD_SAVE},
    {0, fKey(3), CMD_EXIT},
    {0, fKey(4), CMD_SONG_EDITOR},
    {0, fKey(7), CMD_CONTROL_PANEL},
    {'b', 0, CMD_BULK_DUMP},
    {'t', 0, CMD_DATA_TRACE},
    {'m', 0, CMD_MIDI_PORTS},
    {'g', 0, CMD_PROGRAM_CHANGE},
    {0, fKey(8), CMD_PREFERENCES},
    {';', 0, CMD_INDEX_DISPLAY},
    {'j', 0, CMD_JUMBO},
    {0, fKey(5), BTN_SYS_RESET},
    {0, VK_ESC, BTN_NOTES_OFF},
    {'o', 0, BTN_OVERDUB},
    {'r', 0, BTN_RECORD},
    {' ', VK_SPACE, BTN_PAUSE},
    {'p', 0, BTN_PLAY},
    {0, fKey(6), CMD_METRONOME},
    {0, fKey(2), CMD_MIDI_THRU},
};

}  // namespace

// Gives a pointer to the file's own vector, or nullptr for other ids. These vectors are built
// during program start, so do not call this from the initializer of a global in another source
// file.
const std::vector<MenuItemTemplate>* menuTemplate(uint16_t id) {
    return id == RES_MAIN ? &mainMenu : id == RES_SONG_EDITOR ? &songEditorMenu : nullptr;
}

// Takes the same ids as menuTemplate(), so a window finds its menu and its keys with one value.
const std::vector<Accelerator>* acceleratorTable(uint16_t id) {
    return id == RES_MAIN ? &mainAccelerators : id == RES_SONG_EDITOR ? &songEditorAccelerators : nullptr;
}

}  // namespace vrl
