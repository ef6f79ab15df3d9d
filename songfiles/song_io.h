// Internals shared by the load and save paths of the song files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "settings/track_size.h"

namespace vrl {

class SongFileSink;

// The bytes of a song file, read from its start in one go, and the place up to which a load has
// taken them.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t position = 0;

    // The next n bytes, or null (nothing taken) when fewer are left.
    const uint8_t* take(size_t n) {
        if (n > size - position) return nullptr;
        const uint8_t* p = data.get() + position;
        position += n;
        return p;
    }
    // Copies the next n bytes to dst; false when fewer are left.
    [[nodiscard]] bool read(uint8_t* dst, size_t n) {
        const uint8_t* p = take(n);
        if (p != nullptr && n > 0) std::memcpy(dst, p, n);
        return p != nullptr;
    }
};

// The most bytes of a song file that a load can use: a MIDI file's header and 17 chunks of the
// largest track size (a native file's header and 16 tracks are fewer).
constexpr size_t SONG_FILE_USABLE = 14 + 17 * (8 + size_t{TRACK_SIZE_MAX});

// Reads the file from its start, up to `most` bytes; false on a read error.
[[nodiscard]] bool readSongFile(int fd, size_t most, FileBytes& out);

// Gives track t room for `needed` bytes for the song being loaded: beyond its size, up to the
// largest track size, it is enlarged (to whole thousands of bytes; a successful load then says so
// once for each track enlarged). False when even the largest size is too small.
[[nodiscard]] bool makeTrackRoom(int t, int64_t needed);

// "This file contains invalid MIDI data\n on track %d" for track t (0 to 15).
void showInvalidData(SongFileSink& sink, int t);
// Track t becomes the empty track 00 FC with used length 2.
void emptyTrack(int t);
// Clears the song for a load: tracks emptied, song values reset, cursors reset.
void clearForLoad();

// The MIDI path of loadSong, from the start of the file; 0 or 8 (message shown).
[[nodiscard]] int importMidi(SongFileSink& sink, FileBytes& file);
// The import converts runs of channel messages straight from a chunk's bytes; false has the
// scanner decode every event (the tests compare the two).
extern bool smfChannelRuns;
// The most bytes the import writes into one track: the largest track size (tests lower it to
// reach a track's end with small files).
extern int32_t smfTrackRoom;

// The native image of the song: the 420-byte header and every track's used bytes.
void buildNativeImage(std::vector<uint8_t>& out);
// The format 1 Standard MIDI File of the song; 0, or 8 after "Severe error scanning file".
[[nodiscard]] int buildMidiImage(std::vector<uint8_t>& out, SongFileSink& sink);

}  // namespace vrl
