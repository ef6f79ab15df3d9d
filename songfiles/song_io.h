// Internals shared by the load and save paths of the song files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrl {

class SongFileSink;

// Reads exactly n bytes; false on an error or when the file ends first.
[[nodiscard]] bool readExact(int fd, uint8_t* dst, size_t n);

// "This file contains invalid MIDI data\n on track %d" for track t (0 to 15).
void showInvalidData(SongFileSink& sink, int t);
// Track t becomes the empty track 00 FC with used length 2.
void emptyTrack(int t);
// Clears the song for a load: tracks emptied, song values reset, cursors reset.
void clearForLoad();

// The MIDI path of loadSong, from the start of the file; 0 or 8 (message shown).
[[nodiscard]] int importMidi(SongFileSink& sink, int fd);

// The native image of the song: the 420-byte header and every track's used bytes.
void buildNativeImage(std::vector<uint8_t>& out);
// The format 1 Standard MIDI File of the song; 0, or 8 after "Severe error scanning file".
[[nodiscard]] int buildMidiImage(std::vector<uint8_t>& out, SongFileSink& sink);

}  // namespace vrl
