// Song files: telling the kinds apart, loading and saving native songs and Standard MIDI Files.
// All operations run on the window thread while the transport is idle.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

class SongFileSink;

constexpr int FILE_NAME_SIZE = 256;  // a whole file name of the file system and a NUL

// Results of the file operations.
constexpr int SONG_OK = 0;        // loaded, or written to a new file
constexpr int SONG_REPLACED = 2;  // an existing file was replaced
constexpr int SONG_DECLINED = 4;  // the user did not want the existing file replaced
constexpr int SONG_FAILED = 8;    // refused or failed; the message was shown

// Kinds of song file that identifySongFile tells apart.
constexpr int SONG_KIND_NONE = 0;
constexpr int SONG_KIND_NATIVE = 1;
constexpr int SONG_KIND_MIDI = 2;

// The current song file. fileName is the name shown to the user; path is what is opened, the
// same text unless a caller (vrltool) names a file in another folder or one longer than fileName.
struct SongFileState {
    char fileName[FILE_NAME_SIZE] = {};
    std::string path;
    bool saveAsMidi = false;
};
extern SongFileState songFile;

// Makes `name` the current song file: path = name, fileName = its last component (cut to fit).
void setSongFileName(const char* name);

// The operations tell the user what happens through sink (songfiles/song_sink.h).
// Opens the current file and tells its kind; 0 = ready for loadSong, 8 = refused (message given).
[[nodiscard]] int identifySongFile(SongFileSink& sink);
// Loads the file identifySongFile opened; 0 loaded, 8 failed (message given). Closes the file.
[[nodiscard]] int loadSong(SongFileSink& sink);
// Writes the song under the current name with the extension of its format; 0, 2, 4 or 8.
[[nodiscard]] int saveSong(SongFileSink& sink);

// The kind found by the last identifySongFile (SONG_KIND_NONE when nothing is open).
int openSongKind();

}  // namespace vrl
