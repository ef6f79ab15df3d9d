// The file manager (dialog 1100): lists song files and folders, loads, saves and deletes songs.
// Window thread only (the current directory is process-wide).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Longest name the name field takes (a Linux file name).
constexpr int32_t FM_NAME_LIMIT = 255;

// The open dialog (0 when closed) and the Files entry last selected (-1 none).
struct FileManagerState {
    Hwnd window = 0;
    int32_t lastSelected = -1;
};
extern FileManagerState fileManager;

// Opens the file manager, or brings it to the front with an empty name field (commands 1101, 1102).
void openFileManager();

MResult FILEOPENMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// Places offered after the subdirectories of the Directories list.
inline constexpr const char* PLACE_ROOT = "[/]";
inline constexpr const char* PLACE_HOME = "[~]";

// The format a name's extension names (any case): .VR native, .MID or .MIDI a MIDI file; Unnamed for
// a name without an extension or with another one (a hidden file's leading dot is none).
enum class SaveFormat : uint8_t { Unnamed, Native, Midi };
SaveFormat saveFormatOf(std::string_view name);

// True for a name the Files list offers: extension .VR or one beginning with .M, any case.
bool isSongFileName(std::string_view name);

// Song files (regular, not hidden) of `dir`, sorted by bytes. 0, or errno when the folder cannot be read.
[[nodiscard]] int listSongFiles(const std::string& dir, std::vector<std::string>& names);

// Subdirectories of `dir` (sorted by bytes, ".." included except at the root, "." left out), then the places.
// 0, or errno when the folder cannot be read (names then holds nothing).
[[nodiscard]] int listDirectories(const std::string& dir, std::vector<std::string>& names);

// True when the entry is one of the places, with its folder in `path`.
bool placeFolder(std::string_view entry, std::string& path);

// The current directory ("/" when it cannot be told).
std::string currentFolder();

// Makes `path` the current directory. 0, or errno.
[[nodiscard]] int changeFolder(const std::string& path);

}  // namespace vrl
